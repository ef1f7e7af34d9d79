// Brings a session's terminal to the front. Stand-in until the terminal jump arrives: it records each call
// and answers with the outcome queued for it (tests queue outcomes), else "nothing to jump to".
#pragma once

#include "ZovirOrez/Jump/JumpOutcome.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <deque>
#include <string>
#include <vector>

namespace vidav {

class AppState;

class JumpPresenter {
public:
    virtual ~JumpPresenter() = default;

    /// Brings the card's terminal (window, tab or pane) to the front and tells how that went. Main thread.
    virtual JumpOutcome jump(const SessionSnapshot& session, const std::string& sessionId,
                             AppState& appState) {
        (void)session;
        (void)appState;
        jumpedSessionIds_.push_back(sessionId);
        JumpOutcome outcome = JumpOutcome::notApplicable();
        if (!queuedOutcomes_.empty()) {
            outcome = std::move(queuedOutcomes_.front());
            queuedOutcomes_.pop_front();
        }
        return outcome;
    }

    /// The outcome the next jump answers with; several queue up in order.
    void queueOutcome(JumpOutcome outcome) { queuedOutcomes_.push_back(std::move(outcome)); }

    /// The ids jumped to, in order.
    const std::vector<std::string>& jumpedSessionIds() const { return jumpedSessionIds_; }

private:
    std::vector<std::string> jumpedSessionIds_;
    std::deque<JumpOutcome> queuedOutcomes_;
};

} // namespace vidav
