// What the panel composes, from a real AppState moved by hook payloads through the real status driver.
#include "Vidav/Panel/PanelComposition.h"

#include "PanelHookScenario.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using Band = PanelComposition::Band;
using Content = PanelComposition::Content;
using Middle = PanelComposition::Middle;

PanelViewFacts notchless() {
    return {.hasNotch = false, .notchHeight = 32, .notchW = 180};
}

PanelComposition compose(testing::PanelHookScenario& scenario, const PanelViewFacts& facts = notchless()) {
    return PanelCompositionRules::compose(scenario.state->panel(), scenario.state->panel(),
                                          scenario.state->panel(), scenario.settings, facts);
}

TEST(PanelCompositionTests, WithoutSessionsTheBandIsTheIdleBarOrEmptyAndNoPlateWhateverTheSurface) {
    for (const auto& surface : {ZidizeSurface::collapsed(), ZidizeSurface::sessionList(),
                                ZidizeSurface::approvalCard("gone"), ZidizeSurface::completionCard("gone")}) {
        SCOPED_TRACE(describe(surface));
        testing::PanelHookScenario scenario;
        scenario.state->setSurface(surface);
        auto composition = compose(scenario);
        EXPECT_EQ(composition.band, Band::idleBar);
        EXPECT_FALSE(composition.expanded);
        EXPECT_FALSE(composition.divider);
        EXPECT_EQ(composition.content, Content::none);
        EXPECT_EQ(composition.fill, PanelComposition::Fill::black);

        scenario.settings.setValue("hideWhenNoSession", true);
        composition = compose(scenario);
        EXPECT_EQ(composition.band, Band::emptyBand);
        EXPECT_FALSE(composition.glow);
    }
}

TEST(PanelCompositionTests, SessionsAtRestHideTheBandOnlyWithHideWhenNoSession) {
    testing::PanelHookScenario scenario;
    scenario.working("s1");
    EXPECT_EQ(compose(scenario).band, Band::compactRow);
    scenario.stop("s1");
    scenario.state->setSurface(ZidizeSurface::collapsed());
    ASSERT_EQ(scenario.state->activeSessionCount(), 0);
    EXPECT_EQ(compose(scenario).band, Band::compactRow);

    scenario.settings.setValue("hideWhenNoSession", true);
    const auto hidden = compose(scenario);
    EXPECT_FALSE(hidden.showBar);
    EXPECT_EQ(hidden.band, Band::emptyBand);
    scenario.state->setSurface(ZidizeSurface::sessionList());
    EXPECT_FALSE(compose(scenario).expanded) << "no plate under a hidden band";
}

// A "claude -p" run that ended is hidden from the list: with no other card drawn, the panel is as it was
// before any session came, the idle bar and its text, hovered or not.
TEST(PanelCompositionTests, OnlyHiddenCardsComposeLikeNoCardsAtAll) {
    // The application's own rule of which cards are hidden.
    testing::PanelHookScenario scenario(
        [](AppStateServices& services) { services.visibility = std::make_shared<SessionVisibility>(); });
    scenario.working("run");
    scenario.state->updateSessions(
        [](SessionMap& sessions) { sessions.at("run").entrypoint = std::string("sdk-cli"); });
    scenario.stop("run");
    ASSERT_EQ(scenario.state->cards().size(), 1u);
    for (const auto& surface : {ZidizeSurface::collapsed(), ZidizeSurface::sessionList()}) {
        SCOPED_TRACE(describe(surface));
        scenario.state->setSurface(surface);
        const auto composition = compose(scenario);
        EXPECT_FALSE(composition.showBar);
        EXPECT_EQ(composition.band, Band::idleBar);
        EXPECT_FALSE(composition.expanded);
        EXPECT_EQ(composition.content, Content::none);
    }
    scenario.settings.setValue("showHeadlessRuns", true);
    EXPECT_EQ(compose(scenario).band, Band::compactRow) << "shown runs are drawn";
    scenario.settings.setValue("showHeadlessRuns", false);
    scenario.working("other");
    EXPECT_EQ(compose(scenario).band, Band::compactRow) << "a drawn card beside it";
}

TEST(PanelCompositionTests, PromptSurfacesWithNothingToPresentShowTheDividerOverAnEmptyPlate) {
    testing::PanelHookScenario scenario;
    scenario.working("s1");
    for (const auto& surface : {ZidizeSurface::approvalCard("s1"), ZidizeSurface::questionCard("s1")}) {
        SCOPED_TRACE(describe(surface));
        scenario.state->setSurface(surface);
        const auto composition = compose(scenario);
        EXPECT_TRUE(composition.expanded);
        EXPECT_TRUE(composition.divider);
        EXPECT_EQ(composition.content, Content::none);
    }

    const auto held = scenario.permission("s1", "conn:1");
    scenario.state->setSurface(ZidizeSurface::approvalCard("s1"));
    const auto composition = compose(scenario);
    EXPECT_EQ(composition.content, Content::approvalCard);
    EXPECT_EQ(composition.contentSessionId, "s1");
}

