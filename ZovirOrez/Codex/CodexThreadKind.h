// Where a Codex thread came from, as one verdict the callers decide its card on.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace vidav {

/// What a Codex rollout or the thread catalogue says of a sub-agent thread.
struct CodexSubagentMetadata {
    std::string parentThreadId;               ///< the thread that spawned it
    std::optional<std::string> agentType;     ///< its role, such as "explorer"
    std::optional<std::string> agentNickname; ///< the name Codex gave it

    bool operator==(const CodexSubagentMetadata&) const = default;
};

struct CodexThreadKind {
    enum class Verdict {
        helper,       ///< a sub-agent of another thread
        internal,     ///< Codex's own machinery
        unrecognised, ///< a source no rule knows
        user,         ///< a conversation the user started
    };

    Verdict verdict = Verdict::user;
    /// For `internal` the source text that said so; for `unrecognised` what the source said.
    std::string detail;
    /// For `helper` only.
    std::optional<CodexSubagentMetadata> subagent;

    static CodexThreadKind helperOf(CodexSubagentMetadata metadata) {
        return {Verdict::helper, {}, std::move(metadata)};
    }
    static CodexThreadKind internalBecause(std::string reason) {
        return {Verdict::internal, std::move(reason), {}};
    }
    static CodexThreadKind unrecognisedSource(std::string source) {
        return {Verdict::unrecognised, std::move(source), {}};
    }

    bool isUser() const { return verdict == Verdict::user; }
    bool isInternal() const { return verdict == Verdict::internal; }
    /// The helper's metadata; null for any other verdict.
    const CodexSubagentMetadata* helper() const { return subagent ? &*subagent : nullptr; }

    bool operator==(const CodexThreadKind&) const = default;
};

} // namespace vidav
