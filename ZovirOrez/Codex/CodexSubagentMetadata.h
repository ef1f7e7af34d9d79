// What Codex records of a helper thread (a sub-agent another thread spawned).
#pragma once

#include <optional>
#include <string>

namespace vidav {

/// What a Codex rollout or the thread catalogue says of a sub-agent thread.
struct CodexSubagentMetadata {
    std::string parentThreadId;
    std::optional<std::string> agentType;
    std::optional<std::string> agentNickname;

    bool operator==(const CodexSubagentMetadata&) const = default;
};

} // namespace vidav
