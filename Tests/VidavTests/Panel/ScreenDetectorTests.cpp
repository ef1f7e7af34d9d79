// The automatic screen choice, the front window's bounds, the top band, the notch width and screen
// signatures.
#include "Vidav/Panel/ScreenDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vidav {
namespace {

// Two screens side by side, the left one primary.
const PanelRect left{0, 0, 1000, 800};
const PanelRect right{1000, 0, 1000, 800};

TEST(ScreenDetectorTests, AutomaticChoiceFollowsTheWindowThenTheNotchThenTheMainScreen) {
    const std::vector<ScreenCandidate> sideBySide{{left, false, true}, {right, false, false}};
    struct Case {
        const char* what;
        std::vector<ScreenCandidate> candidates;
        std::optional<PanelRect> window;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"no candidates", {}, PanelRect{0, 0, 10, 10}, std::nullopt},
        {"no candidates, no window", {}, std::nullopt, std::nullopt},
        {"one screen without a window", {{left, false, false}}, std::nullopt, 0},
        {"one screen, window elsewhere", {{left, false, false}}, PanelRect{5000, 5000, 10, 10}, 0},
        // 400 × 1000 px on the tall screen, 600 × 200 on the short one, centre (1100, 500) on the short one.
        {"centre decides over overlap",
         {{{0, 0, 1000, 1000}, false, true}, {{1000, 400, 1000, 200}, false, false}},
         PanelRect{600, 0, 1000, 1000},
         1},
        {"centre on the first", sideBySide, PanelRect{100, 100, 400, 400}, 0},
        // Centre at (1000, 1000), below both screens; 100 × 100 px on each.
        {"equal overlaps keep the earlier", sideBySide, PanelRect{900, 700, 200, 600}, 0},
        {"larger overlap wins", sideBySide, PanelRect{900, 700, 300, 600}, 1},
        {"no overlap, no notch: main",
         {{left, false, false}, {right, false, true}},
         PanelRect{0, 5000, 10, 10},
         1},
        {"no window: notched listed second wins over main",
         {{left, false, true}, {right, true, false}},
         std::nullopt,
         1},
        {"no window: main", {{left, false, false}, {right, false, true}}, std::nullopt, 1},
        {"no window, no notch, no main: first",
         {{left, false, false}, {right, false, false}},
         std::nullopt,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenDetector::autoPreferredIndex(c.candidates, c.window), c.expected);
    }
}

WindowListEntry window(long long pid, double x, double width = 100, long long layer = 0) {
    return {pid, layer, width, 100, x, 0};
}

