// Kept mascot frames: a frame served from the kept pictures is the very pixels its shapes paint on an item's
// clear picture, its square centred, at any size and pixel ratio; a frame already kept is copied, not painted
// again; a frame that differs in anything (its list, its place, the device) is never served another's; only
// the last frames are kept.
#include "Vidav/Qt/Creatures/MascotFrameCache.h"

#include "Vidav/Creatures/CreatureScenes.h"
#include "Vidav/Creatures/DeskSpecies.h"
#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace vidav {
namespace {

/// An item's size in points and its pixels a point.
struct FramePlaceCase {
    double ratio;
    QSizeF logical;
};

constexpr auto frameHints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;

/// An item's picture of `list`, its square centred: painted straight onto the cleared pixels, or the kept
/// frame.
QImage painted(const MascotDisplayList& list, double size, const FramePlaceCase& place, bool throughKept) {
    if (throughKept)
        return MascotFrameCache::centredFrame(list, size, place.logical, place.ratio, frameHints);
    QImage device(static_cast<int>(std::ceil(place.logical.width() * place.ratio)),
                  static_cast<int>(std::ceil(place.logical.height() * place.ratio)),
                  QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(place.ratio);
    device.fill(Qt::transparent);
    QPainter painter(&device);
    painter.setRenderHints(frameHints);
    painter.translate((place.logical.width() - size) / 2, (place.logical.height() - size) / 2);
    MascotListPainter::paint(painter, list, size);
    painter.end();
    return device;
}

std::vector<MascotDisplayList> sceneFrames(double size) {
    MascotSceneInputs inputs;
    inputs.size = size;
    inputs.askStart = 0;
    std::vector<MascotDisplayList> frames;
    const auto& species = DeskSpecies::all();
    for (std::size_t which = 0; which < species.size(); which += species.size() / 3 + 1)
        for (const CreatureScene scene : allCreatureScenes)
            for (const double t : {0.0, 0.37, 1.21, 2.9})
                frames.push_back(CreatureScenes::paint(species[which], scene, t, inputs));
    return frames;
}

TEST(MascotFrameCache, AKeptFrameIsTheItemsPixelsWithItsSquareCentred) {
    constexpr double size = 36;
    const std::vector<MascotDisplayList> frames = sceneFrames(size);
    ASSERT_GE(frames.size(), 16u);
    // Whole and fractional pixel ratios, an item wider than its square, and one whose pixels round up.
    const std::vector<FramePlaceCase> items = {
        {1, {36, 36}}, {2, {44, 40}}, {1.5, {41, 37}}, {1.25, {40.5, 40}}};
    for (const FramePlaceCase& item : items) {
        MascotFrameCache::clear();
        for (std::size_t index = 0; index < frames.size(); ++index) {
            const QImage direct = painted(frames[index], size, item, false);
            const QImage first = painted(frames[index], size, item, true);
            EXPECT_EQ(first, direct) << "frame " << index << " at ratio " << item.ratio;
            EXPECT_EQ(first.devicePixelRatio(), item.ratio);
            const std::size_t paintedBefore = MascotFrameCache::paintedFrames();
            EXPECT_EQ(painted(frames[index], size, item, true), direct)
                << "frame " << index << " at ratio " << item.ratio;
            EXPECT_EQ(MascotFrameCache::paintedFrames(), paintedBefore)
                << "kept frame " << index << " painted again";
        }
    }
    EXPECT_TRUE(MascotFrameCache::centredFrame(frames[0], size, {0, 36}, 1, frameHints).isNull());
}

TEST(MascotFrameCache, ASleepersFramesReuseItsFigureAndAreStillTheItemsPixels) {
    // Sleeping creatures stepping as on screen (0.12 s), at the wing's size and a card's, at whole and
    // fractional pixel ratios, over about twenty seconds: each frame is the very pixels its list paints,
    // though it starts from a figure kept from an earlier step.
    constexpr int steps = 170;
    const auto& species = DeskSpecies::all();
    ASSERT_FALSE(species.empty());
    struct Case {
        double size;
        FramePlaceCase place;
    };
    const std::vector<Case> cases = {
        {20, {1, {20, 20}}}, {20, {1.25, {21, 20}}}, {36, {2, {36, 36}}}, {36, {1.5, {41, 37}}}};
    for (const Case& item : cases)
        for (std::size_t which = 0; which < species.size(); which += species.size() / 2 + 1) {
            MascotFrameCache::clear();
            MascotSceneInputs inputs;
            inputs.size = item.size;
            const std::size_t paintedBefore = MascotFrameCache::paintedFrames();
            int frames = 0;
            for (int step = 0; step < steps; ++step) {
                const double t = 600'000'000.0 + 0.12 * step;
                const MascotDisplayList list =
                    CreatureScenes::paint(species[which], CreatureScene::sleep, t, inputs);
                ASSERT_GT(MascotFrameCache::frameParts(list).size(), 1u) << "a sleeper has letters";
                const QImage kept = painted(list, item.size, item.place, true);
                ++frames;
                ASSERT_EQ(kept, painted(list, item.size, item.place, false))
                    << species[which].id << " at size " << item.size << ", ratio " << item.place.ratio
                    << ", step " << step;
            }
            // Each new frame paints its letters; its figure is painted only when its pixels are new, which
            // at a card's size on a sharp screen (72 pixels) is still fewer than half the steps.
            const std::size_t figuresPainted = MascotFrameCache::paintedFrames() - paintedBefore - frames;
            EXPECT_LT(figuresPainted,
                      static_cast<std::size_t>(item.place.ratio * item.size < 40 ? steps / 4 : steps / 2))
                << species[which].id << " at size " << item.size << ", ratio " << item.place.ratio;
        }
}

TEST(MascotFrameCache, AFrameThatDiffersInAnythingIsPaintedOfItsOwn) {
    MascotFrameCache::clear();
    constexpr double size = 36;
    MascotDisplayList list;
    list.rect({4, 4, 10, 10}, {0, 0, 1});
    MascotDisplayList moved = list;
    moved.shapes.front().rect.x = 5;
    MascotDisplayList letter;
    letter.letter({18, 18}, 12, {1, 1, 1}, 1, "z");
    MascotDisplayList otherLetter;
    otherLetter.letter({18, 18}, 12, {1, 1, 1}, 1, "Z");
    const FramePlaceCase place{1, {36, 36}};
    const FramePlaceCase shifted{1, {37, 36}};
    const FramePlaceCase larger{1, {40, 36}};
    const FramePlaceCase sharper{2, {36, 36}};
    struct Case {
        const MascotDisplayList* list;
        FramePlaceCase place;
    };
    const std::vector<Case> cases = {{&list, place},       {&moved, place},  {&list, shifted},
                                     {&list, larger},      {&list, sharper}, {&letter, place},
                                     {&otherLetter, place}};
    for (const Case& each : cases)
        (void)painted(*each.list, size, each.place, true);
    EXPECT_EQ(MascotFrameCache::keptFrames(), cases.size());
    // Each, asked again, is served its own frame.
    for (const Case& each : cases)
        EXPECT_EQ(painted(*each.list, size, each.place, true), painted(*each.list, size, each.place, false));
    EXPECT_EQ(MascotFrameCache::keptFrames(), cases.size());
}

TEST(MascotFrameCache, KeptFramesStayWithinTheirShareOfMemory) {
    MascotFrameCache::clear();
    // Large distinct frames: far more than the share holds.
    MascotDisplayList list;
    list.rect({0, 0, 4, 4}, {1, 0, 0});
    const FramePlaceCase place{2, {400, 400}};
    for (int step = 0; step < 40; ++step) {
        list.shapes.front().rect.x = step;
        (void)painted(list, 400, place, true);
    }
    // A 800 by 800 picture is 2.5 MB: two fit in the share at most.
    EXPECT_LE(MascotFrameCache::keptFrames(), 2u);
    EXPECT_GE(MascotFrameCache::keptFrames(), 1u);
    // The last is still served whole.
    EXPECT_EQ(painted(list, 400, place, true), painted(list, 400, place, false));

    // Small frames that never come back (one mascot's motion, tick after tick) are not hoarded either, though
    // hundreds would fit in the share of memory.
    MascotFrameCache::clear();
    const FramePlaceCase small{1, {36, 36}};
    for (int step = 0; step < 300; ++step) {
        list.shapes.front().rect.y = step * 0.01;
        (void)painted(list, 36, small, true);
    }
    EXPECT_LT(MascotFrameCache::keptFrames(), 100u);
    EXPECT_EQ(painted(list, 36, small, true), painted(list, 36, small, false));
}

} // namespace
} // namespace vidav
