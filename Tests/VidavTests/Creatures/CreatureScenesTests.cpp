// A species creature's four scenes as display lists: which scene a status draws, where the grid lands, the
// working pose and keyboard, the waiting mark and halo, and the sleeping letters.
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureScenes.h"
#include "Vidav/Creatures/DeskSpecies.h"
#include "Vidav/Creatures/MascotMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vidav {
namespace {

const SpeciesRecord& officeSpecies() {
    return DeskSpecies::all().front();
}

/// The shapes painted in exactly `colour` at `opacity`.
std::vector<MascotShape> painted(const MascotDisplayList& list, const CreatureRGB& colour,
                                 double opacity = 1) {
    std::vector<MascotShape> found;
    for (const MascotShape& shape : list.shapes)
        if (shape.colour == colour && std::abs(shape.opacity - opacity) < 1e-9)
            found.push_back(shape);
    return found;
}

TEST(CreatureScenes, PairedStatusesDrawTheSameSceneAndIdleRestsByTheAtEaseFlag) {
    struct SceneCase {
        MascotAgentStatus status;
        bool atEase;
        CreatureScene scene;
        double interval;
    };
    const std::vector<SceneCase> cases{
        {MascotAgentStatus::working, false, CreatureScene::working, 0.03},
        {MascotAgentStatus::busy, true, CreatureScene::working, 0.03},
        {MascotAgentStatus::waiting, false, CreatureScene::waiting, 0.03},
        {MascotAgentStatus::asking, true, CreatureScene::waiting, 0.03},
        {MascotAgentStatus::idle, false, CreatureScene::sleep, 0.12},
        {MascotAgentStatus::idle, true, CreatureScene::atEase, 0.12},
    };
    for (const SceneCase& c : cases) {
        EXPECT_EQ(CreatureScenes::scene(c.status, c.atEase), c.scene) << rawValue(c.status);
        EXPECT_EQ(CreatureScenes::interval(c.scene), c.interval) << rawValue(c.status);
    }
    // The waiting pair both start the halo; nothing else does.
    for (const auto status : {MascotAgentStatus::waiting, MascotAgentStatus::asking})
        EXPECT_TRUE(CreatureScenes::isWaiting(status));
    for (const auto status : {MascotAgentStatus::idle, MascotAgentStatus::working, MascotAgentStatus::busy})
        EXPECT_FALSE(CreatureScenes::isWaiting(status));
}

TEST(CreatureScenes, TheGridFitsCentredIntoTheCanvas) {
    const CreatureScenes::CreatureFit work =
        CreatureScenes::fit(64, 64, CreatureMotionEnvelope::largeViewport);
    EXPECT_EQ(work, (CreatureScenes::CreatureFit{4, 0, 4, 3}));
    const CreatureScenes::CreatureFit rest =
        CreatureScenes::fit(64, 64, CreatureMotionEnvelope::smallViewport);
    EXPECT_DOUBLE_EQ(rest.cell, 64.0 / 15);
    EXPECT_DOUBLE_EQ(rest.originX, 0);
    EXPECT_DOUBLE_EQ(rest.originY, 1.5 * rest.cell);
    // A wide canvas centres the grid sideways instead.
    const CreatureScenes::CreatureFit wide =
        CreatureScenes::fit(100, 56, CreatureMotionEnvelope::largeViewport);
    EXPECT_EQ(wide, (CreatureScenes::CreatureFit{4, 18, 0, 3}));
}

TEST(CreatureScenes, TheLitKeyWalksTheTopRowThenTheBottomRow) {
    struct KeyCase {
        double t;
        int key;
    };
    for (const KeyCase& c : std::vector<KeyCase>{
             {0, 0}, {0.05, 0}, {0.1, 1}, {0.65, 6}, {1.15, 11}, {1.25, 0}, {600'000'000.65, 6}})
        EXPECT_EQ(CreatureScenes::litKey(c.t), c.key) << c.t;
    for (const double odd :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, -0.35}) {
        const int key = CreatureScenes::litKey(odd);
        EXPECT_GE(key, 0) << odd;
        EXPECT_LT(key, 12) << odd;
    }

    // The seventh key (second row, first column) is the white one in the working scene at t = 0.65.
    const SpeciesRecord& species = officeSpecies();
    const MascotDisplayList list =
        CreatureScenes::paint(species, CreatureScene::working, 0.65, MascotSceneInputs{.size = 64});
    const std::vector<MascotShape> lit = painted(list, {1, 1, 1}, 0.9);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_DOUBLE_EQ(lit[0].rect.x, 4 * 0.85);
    EXPECT_DOUBLE_EQ(lit[0].rect.y, 4 + 4 * (14.75 - 3));
    EXPECT_EQ(painted(list, species.palette.kbKey).size(), 12u);
}

