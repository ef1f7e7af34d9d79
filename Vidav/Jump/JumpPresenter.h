// Brings a session's terminal to the front. Stand-in: records each call until the terminal jump arrives.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <string>
#include <vector>

namespace vidav {

class AppState;

class JumpPresenter {
public:
    virtual ~JumpPresenter() = default;

    /// Brings the card's terminal (window, tab or pane) to the front.
    virtual void jump(const SessionSnapshot& session, const std::string& sessionId, AppState& appState) {
        (void)session;
        (void)appState;
        jumpedSessionIds_.push_back(sessionId);
    }

    /// The ids jumped to, in order.
    const std::vector<std::string>& jumpedSessionIds() const { return jumpedSessionIds_; }

private:
    std::vector<std::string> jumpedSessionIds_;
};

} // namespace vidav
