// The painters' pictures at a fixed time, kept as a reference that was looked at once: every scene of the
// five Office species, the lure, and the Vodav character in both skins, 64 points each, the waiting scenes
// half a second into their wait (the halo at its fullest). The image backend must keep drawing them within a
// small tolerance; the sheet drawn now lands in the screenshots folder beside it.
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureScenes.h"
#include "Vidav/Creatures/DeskSpecies.h"
#include "Vidav/Creatures/RodarScenes.h"
#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include "TestPaths.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace vidav {
namespace {

constexpr double referenceTime = 0.55;
constexpr int referenceTile = 64;
constexpr int referencePitch = referenceTile + 4;

/// One row per creature, its four scenes left to right: asleep, at ease, working, waiting.
QImage referenceSheet() {
    const MascotSceneInputs still{.size = referenceTile};
    MascotSceneInputs waiting = still;
    waiting.askStart = referenceTime - 0.5;
    std::vector<std::vector<MascotDisplayList>> rows;
    std::vector<const SpeciesRecord*> shown;
    for (const SpeciesRecord& species : DeskSpecies::all())
        shown.push_back(&species);
    shown.push_back(CreatureCast::registrySpecies("lure"));
    for (const SpeciesRecord* species : shown) {
        if (species == nullptr)
            continue;
        std::vector<MascotDisplayList>& row = rows.emplace_back();
        for (const CreatureScene scene : allCreatureScenes)
            row.push_back(CreatureScenes::paint(*species, scene, referenceTime,
                                                scene == CreatureScene::waiting ? waiting : still));
    }
    for (const RodarSkin* skin : {&RodarSkin::classic(), &RodarSkin::starlight()}) {
        std::vector<MascotDisplayList>& row = rows.emplace_back();
        for (const RodarScene scene : allRodarScenes)
            row.push_back(RodarScenes::paint(*skin, scene, referenceTime,
                                             scene == RodarScene::alert ? waiting : still));
    }
    QImage sheet(4 * referencePitch, static_cast<int>(rows.size()) * referencePitch, QImage::Format_ARGB32);
    sheet.fill(QColor(32, 32, 32));
    QPainter painter(&sheet);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            painter.drawImage(
                QPoint(static_cast<int>(c) * referencePitch + 2, static_cast<int>(r) * referencePitch + 2),
                MascotListPainter::image(rows[r][c], referenceTile, 1));
    return sheet;
}

TEST(MascotReferencePictures, TheImageBackendStillDrawsTheReferenceSheet) {
    const QImage drawn = referenceSheet();
    std::filesystem::create_directories(testing::paths::screenshots);
    ASSERT_TRUE(drawn.save(
        QString::fromStdString(std::string(testing::paths::screenshots) + "/mascot-references.png")));

    const std::string path = std::string(testing::paths::ownFixtures) + "/Mascots/mascot-references.png";
    const QImage reference = QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(reference.isNull()) << path
                                     << " is missing: look at screenshots/mascot-references.png and keep it";
    ASSERT_EQ(reference.size(), drawn.size());
    double total = 0;
    int far = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor a = drawn.pixelColor(x, y);
            const QColor b = reference.pixelColor(x, y);
            const int worst = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                        std::abs(a.blue() - b.blue())});
            total += worst;
            if (worst > 40)
                ++far;
        }
    const int pixels = drawn.width() * drawn.height();
    // Glyph edges may move a little with the rasteriser; the figures' cells may not.
    EXPECT_LT(total / pixels, 0.5);
    EXPECT_LT(far, pixels / 500) << far << " pixels differ";
}

} // namespace
} // namespace vidav
