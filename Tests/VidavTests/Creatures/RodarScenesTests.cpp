// The Vodav character's scenes as display lists in both skins: the grid of each scene, the band rule, the
// skin's marks (shine, gleam, twinkling and flaring specks), the eyes, the "!" mark and the keyboard.
#include "Vidav/Creatures/RodarScenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vidav {
namespace {

std::size_t countLayer(const MascotDisplayList& list, MascotShapeLayer layer) {
    return static_cast<std::size_t>(
        std::count_if(list.shapes.begin(), list.shapes.end(),
                      [layer](const MascotShape& shape) { return shape.layer == layer; }));
}

std::size_t countColour(const MascotDisplayList& list, const CreatureRGB& colour) {
    return static_cast<std::size_t>(
        std::count_if(list.shapes.begin(), list.shapes.end(),
                      [&](const MascotShape& shape) { return shape.colour == colour; }));
}

MascotDisplayList rodarAt(const RodarSkin& skin, RodarScene scene, double t, double size = 64) {
    return RodarScenes::paint(skin, scene, t, MascotSceneInputs{.size = size});
}

TEST(RodarScenes, StatusesPickScenesAndEachSceneItsGrid) {
    EXPECT_EQ(RodarScenes::scene(MascotAgentStatus::busy, false), RodarScene::work);
    EXPECT_EQ(RodarScenes::scene(MascotAgentStatus::working, true), RodarScene::work);
    EXPECT_EQ(RodarScenes::scene(MascotAgentStatus::asking, false), RodarScene::alert);
    EXPECT_EQ(RodarScenes::scene(MascotAgentStatus::waiting, true), RodarScene::alert);
    EXPECT_EQ(RodarScenes::scene(MascotAgentStatus::idle, false), RodarScene::sleep);
    EXPECT_EQ(RodarScenes::scene(MascotAgentStatus::idle, true), RodarScene::atEase);
    EXPECT_EQ(RodarScenes::interval(RodarScene::alert), 0.03);
    EXPECT_EQ(RodarScenes::interval(RodarScene::atEase), 0.12);

    // A 64-point square: work has cells of 4 points from (0, 4); sleep cells of 64/15 from 1.5 cells down.
    const RodarScenes::RodarGrid work = RodarScenes::grid(RodarScene::work, 64, 64);
    EXPECT_EQ(work.cell, 4);
    EXPECT_EQ(work.originX, 0);
    EXPECT_EQ(work.originY, 4);
    EXPECT_EQ(work.lift, 3);
    EXPECT_EQ(work.base, 1 + 12 + 2);
    const RodarScenes::RodarGrid sleep = RodarScenes::grid(RodarScene::sleep, 64, 64);
    EXPECT_DOUBLE_EQ(sleep.cell, 64.0 / 15);
    EXPECT_DOUBLE_EQ(sleep.originX, 0);
    EXPECT_DOUBLE_EQ(sleep.originY, 1.5 * sleep.cell);
    EXPECT_EQ(sleep.lift, 4);
    EXPECT_EQ(sleep.base, 3 + 11 + 2);
}

TEST(RodarScenes, BandRowsRepaintAllButTheDetailCells) {
    struct InkCase {
        VodavArt::Tone tone;
        int row;
        const RodarSkin* skin;
        std::set<int> rows;
        RodarScenes::RodarInk ink;
    };
    using Ink = RodarScenes::RodarInk;
    const RodarSkin* starlight = &RodarSkin::starlight();
    const RodarSkin* classic = &RodarSkin::classic();
    const std::vector<InkCase> cases{
        {VodavArt::Tone::body, 11, starlight, {11}, Ink::band},
        {VodavArt::Tone::shade, 11, starlight, {11}, Ink::band},
        {VodavArt::Tone::patch, 11, starlight, {11}, Ink::band},
        {VodavArt::Tone::detail, 11, starlight, {11}, Ink::detail},
        {VodavArt::Tone::patch, 12, starlight, {11}, Ink::patch},
        {VodavArt::Tone::shade, 11, starlight, {}, Ink::shade},
        // Without a band colour the rows are painted as they are.
        {VodavArt::Tone::body, 11, classic, {11}, Ink::body},
    };
    for (const InkCase& c : cases)
        EXPECT_EQ(RodarScenes::ink(c.tone, c.row, *c.skin, c.rows), c.ink)
            << static_cast<int>(c.tone) << c.row;

    // In the working starlight frame row 11 is all band: its four runs, and nothing else, in the band colour.
    const MascotDisplayList work = rodarAt(*starlight, RodarScene::work, 0);
    EXPECT_EQ(countColour(work, *starlight->band), 4u);
    // Ears keep their detail colour in the sleeping band rows {12, 13} too.
    EXPECT_GT(countColour(rodarAt(*starlight, RodarScene::sleep, 0), starlight->detail), 0u);
}

TEST(RodarScenes, TheClassicSkinPaintsNoMarksAndStarlightMarksEveryScene) {
    for (const RodarScene scene : allRodarScenes) {
        const MascotDisplayList classic = rodarAt(RodarSkin::classic(), scene, 1.0);
        EXPECT_EQ(countLayer(classic, MascotShapeLayer::mark), 0u) << static_cast<int>(scene);
        EXPECT_GT(countLayer(classic, MascotShapeLayer::figure), 10u);
        // A shine and three specks, over the figure's cells and after them.
        const MascotDisplayList starlight = rodarAt(RodarSkin::starlight(), scene, 1.0);
        EXPECT_GE(countLayer(starlight, MascotShapeLayer::mark), 4u) << static_cast<int>(scene);
        const auto firstMark =
            std::find_if(starlight.shapes.begin(), starlight.shapes.end(),
                         [](const MascotShape& s) { return s.layer == MascotShapeLayer::mark; });
        EXPECT_TRUE(std::none_of(firstMark, starlight.shapes.end(),
                                 [](const MascotShape& s) { return s.layer == MascotShapeLayer::figure; }));
    }
    // A scene the skin does not map shows no shine, specks or gleam, though the skin has a gleam.
    RodarSkin unmapped = RodarSkin::starlight();
    unmapped.marks.erase(RodarScene::work);
    EXPECT_EQ(countLayer(rodarAt(unmapped, RodarScene::work, 0), MascotShapeLayer::mark), 0u);
}

TEST(RodarScenes, TheGleamSweepsOnceACycleFromItsRestProgress) {
    const RodarSkin& skin = RodarSkin::starlight();
    const auto gleams = [&](double t) {
        const MascotDisplayList list = rodarAt(skin, RodarScene::atEase, t);
        return std::count_if(list.shapes.begin(), list.shapes.end(),
                             [](const MascotShape& s) { return s.kind == MascotShapeKind::quad; });
    };
    // At t = 0 the sweep stands at 0.42 of its way; 0.8 s later it has gone, and it comes back a cycle on.
    EXPECT_EQ(gleams(0), 1);
    EXPECT_EQ(gleams(0.5), 0);
    EXPECT_EQ(gleams(6.5), 1);
    const MascotDisplayList list = rodarAt(skin, RodarScene::atEase, 6.5 * 1000);
    const auto quad = std::find_if(list.shapes.begin(), list.shapes.end(),
                                   [](const MascotShape& s) { return s.kind == MascotShapeKind::quad; });
    ASSERT_NE(quad, list.shapes.end());
    EXPECT_EQ(quad->opacity, 0.35);
    // A slanted band: the lower edge is shifted right by the slope times the figure's height.
    EXPECT_GT(quad->corners[3].x, quad->corners[0].x);
    EXPECT_NEAR(quad->corners[1].x - quad->corners[0].x, 1.6 * 64 / 15, 1e-9);
}

TEST(RodarScenes, SpecksTwinkleAndFlareOnlyWithBothEffects) {
    const auto marksOver = [](const RodarSkin& skin) {
        std::size_t most = 0;
        double dimmest = 1;
        for (int step = 0; step < 250; ++step) {
            const MascotDisplayList list = rodarAt(skin, RodarScene::sleep, 100 + step * 0.01);
            std::size_t marks = 0;
            for (const MascotShape& shape : list.shapes)
                if (shape.layer == MascotShapeLayer::mark && shape.kind == MascotShapeKind::rect) {
                    ++marks;
                    dimmest = std::min(dimmest, shape.opacity);
                }
            most = std::max(most, marks);
        }
        return std::pair(most, dimmest);
    };
    // Starlight: a shine, three specks and, at a flare's height, four arms around a speck.
    const auto [withFlare, flareDim] = marksOver(RodarSkin::starlight());
    EXPECT_GE(withFlare, 1u + 3u + 4u);
    // Arms fade in and out, fainter than a speck ever gets.
    EXPECT_LT(flareDim, 0.2);

    RodarSkin noFlare = RodarSkin::starlight();
    noFlare.flare.reset();
    const auto [twinkleOnly, twinkleDim] = marksOver(noFlare);
    EXPECT_EQ(twinkleOnly, 4u);
    EXPECT_NEAR(twinkleDim, 0.35, 0.01);

    RodarSkin noTwinkle = RodarSkin::starlight();
    noTwinkle.twinkle.reset();
    const auto [flareOnly, steadyDim] = marksOver(noTwinkle);
    EXPECT_EQ(flareOnly, 4u);
    EXPECT_EQ(steadyDim, 1.0);
}

TEST(RodarScenes, EyesWidenInTheAlarmAndTheMarkShowsAboveItsThreshold) {
    const RodarSkin& skin = RodarSkin::classic();
    const auto eyesOf = [&](const MascotDisplayList& list) {
        std::vector<MascotShape> eyes;
        for (const MascotShape& shape : list.shapes)
            if (shape.layer == MascotShapeLayer::canvas && shape.kind == MascotShapeKind::rect &&
                (shape.colour == skin.eye || shape.colour == skin.alert) && shape.opacity == 1)
                eyes.push_back(shape);
        return eyes;
    };
    const double cycle = 3.3;
    const double base = 1000 * cycle;
    // At 5 % of the cycle the eyes are 1.25 times as tall as at half of it, and alarmed in both.
    const auto wide = eyesOf(rodarAt(skin, RodarScene::alert, base + 0.05 * cycle));
    const auto plain = eyesOf(rodarAt(skin, RodarScene::alert, base + 0.5 * cycle));
    // Two eyes, then the "!" mark at full opacity.
    ASSERT_EQ(wide.size(), 4u);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_NEAR(wide[0].rect.height / plain[0].rect.height, 1.25, 1e-9);
    EXPECT_EQ(plain[0].colour, skin.alert);

    // From 86 % on the mark is gone and the eyes are the eye colour again.
    const MascotDisplayList late = rodarAt(skin, RodarScene::alert, base + 0.9 * cycle);
    EXPECT_EQ(countColour(late, skin.alert), 0u);
    EXPECT_EQ(countColour(late, skin.eye), 2u);
}

TEST(RodarScenes, TheKeyboardLightsOneKeyAtATime) {
    const RodarSkin& skin = RodarSkin::starlight();
    const MascotDisplayList list = rodarAt(skin, RodarScene::work, 0.65);
    std::vector<MascotShape> lit;
    for (const MascotShape& shape : list.shapes)
        if (shape.colour == skin.kbHi && shape.layer == MascotShapeLayer::canvas)
            lit.push_back(shape);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_DOUBLE_EQ(lit[0].opacity, 0.9);
    EXPECT_DOUBLE_EQ(lit[0].rect.x, 4 * 0.85);
    EXPECT_DOUBLE_EQ(lit[0].rect.y, 4 + 4 * (14.75 - 3));
    EXPECT_EQ(countColour(list, skin.kbKey), 12u);
    EXPECT_EQ(list.shapes.front().colour, skin.kbBase);
}

TEST(RodarScenes, SleepShowsThreeLettersAndAnOddTimeDrawsTheFrameOfZero) {
    const MascotDisplayList sleep =
        RodarScenes::paint(RodarSkin::classic(), RodarScene::sleep, 0, {.size = 20});
    std::vector<MascotShape> letters;
    for (const MascotShape& shape : sleep.shapes)
        if (shape.kind == MascotShapeKind::letter)
            letters.push_back(shape);
    ASSERT_EQ(letters.size(), 3u);
    EXPECT_DOUBLE_EQ(letters[0].opacity, 0.78);
    EXPECT_DOUBLE_EQ(letters[0].fontSize, 6);
    EXPECT_DOUBLE_EQ(letters[0].rect.x, 10 + 20 * 0.2);
    for (const RodarScene scene : allRodarScenes)
        for (const double odd :
             {std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::infinity()})
            EXPECT_EQ(rodarAt(RodarSkin::starlight(), scene, odd), rodarAt(RodarSkin::starlight(), scene, 0));
}

TEST(RodarSkins, StarlightIsBlueWithThreeSpecksAndAShineInEveryScene) {
    const RodarSkin& starlight = RodarSkin::starlight();
    const RodarSkin& classic = RodarSkin::classic();
    EXPECT_EQ(starlight.id, "starlight");
    EXPECT_EQ(classic.id, "classic");
    EXPECT_EQ(starlight.alert, classic.alert);
    EXPECT_GT(starlight.body.b, starlight.body.g);
    EXPECT_GT(classic.body.g, classic.body.b);
    EXPECT_TRUE(starlight.band && starlight.twinkle && starlight.gleam && starlight.flare);
    EXPECT_FALSE(classic.band || classic.twinkle || classic.gleam || classic.flare || !classic.marks.empty());
    for (const RodarScene scene : allRodarScenes) {
        ASSERT_TRUE(starlight.marks.contains(scene));
        const RodarSceneMarks& marks = starlight.marks.at(scene);
        ASSERT_EQ(marks.specks.size(), 3u);
        EXPECT_TRUE(marks.shine.has_value());
        EXPECT_EQ(marks.specks[1].color, starlight.detail);
        EXPECT_EQ(marks.specks[0].color, (CreatureRGB{1, 1, 1}));
        EXPECT_EQ(marks.specks[2].color, (CreatureRGB{1, 1, 1}));
        EXPECT_EQ(marks.specks[0].phase, 0.15);
        EXPECT_EQ(marks.specks[2].phase, 0.8);
        EXPECT_FALSE(marks.bandRows.empty());
    }
    EXPECT_EQ(RodarSkin::named("starlight"), &starlight);
    EXPECT_EQ(RodarSkin::named("classic"), &classic);
    EXPECT_EQ(RodarSkin::named("Classic"), nullptr);
    EXPECT_EQ(RodarSkin::named(""), nullptr);
}

} // namespace
} // namespace vidav
