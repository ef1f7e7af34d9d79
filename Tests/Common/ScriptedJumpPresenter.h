// A jump presenter for tests of its callers: it records each jump and answers with the outcome queued for
// it, else "nothing to jump to", and touches neither the state nor the desktop.
#pragma once

#include "Vidav/AppState/JumpPresenter.h"

#include <deque>
#include <string>
#include <vector>

namespace vidav {

class ScriptedJumpPresenter final : public JumpPresenter {
public:
    JumpOutcome jump(const SessionSnapshot& session, const std::string& sessionId, PanelCardReads& reads,
                     PanelArrangement& arrangement, PanelJumps& jumps) override {
        (void)session;
        (void)reads;
        (void)arrangement;
        (void)jumps;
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
