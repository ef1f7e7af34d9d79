// What the Codex command-line question controller is made with. The shipped construction fills only the
// transports and the jump presenter; the service and jump replacements exist for tests.
#pragma once

#include "ZovirOrez/Codex/CodexCLIQuestionService.h"
#include "ZovirOrez/Codex/CodexControlSocketTransport.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class JumpPresenter;

struct CodexCLIQuestionsSetup {
    /// Opens a transport to the control socket at a path; absent: every connection check finds the socket
    /// unavailable.
    std::function<std::shared_ptr<CodexControlSocketTransporting>(const std::string& socketPath)>
        transportFactory;
    /// Makes the question service in place of the coordinator.
    std::function<std::shared_ptr<CodexCLIQuestionService>()> serviceFactory;
    /// Called with the card's session id in place of the jump presenter when a question goes back to Codex.
    std::function<void(const std::string&)> jumpToSession;
    /// The presenter the shortcuts jump through; absent: no jump.
    std::shared_ptr<JumpPresenter> jumps;
    /// The Codex home folder; absent: the one in effect at each connection check.
    std::optional<std::string> codexHome;
};

} // namespace vidav
