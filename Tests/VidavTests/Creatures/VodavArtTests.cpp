// The Vodav character's text frames, their parse, and the pose of each scene over time.
#include "Vidav/Creatures/MascotMotion.h"
#include "Vidav/Creatures/VodavArt.h"
#include "Vidav/Creatures/VodavMotion.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

using VodavRun = VodavArt::Run;
using VodavArt::Tone;

TEST(VodavArt, ARowMergesItsEyesIntoTheBodyAndRecordsThem) {
    std::array<std::string_view, 16> rows;
    rows.fill("................");
    rows[9] = "....13311332....";
    const VodavArt::Frame frame = VodavArt::parse(rows);
    EXPECT_EQ(frame.runs, (std::vector<VodavRun>{{9, 4, 7, Tone::body}, {9, 11, 1, Tone::shade}}));
    EXPECT_EQ(frame.eyes, (std::vector<CreatureRect>{{5, 9, 2, 1}, {9, 9, 2, 1}}));
    EXPECT_EQ(frame.bounds, (CreatureRect{4, 9, 8, 1}));
}

TEST(VodavArt, EmptyAndKeyboardOnlyFramesPaintNothing) {
    EXPECT_EQ(VodavArt::parse({}), VodavArt::Frame{});
    const std::array<std::string_view, 3> keyboard{"................", "6666666666666666",
                                                   "..6..x.........."};
    EXPECT_EQ(VodavArt::parse(keyboard), VodavArt::Frame{});
}

TEST(VodavArt, TonesRunsAndEyeComponents) {
    // Adjacent tones split runs; a gap closes one; eye cells join into one rectangle by 4-connectivity, and
    // diagonal neighbours stay apart. The rectangles come sorted by x whatever the visiting order.
    const std::array<std::string_view, 4> rows{"3.33.78", "3..3.88", ".3.....", "2217..3"};
    const VodavArt::Frame frame = VodavArt::parse(rows);
    EXPECT_EQ(frame.runs, (std::vector<VodavRun>{{0, 0, 1, Tone::body},
                                                 {0, 2, 2, Tone::body},
                                                 {0, 5, 1, Tone::patch},
                                                 {0, 6, 1, Tone::detail},
                                                 {1, 0, 1, Tone::body},
                                                 {1, 3, 1, Tone::body},
                                                 {1, 5, 2, Tone::detail},
                                                 {2, 1, 1, Tone::body},
                                                 {3, 0, 2, Tone::shade},
                                                 {3, 2, 1, Tone::body},
                                                 {3, 3, 1, Tone::patch},
                                                 {3, 6, 1, Tone::body}}));
    EXPECT_EQ(frame.eyes,
              (std::vector<CreatureRect>{{0, 0, 1, 2}, {1, 2, 1, 1}, {2, 0, 2, 2}, {6, 3, 1, 1}}));
    EXPECT_EQ(frame.bounds, (CreatureRect{0, 0, 7, 4}));
}

TEST(VodavArt, TheShippedFramesHaveTheirBoundsAndTwoEyes) {
    struct Case {
        RodarScene scene;
        const char* key;
        CreatureRect bounds;
        CreatureRect leftEye;
        CreatureRect rightEye;
    };
    const std::vector<Case> cases{
        {RodarScene::sleep, "a", {2, 3, 12, 11}, {5, 9, 2, 1}, {9, 9, 2, 1}},
        {RodarScene::atEase, "a", {2, 2, 12, 12}, {6, 8, 1, 2}, {9, 8, 1, 2}},
        {RodarScene::work, "a", {3, 1, 10, 12}, {6, 7, 1, 2}, {9, 7, 1, 2}},
        {RodarScene::work, "b", {3, 1, 10, 12}, {6, 7, 1, 2}, {9, 7, 1, 2}},
        {RodarScene::work, "c", {3, 1, 10, 12}, {6, 7, 1, 2}, {9, 7, 1, 2}},
        {RodarScene::work, "d", {3, 1, 10, 12}, {6, 7, 1, 2}, {9, 7, 1, 2}},
        {RodarScene::alert, "a", {3, 5, 9, 9}, {5, 9, 1, 2}, {9, 9, 1, 2}},
        {RodarScene::alert, "b", {4, 0, 8, 14}, {6, 6, 1, 2}, {9, 6, 1, 2}},
        {RodarScene::alert, "c", {3, 0, 9, 14}, {6, 6, 1, 2}, {9, 6, 1, 2}},
    };
    for (const Case& c : cases) {
        const VodavArt::Frame& frame = VodavArt::frame(c.scene, c.key);
        EXPECT_EQ(frame.bounds, c.bounds) << c.key;
        EXPECT_EQ(frame.eyes, (std::vector<CreatureRect>{c.leftEye, c.rightEye})) << c.key;
        EXPECT_EQ(VodavArt::grid(c.scene, c.key).size(), 16u);
        for (std::string_view row : VodavArt::grid(c.scene, c.key))
            EXPECT_EQ(row.size(), 16u);
    }
    // An unknown key is the scene's frame "a", the same object each time: parsed once.
    EXPECT_EQ(&VodavArt::frame(RodarScene::work, "x"), &VodavArt::frame(RodarScene::work, "a"));
    EXPECT_EQ(&VodavArt::frame(RodarScene::alert, "b"), &VodavArt::frame(RodarScene::alert, "b"));
}