TEST(PanelCompositionTests, CollapsedIsTheSmallOutlineOnBlackAndExpandedTheLargeOneOnTheGradient) {
    testing::PanelHookScenario scenario;
    scenario.working("s1");
    scenario.state->setSurface(ZidizeSurface::collapsed());
    struct Case {
        NotchHoverPhase phase;
        bool reduceMotion;
        bool lit;
        double scale;
        bool glow;
    };
    for (const Case& c : {Case{NotchHoverPhase::collapsed, false, false, 1.0, false},
                          Case{NotchHoverPhase::prehover, false, true, 1.004, true},
                          Case{NotchHoverPhase::prehover, true, false, 1.0, false},
                          Case{NotchHoverPhase::expanded, false, true, 1.0, true}}) {
        SCOPED_TRACE(static_cast<int>(c.phase) * 10 + c.reduceMotion);
        auto facts = notchless();
        facts.hoverPhase = c.phase;
        facts.reduceMotion = c.reduceMotion;
        facts.pillAmberLit = c.lit;
        const auto composition = compose(scenario, facts);
        EXPECT_FALSE(composition.expanded);
        EXPECT_EQ(composition.topExtension, 3);
        EXPECT_EQ(composition.bottomRadius, 12);
        EXPECT_EQ(composition.minHeight, 0);
        EXPECT_EQ(composition.fill, PanelComposition::Fill::black);
        EXPECT_EQ(composition.scale, c.scale);
        EXPECT_EQ(composition.glow, c.glow);
        EXPECT_EQ(composition.surfaceAnimation, c.reduceMotion ? PanelComposition::SurfaceAnimation::crossfade
                                                               : PanelComposition::SurfaceAnimation::open);
    }

    scenario.state->setSurface(ZidizeSurface::sessionList());
    auto facts = notchless();
    facts.pillAmberLit = true;
    facts.hoverPhase = NotchHoverPhase::prehover;
    const auto expanded = compose(scenario, facts);
    EXPECT_TRUE(expanded.expanded);
    EXPECT_EQ(expanded.topExtension, 14);
    EXPECT_EQ(expanded.bottomRadius, 24);
    EXPECT_EQ(expanded.minHeight, 32);
    EXPECT_EQ(expanded.fill, PanelComposition::Fill::gradient);
    EXPECT_FALSE(expanded.glow) << "the glow never shows while expanded";
    EXPECT_EQ(expanded.scale, 1.0);
    EXPECT_EQ(expanded.content, Content::sessionList);
    EXPECT_FALSE(expanded.contentSessionId);
}

TEST(PanelCompositionTests, TheMiddleIsTheNotchGapOrTheToolStatusOnlyWhileCollapsed) {
    testing::PanelHookScenario scenario;
    scenario.working("s1");
    scenario.state->setSurface(ZidizeSurface::collapsed());
    auto notched = notchless();
    notched.hasNotch = true;
    EXPECT_EQ(compose(scenario, notched).middle, Middle::notchGap);
    EXPECT_EQ(compose(scenario).middle, Middle::toolStatus);
    scenario.settings.setValue("showToolStatus", false);
    EXPECT_EQ(compose(scenario).middle, Middle::spacer);
    scenario.settings.setValue("showToolStatus", true);
    scenario.state->setSurface(ZidizeSurface::sessionList());
    EXPECT_EQ(compose(scenario, notched).middle, Middle::spacer);
    EXPECT_EQ(compose(scenario).middle, Middle::spacer);
}

TEST(PanelCompositionTests, TheWidthScaleIsClampedAndNeverNarrowsTheNotchGap) {
    InMemorySettingsBackend settings;
    struct Case {
        long long scale;
        bool hasNotch;
        double width;
    };
    for (const Case& c : {Case{20, false, 100}, Case{300, false, 300}, Case{80, false, 160},
                          Case{80, true, 200}, Case{120, true, 240}}) {
        SCOPED_TRACE(c.scale);
        settings.setValue("collapsedWidthScale", c.scale);
        EXPECT_DOUBLE_EQ(PanelCompositionRules::scaledNotchWidth(settings, 200, c.hasNotch), c.width);
    }
}

TEST(PanelCompositionTests, TheMascotFitsTheBand) {
    testing::PanelHookScenario scenario;
    auto facts = notchless();
    for (const auto& [height, mascot] : {std::pair{24.0, 18.0}, std::pair{40.0, 27.0}}) {
        facts.notchHeight = height;
        const auto composition = compose(scenario, facts);
        EXPECT_EQ(composition.mascotSize, mascot);
        EXPECT_EQ(composition.compactWingWidth, mascot + 10);
    }
}

} // namespace
} // namespace vidav
