// What a waiting card's inline permission block shows: its place in the queue, the optional sub-task mark,
// the keys (only the head of the queue answers from its card), the persistence note and the summary.
#pragma once

#include "Vidav/Card/ApprovalInlineSummary.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class L10n;

struct InlinePermissionBlock {
    struct Input {
        std::size_t index = 0; ///< the card's request's place in the queue, from 0
        std::size_t queueLength = 1;
        std::optional<std::string> currentTool; ///< the session's
        std::optional<std::string> eventToolName;
        std::optional<std::string> toolDescription; ///< the session's current one-line description
        std::optional<JSONValue> toolInput;
        bool allowsPersistentApproval = false;
        bool persistenceFailed = false;
        bool isFolded = false; ///< the ask was folded onto this card from a child session
    };

    struct Key {
        enum class Action { details, allowOnce, always, deny };
        Action action = Action::details;
        std::string title;
        std::string fill; ///< theme token
        bool enabled = true;
        bool operator==(const Key&) const = default;
    };

    std::string toolName;
    bool isHead = false;
    bool allowsPersistentApproval = false;
    bool showsSubTaskMark = false;
    std::string subTaskLabel;
    std::string queueLabel;
    /// The queue label as spoken: after the sub-task word and a comma for a folded child's ask.
    std::string spokenQueueLabel;
    bool showsPersistenceNote = false;
    std::string persistenceNote;
    std::optional<ApprovalInlineSummary> summary;

    /// Details (retitled while the box is open), ALLOW ONCE, ALWAYS when the request allows it, DENY.
    [[nodiscard]] std::vector<Key> keys(bool detailsOpen, const L10n& l10n) const;

    [[nodiscard]] static InlinePermissionBlock make(const Input& input, const L10n& l10n);
};

} // namespace vidav
