// The short lines between a card's title row and its conversation: what the session asks, where to answer
// when the panel cannot, the sub-task mark, and why it failed or waits. Texts and inks only; the card's
// column decides which rows are present.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <string>

namespace vidav {

class L10n;

namespace CardAskLines {

/// The first set of: Virare question header, Codex question header, Virare pending tool, the latest agent
/// message, the last prompt. Absent when none is.
[[nodiscard]] std::optional<std::string> askHeadline(const SessionSnapshot& session);

/// Where a Codex wait is answered: the ChatGPT app, else nowhere to say when the panel's question controller
/// can answer it, else Codex in its terminal. A localisation key.
[[nodiscard]] std::optional<std::string> codexAnswerHintKey(bool answeredInChatGPT, bool panelCanAnswer);

/// "Sub-task", with a detail in the hint look; spoken as one label.
struct ChildTaskLine {
    std::string label;
    std::optional<std::string> detail;
    std::string spoken;
    bool operator==(const ChildTaskLine&) const = default;
};

/// The line with the detail of `detailKey`, when one is given.
[[nodiscard]] ChildTaskLine childTaskLine(const std::optional<std::string>& detailKey, const L10n& l10n);

/// "×" and the failure's detail, with their theme inks.
struct FailureLine {
    std::string mark;
    std::string text;
    std::string markInk;
    std::string textInk;
    bool operator==(const FailureLine&) const = default;
};

/// Secondary once acknowledged; before that an alert mark, and the text on the plate's alert ink while the
/// session waits for the user on a card that is no completion card.
[[nodiscard]] FailureLine failureLine(const FailureInfo& failure, bool acknowledged, bool needsInput,
                                      bool isCompletionCard);

} // namespace CardAskLines
} // namespace vidav
