// Where a Codex thread came from, as one verdict the callers decide its card on.
#pragma once

#include "ZovirOrez/Codex/CodexSubagentMetadata.h"

#include <string>
#include <variant>

namespace vidav {

struct CodexThreadKind {
    /// A sub-agent of another thread.
    struct Helper {
        CodexSubagentMetadata metadata;
        bool operator==(const Helper&) const = default;
    };
    /// Codex's own machinery; `reason` is the source text that said so.
    struct Internal {
        std::string reason;
        bool operator==(const Internal&) const = default;
    };
    /// A source no rule knows; `source` is what it said.
    struct Unrecognised {
        std::string source;
        bool operator==(const Unrecognised&) const = default;
    };
    /// A conversation the user started.
    struct User {
        bool operator==(const User&) const = default;
    };

    std::variant<Helper, Internal, Unrecognised, User> verdict = User{};

    bool isUser() const { return std::holds_alternative<User>(verdict); }
    bool isInternal() const { return std::holds_alternative<Internal>(verdict); }
    const CodexSubagentMetadata* helper() const {
        const auto* found = std::get_if<Helper>(&verdict);
        return found ? &found->metadata : nullptr;
    }

    bool operator==(const CodexThreadKind&) const = default;
};

} // namespace vidav
