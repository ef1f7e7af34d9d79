// How far each built-in species may move in each scene, and the scene frames built on it.
#include "Vidav/Creatures/AbyssSpecies.h"
#include "Vidav/Creatures/ApparatusSpecies.h"
#include "Vidav/Creatures/AviarySpecies.h"
#include "Vidav/Creatures/CelestialSpecies.h"
#include "Vidav/Creatures/CreatureMotionEnvelope.h"
#include "Vidav/Creatures/DeskSpecies.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace vidav {
namespace {

using namespace CreatureMotionEnvelope;

const SpeciesRecord& species(const std::string& id) {
    for (const auto* collection : {&AbyssSpecies::all(), &ApparatusSpecies::all(), &AviarySpecies::all(),
                                   &CelestialSpecies::all(), &DeskSpecies::all()})
        for (const SpeciesRecord& each : *collection)
            if (each.id == id)
                return each;
    ADD_FAILURE() << "no species " << id;
    static const SpeciesRecord none;
    return none;
}

void expectLimits(const CreatureMotionLimits& actual, const CreatureMotionLimits& expected,
                  const char* what) {
    EXPECT_NEAR(actual.lift, expected.lift, 5e-4) << what;
    EXPECT_NEAR(actual.drop, expected.drop, 5e-4) << what;
    EXPECT_NEAR(actual.lateral, expected.lateral, 5e-4) << what;
    EXPECT_NEAR(actual.grow, expected.grow, 5e-4) << what;
}

TEST(CreatureMotionEnvelope, RestViewportsFollowTheIdleBox) {
    const SpeciesRecord& lure = species("lure");
    EXPECT_EQ(artBounds(lure.idleArt).united(faceBounds(lure.idleFace, 0)), (CreatureBounds{1, 14, 7, 16}));
    EXPECT_EQ(restViewport(lure), (CreatureViewport{15, 12, 4}));
    for (const char* wide : {"ansa", "halleywisp"})
        EXPECT_EQ(restViewport(species(wide)), (CreatureViewport{16, 14, 3})) << wide;
    // Nothing drawn at all rests small and has all the room it wants.
    SpeciesRecord blank;
    blank.id = "blank-test-creature";
    EXPECT_EQ(restViewport(blank), smallViewport);
    for (CreatureScene scene : allCreatureScenes)
        EXPECT_EQ(limits(scene, blank), (CreatureMotionLimits{1, 1, 1, 1}));
}

TEST(CreatureMotionEnvelope, LimitsOfTheWorkedSpecies) {
    const SpeciesRecord& lure = species("lure");
    expectLimits(limits(CreatureScene::sleep, lure), {1, 1, 1, 1}, "lure asleep");
    expectLimits(limits(CreatureScene::atEase, lure), {1, 1, 1, 1}, "lure at ease");
    expectLimits(limits(CreatureScene::working, lure), {1, 1, 1, 1}, "lure working");
    // Its waiting box starts 6 units below the visible band: 6 of the highest hop's 8 fit.
    EXPECT_EQ(limits(CreatureScene::waiting, lure), (CreatureMotionLimits{0.75, 1, 1, 1}));
    // Scaled by 0.9 about its feet at 17, the box ends at 17 and the band at 17.5: 0.5 of the 0.78 drop.
    expectLimits(limits(CreatureScene::sleep, species("helion-coronatus")), {1, 0.641, 1, 1},
                 "helion asleep");
    for (const char* edge : {"ansa", "accretia-dopplerii", "halleywisp", "trutina-libralis", "whorl"})
        EXPECT_EQ(limits(CreatureScene::waiting, species(edge)).lateral, 0) << edge;
    EXPECT_EQ(limits(CreatureScene::working, species("frothneck")).lift, 0);
}

TEST(CreatureMotionEnvelope, EveryBuiltInLimitIsAShare) {
    for (const auto* collection : {&AbyssSpecies::all(), &ApparatusSpecies::all(), &AviarySpecies::all(),
                                   &CelestialSpecies::all(), &DeskSpecies::all()})
        for (const SpeciesRecord& each : *collection)
            for (CreatureScene scene : allCreatureScenes) {
                const CreatureMotionLimits l = limits(scene, each);
                for (double share : {l.lift, l.drop, l.lateral, l.grow}) {
                    EXPECT_GE(share, 0) << each.id;
                    EXPECT_LE(share, 1) << each.id;
                }
            }
}

TEST(CreatureMotionEnvelope, LimitsAreMeasuredOncePerRecord) {
    SpeciesRecord changed = species("whorl");
    changed.id = "whorl-memo-test";
    const std::uint64_t before = limitsMeasured();
    const CreatureMotionLimits first = limits(CreatureScene::waiting, changed);
    EXPECT_EQ(limits(CreatureScene::waiting, changed), first);
    EXPECT_EQ(limitsMeasured(), before + 1);
    // Another scene is another entry; a changed record of the same id is measured again and replaces it.
    limits(CreatureScene::sleep, changed);
    EXPECT_EQ(limitsMeasured(), before + 2);
    changed.waitingArt = species("lure").waitingArt;
    changed.waitingFace = species("lure").waitingFace;
    const CreatureMotionLimits moved = limits(CreatureScene::waiting, changed);
    EXPECT_EQ(limitsMeasured(), before + 3);
    EXPECT_GT(moved.lateral, first.lateral);
    EXPECT_EQ(limits(CreatureScene::waiting, changed), moved);
    EXPECT_EQ(limitsMeasured(), before + 3);
    // The rest viewport follows a changed record too.
    SpeciesRecord narrowed = species("ansa");
    narrowed.id = "ansa-memo-test";
    EXPECT_EQ(restViewport(narrowed), largeViewport);
    narrowed.idleArt = species("lure").idleArt;
    narrowed.idleFace = species("lure").idleFace;
    EXPECT_EQ(restViewport(narrowed), smallViewport);
}

TEST(CreatureMotionEnvelope, BoundsOfRunsAndEyes) {
    EXPECT_TRUE(artBounds({}).isEmpty());
    const std::array<CreatureRun, 2> runs{{{3, 2, 4, CreatureTone::body}, {5, 1, 2, CreatureTone::shade}}};
    EXPECT_EQ(artBounds(runs), (CreatureBounds{1, 6, 5, 8}));
    // A rectangle given with a negative width counts as the same cells; eye growth widens the box by half.
    const CreatureFace face{{6, 4, -2, 2}, {9, 4, 1, 2}};
    EXPECT_EQ(faceBounds(face, 0), (CreatureBounds{4, 10, 6, 8}));
    EXPECT_EQ(faceBounds(face, 0.3), (CreatureBounds{4, 10, 5.7, 8.3}));
    EXPECT_EQ(CreatureBounds::empty().united(CreatureBounds::empty()), CreatureBounds::empty());
}

TEST(CreatureMotionEnvelope, SleepFrameSqueezesTheEyesFromThreePointFiveToThreePointSeven) {
    const SpeciesRecord& lure = species("lure");
    EXPECT_EQ(sleepFrame(lure, 3.6).blinkPhase, 0.15);
    EXPECT_EQ(sleepFrame(lure, 7.6).blinkPhase, 0.15);
    EXPECT_EQ(sleepFrame(lure, 3.5).blinkPhase, 0.5);
    EXPECT_EQ(sleepFrame(lure, 3.7).blinkPhase, 0.5);
    const CreatureSceneFrame frame = sleepFrame(lure, 1.3);
    EXPECT_EQ(frame.squashX, 0.9);
    EXPECT_EQ(frame.squashY, 0.9);
    const double omega = 2 * std::numbers::pi * 1.3;
    EXPECT_NEAR(frame.dy,
                std::sin(omega / lure.rhythm.idlePeriod1) * 0.51 +
                    std::sin(omega / lure.rhythm.idlePeriod2) * 0.27,
                1e-12);
}

TEST(CreatureMotionEnvelope, WaitingFrameCrouchesThenHops) {
    const SpeciesRecord& lure = species("lure");
    const CreatureMotionLimits room = limits(CreatureScene::waiting, lure);
    const CreatureSceneFrame crouch = waitingFrame(lure, 0.35);
    EXPECT_EQ(crouch.eyeScale, 1.3);
    EXPECT_NEAR(crouch.dy, -room.lift, 1e-9);
    EXPECT_EQ(crouch.blinkPhase, 1);
    const CreatureSceneFrame settling = waitingFrame(lure, 2.1);
    EXPECT_EQ(settling.shakeX, 0);
    EXPECT_NEAR(settling.dy, 0.3 * (0.62 - 0.6) / 0.07 * room.drop, 1e-9);
    // The deepest squat widens and flattens the body; the top of the highest hop is lift × 8 up.
    const CreatureSceneFrame squat = waitingFrame(lure, 0.15 * 3.5);
    EXPECT_NEAR(squat.dy, 1.5, 1e-9);
    EXPECT_NEAR(squat.squashX, 1 + room.lateral * 0.03 * 1.5, 1e-9);
    EXPECT_NEAR(squat.squashY, 1 - 0.02 * 1.5, 1e-9);
    EXPECT_NEAR(waitingFrame(lure, 0.19 * 3.5).dy, -8 * room.lift, 1e-9);
    EXPECT_EQ(waitingFrame(lure, 3.0), CreatureSceneFrame{});
    // An edge species that may not move sideways does not shake.
    EXPECT_EQ(waitingFrame(species("ansa"), 0.3 * 3.5).shakeX, 0);
}

TEST(CreatureMotionEnvelope, AtEaseFrameBreathesGlancesAndNeverShutsTheEyes) {
    const SpeciesRecord& lure = species("lure");
    bool glanced = false;
    for (double t = 0; t < 300; t += 0.05) {
        const CreatureSceneFrame frame = atEaseFrame(lure, t, 0);
        EXPECT_GE(frame.blinkPhase, 0.12);
        EXPECT_LE(std::abs(frame.faceDX), 0.7 + 1e-12);
        EXPECT_GE(frame.squashY, 1);
        EXPECT_LE(frame.squashY, 1.02 + 1e-12);
        EXPECT_EQ(frame.dy, 0);
        glanced = glanced || frame.faceDX != 0;
    }
    EXPECT_TRUE(glanced);
    // Another seed moves the glances.
    int differ = 0;
    for (double t = 0; t < 300; t += 0.05)
        differ += atEaseFrame(lure, t, 0).faceDX != atEaseFrame(lure, t, 99).faceDX;
    EXPECT_GT(differ, 0);
}

} // namespace
} // namespace vidav
