// The menus' mascot pictures: one render per key, kept and handed out again; the species' id as the key
// whatever the variant, the two Vodav variants apart; a failed render kept nowhere and tried again; and the
// image provider's answers for keys that name something or nothing.
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Qt/Creatures/MascotThumbnails.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

struct ThumbnailRenders {
    std::vector<std::string> asked;
    bool failing = false;

    MascotThumbnails::Renderer renderer() {
        return [this](const SpeciesRecord* species, RodarVariant rodar) {
            asked.push_back(species != nullptr ? species->id : std::string(rawValue(rodar)));
            if (failing)
                return QImage();
            QImage image(36, 36, QImage::Format_ARGB32_Premultiplied);
            image.fill(species != nullptr                 ? Qt::green
                       : rodar == RodarVariant::starlight ? Qt::blue
                                                          : Qt::red);
            return image;
        };
    }
};

TEST(MascotThumbnailsTests, EachKeyRendersOnceAndTheSamePictureComesBack) {
    ThumbnailRenders renders;
    MascotThumbnails thumbnails(renders.renderer());
    const SpeciesRecord* brewling = CreatureCast::registrySpecies("steamcap-brewling");
    ASSERT_NE(brewling, nullptr);

    const QImage first = thumbnails.image(brewling, RodarVariant::classic);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.size(), QSize(36, 36));
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(18, 18));
    // The same entry for either variant and by its key: the identical picture, nothing rendered again.
    EXPECT_EQ(thumbnails.image(brewling, RodarVariant::starlight).cacheKey(), first.cacheKey());
    EXPECT_EQ(thumbnails.image("steamcap-brewling").cacheKey(), first.cacheKey());
    EXPECT_EQ(renders.asked, std::vector<std::string>{"steamcap-brewling"});

    // Without a species the two variants are two entries.
    const QImage classic = thumbnails.image(nullptr, RodarVariant::classic);
    const QImage starlight = thumbnails.image(nullptr, RodarVariant::starlight);
    EXPECT_NE(classic.cacheKey(), starlight.cacheKey());
    EXPECT_EQ(thumbnails.image("rodar").cacheKey(), classic.cacheKey());
    EXPECT_EQ(thumbnails.image("rodar-starlight").cacheKey(), starlight.cacheKey());
    EXPECT_EQ(renders.asked, (std::vector<std::string>{"steamcap-brewling", "classic", "starlight"}));
    EXPECT_EQ(thumbnails.cachedCount(), 3U);

    EXPECT_EQ(MascotThumbnails::key(brewling, RodarVariant::starlight), "steamcap-brewling");
    EXPECT_EQ(MascotThumbnails::key(nullptr, RodarVariant::classic), "rodar");
    EXPECT_EQ(MascotThumbnails::key(nullptr, RodarVariant::starlight), "rodar-starlight");
}

TEST(MascotThumbnailsTests, AFailedRenderIsNotKeptAndIsTriedAgain) {
    ThumbnailRenders renders;
    renders.failing = true;
    MascotThumbnails thumbnails(renders.renderer());
    EXPECT_TRUE(thumbnails.image("pindle").isNull());
    EXPECT_TRUE(thumbnails.image("pindle").isNull());
    EXPECT_EQ(thumbnails.cachedCount(), 0U);
    renders.failing = false;
    EXPECT_FALSE(thumbnails.image("pindle").isNull());
    thumbnails.image("pindle");
    EXPECT_EQ(renders.asked, (std::vector<std::string>{"pindle", "pindle", "pindle"}));
}

TEST(MascotThumbnailsTests, TheProviderAnswersAKeyThatNamesNothingWithABlankItDoesNotKeep) {
    ThumbnailRenders renders;
    MascotThumbnails thumbnails(renders.renderer());
    MascotThumbnailProvider provider(&thumbnails);
    for (const char* key : {"no-such-creature", "", "rodar-classic", "../rodar", "rodar/36"}) {
        SCOPED_TRACE(key);
        QSize size;
        const QImage blank = provider.requestImage(key, &size, {});
        EXPECT_EQ(size, QSize(36, 36));
        EXPECT_EQ(blank.pixelColor(18, 18).alpha(), 0);
    }
    EXPECT_TRUE(renders.asked.empty());
    EXPECT_EQ(thumbnails.cachedCount(), 0U);

    QSize size;
    const QImage shown = provider.requestImage("rodar-starlight", &size, {});
    EXPECT_EQ(shown.pixelColor(18, 18), QColor(Qt::blue));
    EXPECT_EQ(renders.asked, std::vector<std::string>{"starlight"});
}

} // namespace
} // namespace vidav
