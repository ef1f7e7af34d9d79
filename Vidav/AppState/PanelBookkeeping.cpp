// The hover machine's diagnostics log, the popovers that hold the panel open, and the bookkeeping of jumps
// to a session's terminal: the jump generation, the cards' failure lines, the banners the user closed and the
// ring of recent outcomes.
#include "Vidav/AppState/PanelBookkeeping.h"

#include "Vidav/AppState/AppState.h"

#include <utility>

namespace vidav {

void PanelBookkeeping::recordHoverGate(const std::string& decision, bool hovering,
                                       const std::string& detail) {
    HoverGateRecord record;
    record.timestamp = state_.clock_();
    record.hovering = hovering;
    record.decision = decision;
    record.surface = describe(state_.surface_);
    record.activeSessionId = state_.activeSessionId_;
    record.detail = detail;
    state_.traceLog("Hover", "hover gate decision=" + decision +
                                 " hovering=" + (hovering ? "true" : "false") + " surface=" + record.surface +
                                 " active=" + state_.activeSessionId_.value_or("nil") +
                                 " mode=" + record.runLoopMode + (detail.empty() ? "" : " " + detail));
    recentHoverGates_.push_back(std::move(record));
    while (recentHoverGates_.size() > recentHoverGatesLimit)
        recentHoverGates_.pop_front();
}

void PanelBookkeeping::panelPopoverDidOpen(PanelPopover popover) {
    panelPopoversOpen_.insert(std::move(popover));
    state_.notify(AppStateField::panelPopoversOpen);
}

void PanelBookkeeping::panelPopoverDidClose(const PanelPopover& popover) {
    panelPopoversOpen_.erase(popover);
    state_.notify(AppStateField::panelPopoversOpen);
}

std::uint64_t PanelBookkeeping::beginJump() {
    ++jumpGeneration_;
    dismissedJumpFailureSessionIDs_.clear();
    return jumpGeneration_;
}

void PanelBookkeeping::recordJumpOutcome(const JumpOutcome& outcome, const std::string& sessionId,
                                         bool wasRetry) {
    recentJumpOutcomes_.push_back({state_.clock_(), sessionId, outcome, wasRetry});
    while (recentJumpOutcomes_.size() > recentJumpOutcomesLimit)
        recentJumpOutcomes_.pop_front();
    state_.log("Jump", "jump outcome session=" + sessionId + " outcome=" + describe(outcome) +
                           " retry=" + (wasRetry ? "true" : "false"));
    if (const auto failure = outcome.failure())
        state_.jumpFailures_[sessionId] = *failure;
    else
        state_.jumpFailures_.erase(sessionId);
    state_.notify(AppStateField::jumpFailures);
}

void PanelBookkeeping::dismissJumpFailure(const std::string& sessionId) {
    dismissedJumpFailureSessionIDs_.insert(sessionId);
    state_.jumpFailures_.erase(sessionId);
    state_.notify(AppStateField::jumpFailures);
}

} // namespace vidav
