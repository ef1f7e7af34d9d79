// One user-input request of a Codex command-line session, with everything it asks.
#pragma once

#include "ZovirOrez/Codex/CodexCLIRequestIdentity.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct CodexCLIQuestionOption {
    std::string label;
    std::string description;
    bool operator==(const CodexCLIQuestionOption&) const = default;
};

struct CodexCLIQuestionItem {
    /// Unique within its request; the key its answer goes back under.
    std::string id;
    std::string header;
    std::string question;
    /// Absent when Codex sent none or null; an empty list stays an empty list.
    std::optional<std::vector<CodexCLIQuestionOption>> options;
    /// Free text besides the options is allowed.
    bool isOther = false;
    bool isSecret = false;

    /// The question on one line, at most 120 characters and "…"; absent when nothing is left.
    std::optional<std::string> displayHeadline() const;

    bool operator==(const CodexCLIQuestionItem&) const = default;
};

struct CodexCLIQuestion {
    CodexCLIRequestIdentity identity;
    /// 1 to 32 items.
    std::vector<CodexCLIQuestionItem> questions;
    bool isBlocking = false;
    bool operator==(const CodexCLIQuestion&) const = default;
};

} // namespace vidav
