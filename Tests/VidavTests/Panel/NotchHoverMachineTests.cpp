// The hover machine over a real application state, driven by synthetic pointer events on a hand-run queue.
#include "Vidav/Panel/NotchHoverMachine.h"

#include "Vidav/Card/ConversationPreviewCenter.h"

#include "../AppState/AppStateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

struct FakePanelHost : PanelHost {
    bool over = false;
    bool pointerIsOverZidize() const override { return over; }
};

class NotchHoverMachineTests : public ::testing::Test {
protected:
    static constexpr double notchHeight = 32;

    testing::AppStateFixture fixture;
    ManualMainQueue& queue = fixture.queue;
    AppState& state = *fixture.state;
    PanelTooltipCenter tooltips{queue};
    // The wells' centre reads the queue's time; its pointer never moves.
    ConversationPreviewCenter wells{{queue, fixture.settings, VidavClock{[this] { return queue.now(); }},
                                     [] { return ConversationPreviewCenter::Point{}; }, [] { return true; }}};
    std::shared_ptr<FakePanelHost> host = std::make_shared<FakePanelHost>();
    std::unique_ptr<NotchHoverMachine> machine;
    std::size_t recordsSeen = 0;
    std::size_t baselinePending = 0;

    void SetUp() override {
        fixture.addCard("s1");
        makeMachine(host);
    }

    void makeMachine(std::weak_ptr<const PanelHost> panelHost) {
        machine.reset();
        NotchHoverMachine::Setup setup;
        setup.notchHeight = notchHeight;
        setup.panelHost = std::move(panelHost);
        machine = std::make_unique<NotchHoverMachine>(state.panel(), state.panel(), queue, fixture.settings,
                                                      tooltips, wells, setup);
        settle();
        baselinePending = queue.pendingCount();
        recordsSeen = state.bookkeeping().recentHoverGates().size();
    }

    /// Delivers the application state's notifications.
    void settle() { queue.runPending(); }

    void after(Duration delay) {
        queue.advance(delay);
        settle();
    }

    /// The decisions recorded since the last call, as "decision" or "decision (detail)".
    std::vector<std::string> decisions() {
        std::vector<std::string> out;
        const auto& records = state.bookkeeping().recentHoverGates();
        for (std::size_t i = recordsSeen; i < records.size(); ++i)
            out.push_back(records[i].detail.empty() || records[i].decision == "received"
                              ? records[i].decision
                              : records[i].decision + " (" + records[i].detail + ")");
        recordsSeen = records.size();
        return out;
    }

    std::size_t timersPending() const { return queue.pendingCount() - baselinePending; }

    void enter(double y = 4) {
        machine->hoverMoved(y);
        settle();
    }
    void leave() {
        machine->hoverEnded();
        settle();
    }
    void showSurface(ZidizeSurface surface) {
        state.setSurface(std::move(surface));
        settle();
        decisions();
    }

    /// Pointer rests until the panel opened.
    void openByHover() {
        enter();
        after(500ms);
        ASSERT_EQ(state.surface(), ZidizeSurface::sessionList());
        decisions();
    }
};

TEST_F(NotchHoverMachineTests, AnArrivalArmsTheExpansionAndOpensHalfASecondLater) {
    enter();
    const auto& received = state.bookkeeping().recentHoverGates().at(recordsSeen);
    EXPECT_EQ(received.detail, "isHovered=false phase=collapsed appActive=false idle=false source=tracking");
    EXPECT_TRUE(received.hovering);
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "expand-armed"}));
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::prehover);
    EXPECT_EQ(timersPending(), 1u);

    after(499ms);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    after(1ms);
    EXPECT_EQ(decisions(), (std::vector<std::string>{"expanded"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::open);
    EXPECT_EQ(state.activeSessionId(), "s1");
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::expanded);
    EXPECT_EQ(timersPending(), 0u);
}

