// Kept mascot frames: a frame served from the kept pictures is the very pixels its shapes paint on a clear
// device, wherever the painter puts it and at any pixel ratio; a frame already kept is copied, not painted
// again; a frame that differs in anything (its list, its place, the device) is never served another's; only
// the last frames are kept.
#include "Vidav/Qt/Creatures/MascotFrameCache.h"

#include "Vidav/Creatures/CreatureScenes.h"
#include "Vidav/Creatures/DeskSpecies.h"
#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

struct FramePlaceCase {
    double ratio;
    QSize logical;
    QPointF offset;
};

/// What a painted item leaves: a clear picture of the device, the painter moved to the mascot's square.
QImage painted(const MascotDisplayList& list, double size, const FramePlaceCase& place, bool throughKept) {
    QImage device(static_cast<int>(place.logical.width() * place.ratio),
                  static_cast<int>(place.logical.height() * place.ratio),
                  QImage::Format_ARGB32_Premultiplied);
    device.setDevicePixelRatio(place.ratio);
    device.fill(Qt::transparent);
    QPainter painter(&device);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.translate(place.offset);
    if (throughKept)
        MascotFrameCache::paintOnClearDevice(painter, list, size);
    else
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

TEST(MascotFrameCache, AKeptFrameIsThePixelsItsShapesPaintOnAClearDevice) {
    constexpr double size = 36;
    const std::vector<MascotDisplayList> frames = sceneFrames(size);
    ASSERT_GE(frames.size(), 16u);
    const std::vector<FramePlaceCase> places = {
        {1, {36, 36}, {0, 0}},
        {2, {44, 40}, {4, 2}},
        {1.5, {41, 37}, {2.5, 0.5}},
        {1.25, {40, 40}, {1.7, 2.3}},
    };
    for (const FramePlaceCase& place : places) {
        MascotFrameCache::clear();
        for (std::size_t index = 0; index < frames.size(); ++index) {
            const QImage direct = painted(frames[index], size, place, false);
            const QImage first = painted(frames[index], size, place, true);
            const std::size_t paintedBefore = MascotFrameCache::paintedFrames();
            const QImage again = painted(frames[index], size, place, true);
            EXPECT_EQ(first, direct) << "frame " << index << " at ratio " << place.ratio;
            EXPECT_EQ(again, direct) << "frame " << index << " at ratio " << place.ratio;
            EXPECT_EQ(MascotFrameCache::paintedFrames(), paintedBefore)
                << "kept frame " << index << " painted again";
        }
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
    const FramePlaceCase place{1, {36, 36}, {0, 0}};
    const FramePlaceCase shifted{1, {36, 36}, {1, 0}};
    const FramePlaceCase larger{1, {40, 36}, {0, 0}};
    const FramePlaceCase sharper{2, {36, 36}, {0, 0}};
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
    const FramePlaceCase place{2, {400, 400}, {0, 0}};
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
    const FramePlaceCase small{1, {36, 36}, {0, 0}};
    for (int step = 0; step < 300; ++step) {
        list.shapes.front().rect.y = step * 0.01;
        (void)painted(list, 36, small, true);
    }
    EXPECT_LT(MascotFrameCache::keptFrames(), 100u);
    EXPECT_EQ(painted(list, 36, small, true), painted(list, 36, small, false));
}

} // namespace
} // namespace vidav
