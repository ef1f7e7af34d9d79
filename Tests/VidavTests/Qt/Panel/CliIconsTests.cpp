// The agents' marks drawn from art files the test writes itself, the monograms, tiles and the provider QML
// reads them through.
#include "Vidav/Panel/AgentSourceIcons.h"
#include "Vidav/Qt/Panel/CliIcons.h"

#include "TestSupport.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace vidav {
namespace {

constexpr QRgb red = 0xffd02020;
constexpr QRgb green = 0xff20a040;
constexpr QRgb blue = 0xff2040d0;
constexpr QRgb night = 0xff202040;
constexpr QRgb day = 0xfff0e060;
constexpr QRgb orange = 0xffe08020;
constexpr QRgb brand = 0xff336699;

/// A folder of square art files, each one colour over its whole square.
class ArtFolder {
public:
    ArtFolder() {
        write("pi", red);
        write("factory", green);
        write("gemini", blue);
        write("virare", night);
        write("virare-light", day);
        write("claude", orange);
        write("codex", red);
    }
    void write(const char* name, QRgb colour) const {
        QImage art(64, 64, QImage::Format_ARGB32);
        art.fill(colour);
        ASSERT_TRUE(
            art.save(QString::fromStdString((folder.path() / (std::string(name) + ".png")).string())));
    }
    testing::TemporaryDirectory folder{"vidav-cli-icons"};
};

QRgb centre(const QImage& image) {
    return image.pixel(image.width() / 2, image.height() / 2);
}

/// The image, kept where a person can look at it.
void keep(const QImage& image, const std::string& name) {
    std::filesystem::create_directories("screenshots");
    image.save(QString::fromStdString("screenshots/cli-icon-" + name + ".png"));
}

TEST(CliIconsTests, SourcesDrawTheirArtAndSharedArtIsShared) {
    ArtFolder art;
    CliIcons icons(
        art.folder.path(), [] { return false; }, QColor(brand));
    struct Case {
        const char* source;
        QRgb colour;
    };
    const Case cases[] = {
        {"pi", red}, {"omp", red}, {"droid", green}, {"google-antigravity", blue}, {"codex", red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const QImage image = icons.cliIcon(c.source, 18);
        EXPECT_EQ(image.size(), QSize(72, 72));
        EXPECT_EQ(centre(image), c.colour);
    }
    // 9.5 and 9.9 points share one image, the first one made.
    const QImage first = icons.cliIcon("claude", 9.5);
    const QImage second = icons.cliIcon("claude", 9.9);
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    EXPECT_EQ(second.size(), QSize(38, 38));
    EXPECT_NE(icons.cliIcon("claude", 9.5).cacheKey(), icons.cliIcon("claude", 10).cacheKey());
}

TEST(CliIconsTests, LightAndDarkComeFromOneCachedEntry) {
    ArtFolder art;
    bool dark = true;
    CliIcons icons(
        art.folder.path(), [&] { return dark; }, QColor(brand));
    EXPECT_EQ(centre(icons.cliIcon("virare", 18)), night);
    // Both variants are in the entry: with the files gone the appearance still switches.
    std::filesystem::remove_all(art.folder.path());
    dark = false;
    EXPECT_EQ(centre(icons.cliIcon("virare", 18)), day);
    EXPECT_EQ(centre(icons.cliIcon("virare", 18.7, true)), night);
    EXPECT_EQ(centre(icons.cliIcon("virare", 18, false)), day);
}

TEST(CliIconsTests, MissingArtGivesAMonogramInTheSourcesHue) {
    ArtFolder art;
    CliIcons icons(
        art.folder.path(), [] { return false; }, QColor(brand));
    const auto whitePixels = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                count += image.pixel(x, y) == 0xffffffff ? 1 : 0;
        }
        return count;
    };
    const auto fillAt = [](const QImage& image) {
        return image.pixel(image.width() / 8, image.height() / 2);
    };

    const QImage mine = icons.cliIcon("my-agent", 40);
    keep(mine, "my-agent");
    EXPECT_EQ(
        QColor(fillAt(mine)).rgb(),
        QColor::fromHsvF(static_cast<float>(AgentSourceIcons::monogramHue("my-agent")), 0.55f, 0.72f).rgb());
    EXPECT_GT(whitePixels(mine), 20);
    // The corner lies outside the rounded square.
    EXPECT_EQ(qAlpha(mine.pixel(0, 0)), 0);

    const QImage empty = icons.cliIcon("", 40);
    keep(empty, "empty");
    EXPECT_EQ(QColor(fillAt(empty)).rgb(), QColor::fromHsvF(0.0f, 0.55f, 0.72f).rgb());
    EXPECT_EQ(whitePixels(empty), 0);

