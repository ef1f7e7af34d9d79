// A question an agent puts to the user.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vidav {

struct HookEvent;

struct QuestionPayload {
    std::string question;
    std::optional<std::vector<std::string>> options;      ///< the answer choices
    std::optional<std::vector<std::string>> descriptions; ///< one explanation per option
    std::optional<std::string> header;                    ///< a short heading
    bool isSecret = false;                                ///< the answer must be typed hidden

    bool operator==(const QuestionPayload&) const = default;

    /// The question an event carries in its top-level "question" text (taken as sent, empty allowed), with
    /// the top-level "options" when every one of them is text. Absent when there is no text "question".
    [[nodiscard]] static std::optional<QuestionPayload> from(const HookEvent& event);
};

} // namespace vidav