TEST(CreatureScenes, TheWorkingBlinkIsFlooredAndAShutEyeKeepsAThinLine) {
    const SpeciesRecord& species = officeSpecies();
    // The moment of this window's blink at which the lid is fully shut.
    double shut = -1;
    for (int step = 0; step < 4000 && shut < 0; ++step)
        if (MascotMotion::blink(step * 0.001, species.rhythm.blinkSeed) < 0.05)
            shut = step * 0.001;
    ASSERT_GE(shut, 0);
    const CreatureSceneFrame frame = CreatureScenes::workingFrame(species, shut);
    EXPECT_DOUBLE_EQ(frame.blinkPhase, 0.1);
    EXPECT_EQ(frame.squashX, 1);
    EXPECT_EQ(frame.shakeX, 0);

    const MascotDisplayList list = CreatureScenes::paint(species, CreatureScene::working, shut, {.size = 64});
    ASSERT_GE(list.shapes.size(), 2u);
    const CreatureRect& eye = species.workingFace.leftEye;
    const MascotShape& drawn = list.shapes[list.shapes.size() - 2];
    EXPECT_EQ(drawn.colour, species.palette.eye);
    // 0.3 cells tall at most open 0.1 of the eye, its top at the unclamped lid's edge.
    const double open = 0.1 * eye.height;
    EXPECT_DOUBLE_EQ(drawn.rect.height, 4 * std::max(open, 0.3));
    EXPECT_NEAR(drawn.rect.y, 4 + 4 * (frame.dy + eye.y + 2 + (eye.height - open) / 2 - 3), 1e-9);
    // Open, the eye is its full height.
    const MascotDisplayList awake = CreatureScenes::paint(species, CreatureScene::working, 0.0, {.size = 64});
    if (MascotMotion::blink(0.0, species.rhythm.blinkSeed) == 1) {
        EXPECT_DOUBLE_EQ(awake.shapes[awake.shapes.size() - 2].rect.height, 4 * eye.height);
    }
}

TEST(CreatureScenes, TheWaitingMarkFlashesForPartOfTheCycleAndTheEyesFollowIt) {
    const SpeciesRecord& species = officeSpecies();
    struct MarkCase {
        double progress;
        bool markShown;
        bool alertEyes;
    };
    for (const MarkCase& c : std::vector<MarkCase>{{0, false, false},
                                                   {0.05, true, true},
                                                   {0.3, true, true},
                                                   {0.6, true, false},
                                                   {0.62, false, false},
                                                   {0.9, false, false}}) {
        const double t = 700 * 3.5 + c.progress * 3.5;
        const MascotDisplayList list =
            CreatureScenes::paint(species, CreatureScene::waiting, t, {.size = 64});
        const double bright = CreatureScenes::flash(c.progress);
        const MascotShape& last = list.shapes.back();
        const bool markShown = last.colour == species.palette.alert && last.opacity < 1 + 1e-9 &&
                               std::abs(last.opacity - bright) < 1e-6 &&
                               last.rect.x == 4 * species.bangAnchor.x;
        EXPECT_EQ(markShown, c.markShown) << c.progress;
        const MascotShape& lastEye = list.shapes[list.shapes.size() - (c.markShown ? 3 : 1)];
        EXPECT_EQ(lastEye.colour, c.alertEyes ? species.palette.alert : species.palette.eye) << c.progress;
    }
    // Held at full size, the bar is 2 × 3.5 cells and the dot 2 × 1.5 cells, 0.5 cells below it.
    const MascotDisplayList held =
        CreatureScenes::paint(species, CreatureScene::waiting, 0.3 * 3.5, {.size = 64});
    const MascotShape& bar = held.shapes[held.shapes.size() - 2];
    const MascotShape& dot = held.shapes.back();
    EXPECT_DOUBLE_EQ(bar.rect.width, 8);
    EXPECT_DOUBLE_EQ(bar.rect.height, 14);
    EXPECT_DOUBLE_EQ(dot.rect.height, 6);
    EXPECT_DOUBLE_EQ(dot.rect.y - bar.rect.y, 16);
    EXPECT_DOUBLE_EQ(bar.rect.x, 4 * species.bangAnchor.x);
    EXPECT_DOUBLE_EQ(CreatureScenes::pop(0.62), 0);
    EXPECT_DOUBLE_EQ(CreatureScenes::pop(0), 0.3);
}