TEST_F(NotchHoverMachineTests, MovesInsideTheZidizeAreOneArrival) {
    for (double y : {1.0, 5.0, 40.0, 80.0})
        enter(y);
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "expand-armed"}));
    EXPECT_EQ(timersPending(), 1u);
}

TEST_F(NotchHoverMachineTests, AWindowExitAndAHoverEndAreOneLeave) {
    openByHover();
    machine->windowExit();
    settle();
    leave();
    machine->windowExit();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "collapse-armed",
                                                     "exit-already-heard (source=tracking)"}));
    EXPECT_EQ(state.bookkeeping().recentHoverGates().at(recordsSeen - 3).detail,
              "isHovered=true phase=expanded appActive=false idle=false source=appkit-exit");
    after(500ms);
    EXPECT_EQ(decisions(), (std::vector<std::string>{"collapsed"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::close);
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::collapsed);
}

TEST_F(NotchHoverMachineTests, LeavingWithinHalfASecondNeverOpens) {
    enter();
    after(300ms);
    leave();
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::collapsed);
    EXPECT_EQ(timersPending(), 1u);
    for (int step = 0; step < 10; ++step) {
        after(100ms);
        EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    }
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "expand-armed", "received", "collapse-armed",
                                                     "collapsed"}));
    EXPECT_EQ(timersPending(), 0u);
}

TEST_F(NotchHoverMachineTests, ComingBackBeforeTheCollapseKeepsThePanelOpen) {
    openByHover();
    leave();
    after(300ms);
    enter();
    EXPECT_EQ(timersPending(), 1u);
    after(500ms);
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "collapse-armed", "received", "expand-armed",
                                                     "expanded"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::expanded);
}

TEST_F(NotchHoverMachineTests, PromptCardsIgnoreThePointer) {
    for (const auto& card : {ZidizeSurface::approvalCard("s1"), ZidizeSurface::questionCard("s1")}) {
        showSurface(card);
        enter();
        leave();
        EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "blocked-by-prompt-surface", "received",
                                                         "blocked-by-prompt-surface"}))
            << describe(card);
        EXPECT_EQ(timersPending(), 0u);
        EXPECT_EQ(state.surface(), card);
    }
}

TEST_F(NotchHoverMachineTests, ACardThatOpensWhileAHoverTimerRunsOutlivesTheTimer) {
    const ZidizeSurface card = ZidizeSurface::questionCard("s1");
    // The pointer leaves the open list, and the agent asks before the collapse is due.
    openByHover();
    leave();
    showSurface(card);
    after(500ms);
    EXPECT_EQ(state.surface(), card);
    EXPECT_EQ(decisions(), (std::vector<std::string>{"blocked-by-prompt-surface"}));

    // The pointer arrives, and the agent asks before the expansion is due.
    showSurface(ZidizeSurface::collapsed());
    enter();
    showSurface(card);
    after(500ms);
    EXPECT_EQ(state.surface(), card);
    EXPECT_EQ(timersPending(), 0u);
}

TEST_F(NotchHoverMachineTests, TheCompletionCardCollapsesOnLeaveOnlyOnceEntered) {
    showSurface(ZidizeSurface::completionCard("s1"));
    enter(60); // a pointer that arrives over the card itself
    EXPECT_TRUE(state.panel().completionHasBeenEntered());
    leave();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "completion-card", "received",
                                                     "completion-card-exit (collapses=true)"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(state.surfaceAnimation(), NotchAnimation::close);
    EXPECT_EQ(timersPending(), 0u);

    // A card that appeared under a resting pointer was never entered: it survives the leave.
    state.panel().setCompletionHasBeenEntered(false);
    openByHover();
    showSurface(ZidizeSurface::completionCard("s1"));
    leave();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "completion-card-exit (collapses=false)"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::completionCard("s1"));

    // Deferred by the application state: the leave collapses and clears the deferral.
    state.panel().setDeferCollapseOnMouseLeave(true);
    machine->pointerLeftZidize(false);
    settle();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"completion-card-exit (collapses=true)"}));
    EXPECT_FALSE(state.panel().deferCollapseOnMouseLeave());
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
}