TEST(VodavMotion, AlertFramesMarkAndJolts) {
    struct Case {
        double t;
        const char* frame;
    };
    for (const Case& c : std::vector<Case>{{0.05, "a"},
                                           {0.12, "b"},
                                           {0.59, "b"},
                                           {0.61, "c"},
                                           {0.9, "b"},
                                           {1.1, "c"},
                                           {2.0, "b"},
                                           {2.95, "a"},
                                           {3.3 + 0.05, "a"},
                                           {3.3 + 0.7, "c"}})
        EXPECT_EQ(VodavMotion::state(RodarScene::alert, c.t, 0).frame, c.frame) << c.t;
    const auto at = [](double p) { return VodavMotion::state(RodarScene::alert, p * 3.3, 0); };
    EXPECT_EQ(at(0.05).eyeScale, 1.25);
    EXPECT_EQ(at(0.036).eyeScale, 1);
    EXPECT_EQ(at(0.13).eyeScale, 1);
    EXPECT_FALSE(at(0).faceAlert);
    EXPECT_TRUE(at(0.5).faceAlert);
    EXPECT_NEAR(at(0.037).dy, 0.6, 1e-9);
    EXPECT_NEAR(at(0.037).bangOrigin.y, 4.06, 1e-9);
    EXPECT_EQ(at(0.037).bangOrigin.x, 13);
    EXPECT_NEAR(at(0.03).bangScale, 1.22, 1e-9);
    for (double p : {0.86, 0.9, 0.99})
        EXPECT_LE(at(p).bangOpacity, 0.01) << p;
    EXPECT_EQ(at(0.5).blink, 1);
}

TEST(VodavMotion, SleepBreathesAboutNinetyThreePercent) {
    const auto sleep = [](double p) { return VodavMotion::state(RodarScene::sleep, p * 5.7, 0); };
    EXPECT_EQ(sleep(0.8).sy, 0.93);
    EXPECT_EQ(sleep(0.9).sy, 0.93);
    EXPECT_NEAR(sleep(0.35).sy, 0.93 * 1.045, 1e-9);
    EXPECT_EQ(sleep(0.5).sx, 0.93);
    EXPECT_EQ(sleep(0.5).blink, 1);
    EXPECT_EQ(sleep(0.5).frame, "a");
}

TEST(VodavMotion, WorkTypesOnStrokesAndLooksUpInItsPause) {
    bool sawB = false, sawC = false, sawD = false;
    for (double t = 0; t < 200; t += 0.017) {
        const VodavPoseState pose = VodavMotion::state(RodarScene::work, t, 123);
        EXPECT_EQ(pose, VodavMotion::state(RodarScene::work, t, 0)) << "the work scene takes no seed";
        EXPECT_GE(pose.blink, 0.1);
        const MascotMotion::TypingStroke stroke = MascotMotion::typingStroke(t, 0.17, 0xA12);
        if (pose.frame == "d") {
            sawD = true;
            continue;
        }
        if (!stroke.active || stroke.slot <= 0) {
            EXPECT_EQ(pose.frame, "a") << t;
        } else {
            EXPECT_EQ(pose.frame, stroke.slot % 2 == 1 ? "c" : "b") << t;
        }
        sawB = sawB || pose.frame == "b";
        sawC = sawC || pose.frame == "c";
    }
    EXPECT_TRUE(sawB && sawC && sawD);
}

TEST(VodavMotion, AtEaseGlancesOnlyInItsCyclesAndKeepsTheEyesOpen) {
    const std::uint64_t seed = 0x42;
    for (double t = 0; t < 300; t += 0.05) {
        const VodavPoseState pose = VodavMotion::state(RodarScene::atEase, t, seed);
        EXPECT_GE(pose.blink, 0.1);
        const std::int64_t n = MascotMotion::windowIndex(t / 7.5);
        if (MascotMotion::unitValue(n, seed ^ 0x973D) <= 0.3) {
            EXPECT_EQ(pose.faceDX, 0) << t;
        }
        EXPECT_LE(std::abs(pose.faceDX), 0.7);
        EXPECT_GE(pose.sy, 1);
        EXPECT_LE(pose.sy, 1.022 + 1e-12);
    }
}

TEST(VodavMotion, TheFloatingZ) {
    const VodavZ first = VodavMotion::z(0, 0, 20);
    EXPECT_EQ(first.opacity, 0.78);
    EXPECT_EQ(first.fontSize, 6);
    EXPECT_EQ(VodavMotion::z(0, 0, 100).fontSize, 16);
    // Before its start a later z sits at its start; past 72 % of its period it fades to nothing.
    EXPECT_EQ(VodavMotion::z(2, 0, 100), VodavMotion::z(2, 2.1, 100));
    EXPECT_NEAR(VodavMotion::z(0, 0.72 * 3.3 + 1e-9, 100).opacity, 0.78 * 0.7, 1e-6);
    EXPECT_NEAR(VodavMotion::z(0, 3.3 - 1e-9, 100).opacity, 0, 1e-6);
}

} // namespace
} // namespace vidav