TEST(CreatureScenes, TheHaloEasesInFromTheAskAndBreathesOnceASecond) {
    const double ask = 600'000'000;
    struct HaloCase {
        double t;
        double speed;
        std::optional<double> askStart;
        double opacity;
    };
    const std::vector<HaloCase> cases{
        {ask + 0.25, 1, ask, 0.06},
        {ask + 0.5, 1, ask, 0.12},
        {ask + 0.75, 1, ask, 0.06},
        {ask + 1.0, 1, ask, 0},
        {ask + 1.5, 1, ask, 0.12},
        {ask, 1, ask, 0},
        {ask - 3, 1, ask, 0},
        {ask + 0.5, 0, ask, 0},
        {ask + 0.5, -1, ask, 0},
        {ask + 0.5, 1, std::nullopt, 0},
        {2 * (ask + 0.5), 2, ask, 0.12},
        // Animations off with no still time draw t = 0, before any ask.
        {0, 1, ask, 0},
        {std::numeric_limits<double>::quiet_NaN(), 1, ask, 0},
    };
    for (const HaloCase& c : cases)
        EXPECT_NEAR(MascotHalo::opacity(c.t, c.speed, c.askStart), c.opacity, 1e-9)
            << c.t - ask << " x" << c.speed;
    EXPECT_NEAR(MascotHalo::easeInOut(0.5), 0.5, 1e-9);
    EXPECT_LT(MascotHalo::easeInOut(0.1), 0.1);
    EXPECT_GT(MascotHalo::easeInOut(0.9), 0.9);

    // In the list: a disc of 0.8 of the side behind everything, only while it shows.
    const SpeciesRecord& species = officeSpecies();
    const MascotDisplayList shown =
        CreatureScenes::paint(species, CreatureScene::waiting, ask + 0.5, {.size = 50, .askStart = ask});
    ASSERT_FALSE(shown.shapes.empty());
    EXPECT_EQ(shown.shapes.front().kind, MascotShapeKind::halo);
    EXPECT_EQ(shown.shapes.front().rect, (CreatureRect{5, 5, 40, 40}));
    EXPECT_DOUBLE_EQ(shown.shapes.front().blur, 2.5);
    EXPECT_EQ(shown.shapes.front().colour, species.palette.alert);
    const MascotDisplayList hidden =
        CreatureScenes::paint(species, CreatureScene::waiting, ask + 1.0, {.size = 50, .askStart = ask});
    EXPECT_NE(hidden.shapes.front().kind, MascotShapeKind::halo);
}

TEST(CreatureScenes, SleepingLettersRiseGrowAndFade) {
    // Letter 2 at t = 0 lies before its start (a negative remainder reads as 0): at its start, at half
    // opacity and the smallest size.
    const VodavZ late = CreatureScenes::floatingZ(2, 0, 40);
    EXPECT_DOUBLE_EQ(late.opacity, 0.5);
    EXPECT_DOUBLE_EQ(late.fontSize, 0.18 * 40);
    EXPECT_DOUBLE_EQ(late.offsetY, -0.15 * 40);
    // A small view keeps the letters readable at 6 points.
    EXPECT_DOUBLE_EQ(CreatureScenes::floatingZ(0, 0, 18).fontSize, 6);
    // Late in its period a letter has risen and is fading out.
    const VodavZ fading = CreatureScenes::floatingZ(0, 0.9 * 2.8, 40);
    EXPECT_NEAR(fading.opacity, 0.7 * 0.1 * 3.5, 1e-9);
    EXPECT_NEAR(fading.offsetY, -(0.15 + 0.38 * 0.9) * 40, 1e-9);

    const SpeciesRecord& species = officeSpecies();
    const MascotDisplayList list =
        CreatureScenes::paint(species, CreatureScene::sleep, 0, {.size = 40, .sleepLetter = "zz"});
    std::size_t letters = 0;
    for (const MascotShape& shape : list.shapes)
        if (shape.kind == MascotShapeKind::letter) {
            ++letters;
            EXPECT_EQ(shape.text, "zz");
        }
    EXPECT_EQ(letters, 3u);
    // At ease there are none.
    for (const MascotShape& shape :
         CreatureScenes::paint(species, CreatureScene::atEase, 0, {.size = 40}).shapes)
        EXPECT_NE(shape.kind, MascotShapeKind::letter);
}

TEST(CreatureScenes, EverySpeciesPaintsEveryScenePoseByPoseAndAnOddTimeAsZero) {
    for (const SpeciesRecord& species : CreatureCast::menagerie().species)
        for (const CreatureScene scene : allCreatureScenes) {
            const MascotDisplayList list = CreatureScenes::paint(species, scene, 12.34, {.size = 38});
            const std::size_t runs = scene == CreatureScene::working   ? species.workingArt.size()
                                     : scene == CreatureScene::waiting ? species.waitingArt.size()
                                                                       : species.idleArt.size();
            // Runs, two eyes and a shadow at least; every shape of finite size.
            EXPECT_GE(list.shapes.size(), runs + 3) << species.id;
            for (const MascotShape& shape : list.shapes)
                EXPECT_TRUE(std::isfinite(shape.rect.x) && std::isfinite(shape.rect.y) &&
                            std::isfinite(shape.rect.width) && std::isfinite(shape.rect.height))
                    << species.id;
            EXPECT_EQ(
                CreatureScenes::paint(species, scene, std::numeric_limits<double>::infinity(), {.size = 38}),
                CreatureScenes::paint(species, scene, 0, {.size = 38}))
                << species.id;
        }
}

} // namespace
} // namespace vidav