    // A missing art folder is no art at all: a built-in agent gets the tile drawn for it, in its own fill
    // and ink, where a user's agent gets the monogram.
    CliIcons bare("", [] { return false; }, {});
    const QImage claude = bare.cliIcon("claude", 40);
    keep(claude, "claude-drawn");
    EXPECT_EQ(QColor(fillAt(claude)).rgb(),
              QColor::fromRgb(AgentSourceIcons::drawnMark("claude")->fill).rgb());
    EXPECT_GT(whitePixels(claude), 20);
    EXPECT_EQ(qAlpha(claude.pixel(0, 0)), 0);
    const QImage pi = bare.cliIcon("pi", 40);
    const QRgb piInk = QColor::fromRgb(AgentSourceIcons::drawnMark("pi")->ink).rgb();
    int inked = 0;
    for (int y = 0; y < pi.height(); ++y)
        for (int x = 0; x < pi.width(); ++x)
            inked += pi.pixel(x, y) == piInk ? 1 : 0;
    EXPECT_GT(inked, 20) << "the letters in the tile's own ink";
}

TEST(CliIconsTests, TilesAreWhiteSilhouettesOnTheBrandColourElseThePlainIcon) {
    ArtFolder art;
    CliIcons icons(
        art.folder.path(), [] { return false; }, QColor(brand));
    const QImage tile = icons.settingsSourceTile("claudechat", 40);
    keep(tile, "claudechat-tile");
    ASSERT_EQ(tile.size(), QSize(160, 160));
    EXPECT_EQ(centre(tile), 0xffffffffu);
    // The silhouette is 65 % of the side, centred: 28 px of brand colour on each side.
    EXPECT_EQ(tile.pixel(30, 80), 0xffffffffu);
    EXPECT_EQ(tile.pixel(25, 80), brand);
    EXPECT_EQ(tile.pixel(80, 25), brand);
    EXPECT_EQ(qAlpha(tile.pixel(0, 0)), 0);
    EXPECT_EQ(icons.settingsSourceTile("claudechat", 40.5).cacheKey(), tile.cacheKey());

    EXPECT_EQ(icons.settingsSourceTile("codex", 40).cacheKey(), icons.cliIcon("codex", 40).cacheKey());
    // A tile whose art is missing is the plain icon: here a monogram.
    std::filesystem::remove(art.folder.path() / "claude.png");
    EXPECT_EQ(icons.settingsSourceTile("claudechat", 20).cacheKey(),
              icons.cliIcon("claudechat", 20).cacheKey());
}

TEST(CliIconsTests, UndrawableSizesGiveABlankImage) {
    ArtFolder art;
    CliIcons icons(art.folder.path(), [] { return false; }, {});
    const double sizes[] = {0, -4, std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(), 1e12};
    for (const double size : sizes) {
        SCOPED_TRACE(size);
        for (const QImage& image :
             {icons.cliIcon("pi", size), icons.settingsSourceTile("claudechat", size)}) {
            EXPECT_EQ(image.size(), QSize(1, 1));
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
        }
    }
}

TEST(CliIconsTests, ProviderReadsSourceSizeAndAppearanceFromTheId) {
    ArtFolder art;
    CliIcons icons(
        art.folder.path(), [] { return false; }, QColor(brand));
    CliIconProvider provider(icons);
    struct Case {
        const char* id;
        QSize size;
        QRgb colour;
    };
    const Case cases[] = {
        {"omp/18", {72, 72}, red},
        {"virare/18/dark", {72, 72}, night},
        {"virare/18/light", {72, 72}, day},
        {"virare/18", {72, 72}, day},
        {"tile/claudechat/10", {40, 40}, 0xffffffff},
        {"tile/codex/10", {40, 40}, red},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        QSize size;
        const QImage image = provider.requestImage(c.id, &size, {});
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(centre(image), c.colour);
    }
    const char* const bad[] = {"omp", "omp/x", "omp/nan", "omp/-1", "omp/18/sepia", "", "tile/a/b/c"};
    for (const char* id : bad) {
        SCOPED_TRACE(id);
        QSize size;
        EXPECT_EQ(provider.requestImage(id, &size, {}).size(), QSize(1, 1));
        EXPECT_EQ(size, QSize(1, 1));
    }
    QSize size;
    EXPECT_EQ(provider.requestImage("pi/18", &size, {24, 24}).size(), QSize(24, 24));
}

} // namespace
} // namespace vidav
