// The hover log, the popovers that hold the panel open and the first drawable card.
#include "AppStateTestSupport.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

TEST(AppStateHoverGate, RecordsAndLogsEachDecisionKeepingTheNewestFifty) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    state.setActiveSessionId("s1");
    state.setSurface(ZidizeSurface::questionCard("s1"));
    fixture.logLines.clear();
    state.bookkeeping().recordHoverGate("completion-card-exit", false, "collapses=true");
    state.bookkeeping().recordHoverGate("expand-armed", true, "");
    EXPECT_EQ(fixture.logLines,
              (std::vector<std::string>{"Hover: hover gate decision=completion-card-exit hovering=false "
                                        "surface=questionCard(s1) active=s1 mode=none collapses=true",
                                        "Hover: hover gate decision=expand-armed hovering=true "
                                        "surface=questionCard(s1) active=s1 mode=none"}));
    const HoverGateRecord& first = state.bookkeeping().recentHoverGates().front();
    EXPECT_EQ(first.timestamp, kAppStateStart);
    EXPECT_EQ(first.surface, "questionCard(s1)");
    EXPECT_EQ(first.activeSessionId, "s1");

    for (int i = 0; i < 60; ++i)
        state.bookkeeping().recordHoverGate("received " + std::to_string(i), true, "");
    ASSERT_EQ(state.bookkeeping().recentHoverGates().size(), PanelBookkeeping::recentHoverGatesLimit);
    EXPECT_EQ(state.bookkeeping().recentHoverGates().front().decision, "received 10");
    EXPECT_EQ(state.bookkeeping().recentHoverGates().back().decision, "received 59");
}

TEST(AppStateHoverGate, PopoverChangesAlwaysTell) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    fixture.drainTold();
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::rename("s1"));
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::archivedList());
    EXPECT_EQ(fixture.drainTold(), (std::vector<AppStateField>{AppStateField::panelPopoversOpen}));
    state.bookkeeping().panelPopoverDidClose(
        PanelPopover::rename("s2")); // not open: the set stays, the change is told
    EXPECT_EQ(fixture.drainTold(), (std::vector<AppStateField>{AppStateField::panelPopoversOpen}));
    state.bookkeeping().panelPopoverDidClose(PanelPopover::rename("s1"));
    EXPECT_EQ(state.bookkeeping().panelPopoversOpen(),
              (std::set<PanelPopover>{PanelPopover::archivedList()}));
}

TEST(AppStateHoverGate, TheFirstDrawableCardSkipsHiddenOnes) {
    AppStateFixture fixture;
    AppState& state = *fixture.state;
    EXPECT_EQ(state.firstDrawableSessionKey(), std::nullopt);
    fixture.addCard("s1");
    EXPECT_EQ(state.firstDrawableSessionKey(), "s1");
    fixture.visibility->hidden = {"s1"};
    EXPECT_EQ(state.firstDrawableSessionKey(), std::nullopt);
}

} // namespace
} // namespace vidav::testing