TEST_F(NotchHoverMachineTests, WithCollapseOnLeaveOffAnOpenPanelStaysOpen) {
    fixture.settings.setValue("collapseOnMouseLeave", false);
    openByHover();
    leave();
    after(1s);
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "exit-setting-off"}));
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
    EXPECT_FALSE(machine->isHovered());
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::expanded);

    // An arrival that had not expanded yet falls back.
    showSurface(ZidizeSurface::collapsed());
    enter();
    leave();
    after(1s);
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::collapsed);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
    EXPECT_EQ(timersPending(), 0u);
}

TEST_F(NotchHoverMachineTests, APopoverKeepsThePanelOpenUntilItClosesWithThePointerElsewhere) {
    openByHover();
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::rename("s1"));
    settle();
    leave();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "panel-popover-open"}));
    EXPECT_EQ(timersPending(), 0u);
    after(2s);
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());

    host->over = false;
    state.bookkeeping().panelPopoverDidClose(PanelPopover::rename("s1"));
    settle();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"panel-popover-closed", "collapse-armed"}));
    after(499ms);
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
    after(1ms);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
}

TEST_F(NotchHoverMachineTests, APopoverClosingUnderThePointerChangesNothing) {
    openByHover();
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::archivedList());
    settle();
    host->over = true;
    state.bookkeeping().panelPopoverDidClose(PanelPopover::archivedList());
    settle();
    after(1s);
    EXPECT_TRUE(decisions().empty());
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());

    // Without a host the machine's own hover state answers.
    makeMachine({});
    machine->hoverMoved(4);
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::archivedList());
    settle();
    state.bookkeeping().panelPopoverDidClose(PanelPopover::archivedList());
    settle();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "expand-armed"}));
}

TEST_F(NotchHoverMachineTests, OpeningAPopoverCancelsAPendingCollapse) {
    openByHover();
    leave();
    EXPECT_EQ(timersPending(), 1u);
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::archivedList());
    settle();
    EXPECT_EQ(timersPending(), 0u);
    after(1s);
    EXPECT_EQ(state.surface(), ZidizeSurface::sessionList());
}

TEST_F(NotchHoverMachineTests, APointerUnderAClosedCardReopensOnlyFromTheBand) {
    enter(); // arrives, then a question card opens under it
    decisions();
    showSurface(ZidizeSurface::questionCard("s1"));
    EXPECT_EQ(machine->hoverStay(), NotchHoverStay::arrived);
    showSurface(ZidizeSurface::collapsed());
    EXPECT_EQ(machine->hoverStay(), NotchHoverStay::cardClosedUnder);
    const std::size_t pendingBefore = queue.pendingCount();

    for (double y : {notchHeight, notchHeight + 1, 120.0})
        enter(y);
    EXPECT_TRUE(decisions().empty());
    EXPECT_EQ(queue.pendingCount(), pendingBefore);

    enter(notchHeight - 1);
    const auto& received = state.bookkeeping().recentHoverGates().at(recordsSeen);
    EXPECT_EQ(received.detail.substr(received.detail.find("source=")), "source=tracking-after-card");
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "expand-armed"}));
}

TEST_F(NotchHoverMachineTests, ACardGivingWayToTheListKeepsThePointerArrived) {
    enter();
    showSurface(ZidizeSurface::completionCard("s1"));
    showSurface(ZidizeSurface::sessionList());
    EXPECT_EQ(machine->hoverStay(), NotchHoverStay::arrived);
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::expanded);
}

