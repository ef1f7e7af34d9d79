// An ask the Codex desktop app raised for one of its threads: a question or a permission the person answers
// inside that app, shown on the thread's card while it stands.
#pragma once

#include <optional>
#include <string>

namespace vidav {

struct CodexAppAsk {
    enum class Channel { question, permission };

    /// The ask's call id in the rollout; a session holds at most one ask per call id.
    std::string callId;
    Channel channel = Channel::question;
    /// The text the card shows for the ask.
    std::optional<std::string> header;

    bool operator==(const CodexAppAsk&) const = default;
};

} // namespace vidav
