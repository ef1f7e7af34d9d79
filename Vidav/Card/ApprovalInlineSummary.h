// The one line a card's inline permission block says about the request it answers, and where that request
// stands in the application's single queue of open permission requests.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

struct ApprovalInlineSummary {
    enum class Kind {
        description,  ///< plain text in the tertiary ink
        shellCommand, ///< "$" and the command in a monospaced face
    };
    Kind kind = Kind::description;
    std::string text;

    bool operator==(const ApprovalInlineSummary&) const = default;
};

/// A non-blank description wins for any tool; otherwise only "Bash" (exactly) with a non-blank string
/// "command" says something. Both are trimmed of white space and line breaks.
[[nodiscard]] std::optional<ApprovalInlineSummary>
approvalInlineSummary(std::string_view tool, const std::optional<std::string>& toolDescription,
                      const std::optional<JSONValue>& toolInput);

/// The place, from 0, of the card's first request among `queueSessionIds` (each request's event session id
/// in arrival order; a request without one belongs to "default"); absent when the card has none.
[[nodiscard]] std::optional<std::size_t>
approvalQueueIndex(const std::vector<std::optional<std::string>>& queueSessionIds,
                   std::string_view sessionId);

/// The face of one key of the inline block: plain, a rounded fill with an inner white rim.
struct InlineActionKeyFace {
    double fontSize = 10;
    double fillOpacity = 1;
    double rimOpacity = 0.25;
    /// The whole key; a disabled key ignores clicks.
    double opacity = 1;

    static constexpr double horizontalPadding = 8;
    static constexpr double verticalPadding = 5;
    static constexpr double cornerRadius = 5;
    static constexpr double rimWidth = 1;

    bool operator==(const InlineActionKeyFace&) const = default;
};

/// The card's small text size: one point under "contentFontSize", never under 10.
[[nodiscard]] double cardSmallFontSize(double contentFontSize);

[[nodiscard]] InlineActionKeyFace inlineActionKeyFace(double contentFontSize, bool enabled);

} // namespace vidav