TEST_F(NotchHoverMachineTests, ThePhaseFollowsTheSurfaceAndEveryChangeDismissesTheTooltip) {
    tooltips.hover("site", "Hello", {}, true);
    after(500ms);
    ASSERT_TRUE(tooltips.current());
    showSurface(ZidizeSurface::sessionList());
    EXPECT_FALSE(tooltips.current());
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::expanded);
    showSurface(ZidizeSurface::collapsed());
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::collapsed);

    // Collapsing under a resting pointer keeps the phase.
    openByHover();
    showSurface(ZidizeSurface::collapsed());
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::expanded);
}

TEST_F(NotchHoverMachineTests, LeavingDismissesTheTooltip) {
    enter();
    tooltips.hover("site", "Hello", {}, true);
    after(500ms);
    leave();
    EXPECT_FALSE(tooltips.current());
}

TEST_F(NotchHoverMachineTests, WithNoSessionsHoveringOnlyLightsTheIdleBar) {
    state.setSessions({});
    settle();
    enter();
    EXPECT_TRUE(machine->idleHovered());
    leave();
    EXPECT_EQ(decisions(),
              (std::vector<std::string>{"received", "idle-indicator", "received", "idle-indicator"}));
    EXPECT_EQ(state.bookkeeping().recentHoverGates().at(recordsSeen - 4).detail,
              "isHovered=false phase=collapsed appActive=false idle=true source=tracking");
    after(299ms);
    EXPECT_TRUE(machine->idleHovered());
    after(1ms);
    EXPECT_FALSE(machine->idleHovered());
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());

    // Hidden when there is no session: the compact zidize hovers as usual.
    fixture.settings.setValue("hideWhenNoSession", true);
    enter();
    EXPECT_EQ(decisions(), (std::vector<std::string>{"received", "expand-armed"}));
}

TEST_F(NotchHoverMachineTests, AnActiveSessionIsKeptWhenHoveringOpens) {
    fixture.addCard("s2");
    state.setActiveSessionId("s2");
    settle();
    openByHover();
    EXPECT_EQ(state.activeSessionId(), "s2");
}

TEST_F(NotchHoverMachineTests, TheApplicationsActivityIsLogged) {
    machine.reset();
    NotchHoverMachine::Setup setup;
    setup.applicationIsActive = [] { return true; };
    machine = std::make_unique<NotchHoverMachine>(state.panel(), state.panel(), queue, fixture.settings,
                                                  tooltips, wells, setup);
    settle();
    recordsSeen = state.bookkeeping().recentHoverGates().size();
    enter();
    EXPECT_EQ(state.bookkeeping().recentHoverGates().at(recordsSeen).detail,
              "isHovered=false phase=collapsed appActive=true idle=false source=tracking");
}

TEST_F(NotchHoverMachineTests, LeavingTheZidizeOrAChangedSurfaceClosesOnlyAHoverOpenedWell) {
    fixture.settings.setValue("conversationWellDwell", 0.5);
    openByHover();
    wells.hover("s1", true, true);
    after(500ms);
    ASSERT_EQ(wells.openSessionId(), "s1");
    showSurface(ZidizeSurface::collapsed());
    EXPECT_EQ(wells.openSessionId(), std::nullopt);

    wells.toggle("s1");
    leave();
    showSurface(ZidizeSurface::sessionList());
    EXPECT_EQ(wells.openSessionId(), "s1");
}

TEST_F(NotchHoverMachineTests, NoHandlerRunsForTheInitialSurfaceOrPopovers) {
    state.setSurface(ZidizeSurface::sessionList());
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::archivedList());
    makeMachine(host);
    state.setSurface(ZidizeSurface::sessionList()); // told again, but not a change
    state.bookkeeping().panelPopoverDidOpen(PanelPopover::rename("s1"));
    settle();
    EXPECT_EQ(machine->hoverPhase(), NotchHoverPhase::collapsed);
    EXPECT_TRUE(decisions().empty());
}

TEST_F(NotchHoverMachineTests, NoTimerOutlivesTheMachine) {
    enter();
    machine.reset();
    after(1s);
    EXPECT_EQ(state.surface(), ZidizeSurface::collapsed());
}

} // namespace
} // namespace vidav
