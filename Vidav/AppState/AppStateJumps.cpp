// The bookkeeping of jumps to a session's terminal: the jump generation, the cards' failure lines, the
// banners the user closed and the ring of recent outcomes.
#include "Vidav/AppState/AppState.h"

namespace vidav {

std::uint64_t AppState::beginJump() {
    ++jumpGeneration_;
    dismissedJumpFailureSessionIDs_.clear();
    return jumpGeneration_;
}

void AppState::recordJumpOutcome(const JumpOutcome& outcome, const std::string& sessionId, bool wasRetry) {
    recentJumpOutcomes_.push_back({clock_(), sessionId, outcome, wasRetry});
    while (recentJumpOutcomes_.size() > recentJumpOutcomesLimit)
        recentJumpOutcomes_.pop_front();
    log("Jump", "jump outcome session=" + sessionId + " outcome=" + describe(outcome) +
                    " retry=" + (wasRetry ? "true" : "false"));
    if (const auto failure = outcome.failure())
        jumpFailures_[sessionId] = *failure;
    else
        jumpFailures_.erase(sessionId);
    notify(AppStateField::jumpFailures);
}

void AppState::dismissJumpFailure(const std::string& sessionId) {
    dismissedJumpFailureSessionIDs_.insert(sessionId);
    jumpFailures_.erase(sessionId);
    notify(AppStateField::jumpFailures);
}

} // namespace vidav