TEST(ScreenDetectorTests, FrontWindowIsTheFrontmostProcesssElseAnothersNeverOurs) {
    constexpr long long own = 10;
    const std::vector<WindowListEntry> list{
        window(own, 1),        // ours, frontmost in the stack
        window(30, 2, 100, 1), // not a normal window
        window(30, 3, 0),      // empty
        {std::nullopt, 0, 100, 100, 4, 0},
        window(20, 5),
        window(30, 6),
    };
    struct Case {
        const char* what;
        std::optional<long long> frontmost;
        std::optional<std::vector<WindowListEntry>> list;
        std::optional<double> expectedX;
    };
    const Case cases[] = {
        {"frontmost's own front window", 30, list, 6},
        {"we are frontmost: another's front window", own, list, 5},
        {"we are frontmost and alone", own, std::vector<WindowListEntry>{window(own, 1)}, std::nullopt},
        {"frontmost has no normal window: anyone's", 40, list, 5},
        {"no frontmost application", std::nullopt, list, std::nullopt},
        {"no window list", 30, std::nullopt, std::nullopt},
        {"no usable window", 30, std::vector<WindowListEntry>{window(30, 1, 100, 3)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto bounds = ScreenDetector::frontmostApplicationWindowBounds(c.frontmost, own, c.list);
        ASSERT_EQ(bounds.has_value(), c.expectedX.has_value());
        if (bounds) {
            EXPECT_EQ(bounds->x, *c.expectedX);
        }
    }
}

TEST(ScreenDetectorTests, TopBarHeightByMode) {
    const ScreenNotch none;
    const ScreenNotch notched{32, 600, 600};
    struct Case {
        const char* what;
        NotchHeightMode mode;
        std::optional<double> custom;
        ScreenNotch notch;
        double band;
        std::optional<double> mainBand;
        double expected;
    };
    const Case cases[] = {
        {"custom above the range", NotchHeightMode::custom, 80, none, 24, 24, 60},
        {"custom below the range", NotchHeightMode::custom, 10, none, 24, 24, 15},
        {"custom zero", NotchHeightMode::custom, 0, none, 24, 24, 37},
        {"custom negative", NotchHeightMode::custom, -3, none, 24, 24, 37},
        {"custom absent", NotchHeightMode::custom, std::nullopt, none, 24, 24, 37},
        {"custom in range ignores the screen", NotchHeightMode::custom, 42.5, notched, 24, 24, 42.5},
        {"notch inset", NotchHeightMode::matchNotch, 0, notched, 24, 24, 32},
        {"no notch: the band", NotchHeightMode::matchNotch, 0, none, 24, 30, 24},
        {"menu bar ignores the notch", NotchHeightMode::matchMenuBar, 0, notched, 24, 30, 24},
        {"band of exactly 5 falls through to main", NotchHeightMode::matchMenuBar, 0, none, 5, 28, 28},
        {"band of exactly 5, main's too", NotchHeightMode::matchNotch, 0, none, 5, 5, 25},
        {"no band anywhere", NotchHeightMode::matchNotch, 0, none, 0, 0, 25},
        {"no band, no main", NotchHeightMode::matchMenuBar, 0, none, 0, std::nullopt, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenDetector::topBarHeight(c.mode, c.custom, c.notch, c.band, c.mainBand), c.expected);
    }
}

TEST(ScreenDetectorTests, NotchWidthIsTheHousingElseFourteenPercentClamped) {
    EXPECT_DOUBLE_EQ(ScreenDetector::notchWidth(1512), 211.68);
    EXPECT_EQ(ScreenDetector::notchWidth(1024), 160);
    EXPECT_EQ(ScreenDetector::notchWidth(3008), 240);
    EXPECT_EQ(ScreenDetector::notchWidth(1512, {32, 650, 660}), 202);
    EXPECT_EQ(ScreenDetector::notchWidth(1512, {32, 0, 660}), 852);
}

TEST(ScreenDetectorTests, SignatureGrowsToWholePixelsAndFindsTheScreenAgain) {
    EXPECT_EQ(ScreenDetector::signature({0, 0, 800, 600}), "0:0:800:600");
    EXPECT_EQ(ScreenDetector::signature({-100, 0.5, 200, 99.5}), "-100:0:200:100");
    EXPECT_EQ(ScreenDetector::signature({-0.5, -0.5, 1, 1}), "-1:-1:2:2");

    const std::vector<PanelScreen> screens{
        {"A", left, left, 1}, {"B", right, right, 2}, {"C", right, right, 1}};
    EXPECT_EQ(ScreenDetector::screenMatching("1000:0:1000:800", screens), 1u);
    EXPECT_EQ(ScreenDetector::screenMatching("0:0:1000:800", screens), 0u);
    EXPECT_EQ(ScreenDetector::screenMatching("1:2:3:4", screens), std::nullopt);
    EXPECT_EQ(ScreenDetector::screenMatching("0:0:1000:800", {}), std::nullopt);
}

TEST(ScreenDetectorTests, PhysicalWindowPixelsMapToEachScreensLogicalPixels) {
    // A 2× screen of 1000 × 800 logical pixels at the origin (2000 × 1600 physical), and a 1× screen beside
    // it at x 2000, where Qt keeps its native origin.
    const std::vector<PanelScreen> screens{{"HiDPI", {0, 0, 1000, 800}, {0, 0, 1000, 800}, 2},
                                           {"Plain", {2000, 0, 1000, 800}, {2000, 0, 1000, 800}, 1}};
    struct Case {
        const char* what;
        PanelRect physical;
        PanelRect logical;
    };
    const Case cases[] = {
        {"on the 2x screen", {200, 100, 400, 300}, {100, 50, 200, 150}},
        {"on the 1x screen", {2100, 10, 300, 200}, {2100, 10, 300, 200}},
        {"centre decides", {1900, 0, 400, 100}, {2100 - 200, 0, 400, 100}},
        {"off every screen", {5000, 5000, 10, 10}, {5000, 5000, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScreenDetector::logicalFromPhysical(c.physical, screens), c.logical);
    }

    const auto mapped = ScreenDetector::logicalWindowList(
        {{1, 0, 400, 300, 200, 100}, {2, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        screens);
    EXPECT_EQ(mapped[0].width, 200);
    EXPECT_EQ(mapped[0].x, 100);
    EXPECT_EQ(mapped[1].width, std::nullopt);
}

} // namespace
} // namespace vidav
