// The panel window's size, frame, refresh, screen choice and full-screen test, over plain screen values.
#include "Vidav/Panel/MenuBarIconAvoidance.h"
#include "Vidav/Panel/PanelGeometry.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <memory>

namespace vidav {
namespace {

PanelScreen screen(std::string name, PanelRect geometry, double band = 0) {
    PanelRect available = geometry;
    available.y += band;
    available.height -= band;
    return {std::move(name), geometry, available, 1};
}

const PanelScreen laptop = screen("eDP-1", {0, 0, 1512, 982}, 24);
const PanelScreen external = screen("DP-1", {1512, 100, 1920, 1080});

TEST(PanelGeometryTests, SizeHasRoomForTheRowsTheUserAllows) {
    struct Case {
        long long maxVisibleSessions;
        double chrome;
        double height;
    };
    const Case cases[] = {
        {0, 200, 352},    // fewer than two rows count as two
        {1, 200, 352},    //
        {2, 200, 352},    //
        {-4, 200, 352},   //
        {5, 37.5, 417.5}, // 380 + chrome
        {3, 37.5, 300},   // never lower than 300
        {8, 0, 608},      //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxVisibleSessions);
        EXPECT_EQ(PanelGeometry::panelSize(laptop, c.maxVisibleSessions, c.chrome).height, c.height);
    }
    EXPECT_EQ(PanelGeometry::panelSize(laptop, 5, 0).width, 620);
    EXPECT_EQ(PanelGeometry::panelSize(screen("narrow", {0, 0, 600, 800}), 5, 0).width, 560);
}

/// A span source that answers the same spans and counts how often it was asked.
struct RecordingSpans {
    std::vector<XSpan> spans;
    int asked = 0;
    PanelGeometry::SpanSource source() {
        return [this](const PanelScreen&) {
            ++asked;
            return spans;
        };
    }
};

TEST(PanelGeometryTests, FrameHangsFromTheScreenTopCentredOrAtTheAllowedOffset) {
    struct Case {
        const char* what;
        PanelScreen screen;
        PanelPlacement placement;
        std::vector<XSpan> spans;
        double x;
        bool spansAsked;
    };
    const PanelPlacement centred{};
    const Case cases[] = {
        {"centred", laptop, centred, {}, 446, true},
        {"centred on a screen away from the origin", external, centred, {}, 2162, true},
        {"offset ignored without the drag", laptop, {false, 120, true}, {}, 446, true},
        {"offset with the drag", laptop, {true, 120, true}, {}, 566, false},
        {"offset clamped at the left edge", laptop, {true, -1000, true}, {}, 0, false},
        {"offset clamped at the right edge", laptop, {true, 1000, true}, {}, 892, false},
        {"offset clamped on a screen away from the origin", external, {true, -5000, true}, {}, 1512, false},
        {"an offset turns avoidance off", laptop, {true, 120, true}, {{700, 800}}, 566, false},
        {"avoidance off", laptop, {false, 0, false}, {{700, 800}}, 446, false},
        {"spans clear of the panel", laptop, centred, {{0, 100}, {1200, 1300}}, 446, true},
        {"a touching span is an obstacle", laptop, centred, {{1066, 1100}}, 438, true},
        {"the nearest free candidate", laptop, centred, {{700, 800}}, 808, true},
        {"equal distances: the left candidate", laptop, centred, {{700, 812}}, 72, true},
        {"no free candidate on the screen: stay", laptop, centred, {{300, 1200}}, 446, true},
        {"free candidates beyond a quarter of the width: stay",
         screen("wide", {0, 0, 3000, 1000}),
         centred,
         {{1000, 2000}},
         1190,
         true},
        {"a free candidate within a quarter of the width",
         screen("wide", {0, 0, 3000, 1000}),
         centred,
         {{1000, 1900}},
         1908,
         true},
        {"icons less than 8 apart are one obstacle", laptop, centred, {{727, 800}, {700, 720}}, 808, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSpans spans{c.spans};
        const PanelRect frame = PanelGeometry::panelFrame(c.screen, {620, 400}, c.placement, spans.source());
        EXPECT_EQ(frame, (PanelRect{c.x, c.screen.geometry.top(), 620, 400}));
        EXPECT_EQ(spans.asked > 0, c.spansAsked);
    }
}

TEST(PanelGeometryTests, EqualDistancesGoToTheEarlierSpan) {
    // x = 690 on a 2000-pixel screen: 900 − 8 − 620 = 272 and 1100 + 8 = 1108 both lie 418 away.
    RecordingSpans spans{{{1000, 1100}, {900, 920}}};
    const PanelScreen wide = screen("wide", {0, 0, 2000, 1200});
    EXPECT_EQ(PanelGeometry::panelFrame(wide, {620, 400}, {}, spans.source()).x, 272);
}

TEST(PanelGeometryTests, MergeJoinsSpansLessThanTheGapApart) {
    struct Case {
        std::vector<XSpan> spans;
        std::vector<XSpan> merged;
    };
    const Case cases[] = {
        {{}, {}},
        {{{0, 20}, {27, 40}}, {{0, 40}}},
        {{{0, 20}, {28, 40}}, {{0, 40}}},
        {{{0, 20}, {29, 40}}, {{0, 20}, {29, 40}}},
        {{{29, 40}, {0, 20}}, {{0, 20}, {29, 40}}},
        {{{0, 40}, {5, 10}}, {{0, 40}}},
        {{{50, 60}, {0, 20}, {10, 30}}, {{0, 30}, {50, 60}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuBarIconAvoidance::mergeRanges(c.spans), c.merged);
}

TEST(PanelGeometryTests, TheSpanSourceAnswersNoneOnX11) {
    EXPECT_TRUE(MenuBarIconAvoidance::occupiedMenuBarRanges(laptop).empty());
}

TEST(PanelGeometryTests, DisplayChoiceNamesAPositionInTheScreenList) {
    const std::vector<PanelScreen> screens{laptop, external};
    struct Case {
        const char* choice;
        std::size_t preferred;
        std::size_t chosen;
    };
    const Case cases[] = {
        {"screen_1", 0, 1},  {"screen_0", 1, 0}, {"screen_+0", 1, 0}, {"screen_2", 0, 0},
        {"screen_", 1, 1},   {"screen_x", 0, 0}, {"screen_-1", 0, 0}, {"screen_1x", 0, 0},
        {"screen_ 1", 0, 0}, {"auto", 1, 1},     {"", 0, 0},          {"screen_99999999999999999999", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice);
        EXPECT_EQ(PanelGeometry::chosenScreen(screens, c.choice, c.preferred), c.chosen);
    }
    EXPECT_EQ(PanelGeometry::chosenScreen({}, "screen_0", 0), std::nullopt);
}

TEST(PanelGeometryTests, RefreshMovesThePanelOnlyWhenItsFrameChanged) {
    const std::vector<PanelScreen> screens{laptop, external};
    const auto frameFor = [](const PanelScreen& on) {
        return PanelGeometry::panelFrame(on, {620, 400}, {}, {});
    };
    const PanelRect onLaptop = frameFor(laptop);
    const PanelRect onExternal = frameFor(external);
    const PanelRect elsewhere{10, 10, 620, 400};
    struct Case {
        const char* what;
        PanelFrameState state;
        const char* displayChoice;
        std::optional<PanelRect> set;
    };
    const Case cases[] = {
        {"no panel", {std::nullopt, false, false, "eDP-1"}, "auto", std::nullopt},
        {"during a screen hop", {elsewhere, true, false, "eDP-1"}, "auto", std::nullopt},
        {"during a drag", {elsewhere, false, true, "eDP-1"}, "auto", std::nullopt},
        {"frame unchanged", {onLaptop, false, false, "eDP-1"}, "auto", std::nullopt},
        {"frame changed", {elsewhere, false, false, "eDP-1"}, "auto", onLaptop},
        {"stays on its screen whatever the choice",
         {elsewhere, false, false, "DP-1"},
         "screen_0",
         onExternal},
        {"its screen gone: the choice", {elsewhere, false, false, "HDMI-1"}, "screen_1", onExternal},
        {"no screen recorded: the choice", {elsewhere, false, false, std::nullopt}, "auto", onLaptop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PanelGeometry::refreshFrameIfChanged(c.state, screens, c.displayChoice, 0, frameFor),
                  c.set);
    }
    EXPECT_EQ(
        PanelGeometry::refreshFrameIfChanged({elsewhere, false, false, "eDP-1"}, {}, "auto", 0, frameFor),
        std::nullopt);
}

TEST(PanelGeometryTests, FullScreenIsALargeNormalWindowOfTheFrontmostOtherProcess) {
    constexpr long long own = 100;
    constexpr long long other = 200;
    const WindowListEntry covering{other, 0, 1512, 982};
    struct Case {
        const char* what;
        std::optional<long long> frontmost;
        std::optional<std::vector<WindowListEntry>> windows;
        bool fullScreen;
    };
    const Case cases[] = {
        {"a window the screen's size", other, {{covering}}, true},
        {"larger, on another screen", other, {{{other, 0, 1920, 1080}}}, true},
        {"no frontmost application", std::nullopt, {{covering}}, false},
        {"this process frontmost", own, {{{own, 0, 1512, 982}}}, false},
        {"no window list", other, std::nullopt, false},
        {"an empty window list", other, std::vector<WindowListEntry>{}, false},
        {"another process's window", other, {{{300, 0, 1512, 982}}}, false},
        {"a window above the normal layer", other, {{{other, 25, 1512, 982}}}, false},
        {"narrower than the screen", other, {{{other, 0, 1511, 982}}}, false},
        {"shorter than the screen", other, {{{other, 0, 1512, 981}}}, false},
        {"entries lacking a value are skipped",
         other,
         {{{other, std::nullopt, 1512, 982},
           {other, 0, std::nullopt, 982},
           {std::nullopt, 0, 1512, 982},
           covering}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PanelGeometry::isActiveSpaceFullscreen(c.frontmost, own, laptop, c.windows), c.fullScreen);
    }
}

TEST(PanelGeometryTests, PlacementReadsTheStoredSettingsOrTheirDefaults) {
    auto store = std::make_shared<InMemorySettingsBackend>();
    SettingsStore::setDefaultsOverride(store);
    SettingsManager::registerDefaults(*store);
    const PanelPlacement defaults = PanelPlacement::fromSettings();
    EXPECT_FALSE(defaults.allowHorizontalDrag);
    EXPECT_EQ(defaults.panelHorizontalOffset, 0);
    EXPECT_TRUE(defaults.avoidMenuBarIcons);

    store->setValue("allowHorizontalDrag", true);
    store->setValue("panelHorizontalOffset", -42.5);
    store->setValue("avoidMenuBarIcons", false);
    const PanelPlacement stored = PanelPlacement::fromSettings();
    SettingsStore::setDefaultsOverride(nullptr);
    EXPECT_TRUE(stored.allowHorizontalDrag);
    EXPECT_EQ(stored.panelHorizontalOffset, -42.5);
    EXPECT_FALSE(stored.avoidMenuBarIcons);
}

} // namespace
} // namespace vidav
