// One recent message on the card itself: the user's marked with ">" on one line, the agent's with as many
// lines as the user allows. The same text rules serve the conversation well's turns.
#pragma once

#include "Vidav/Card/StyledText.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct ChatMessageRow {
    std::string text;
    bool isUser = false;
    double fontSize = 11;
    /// At most this many lines of an agent message; none: every line.
    std::optional<int> aiLineLimit;

    /// The limit for the stored "aiMessageLines": 1 or more limits, anything else shows every line.
    static std::optional<int> lineLimit(std::optional<long long> storedLines);

    /// An agent's text as drawn: directives stripped, compacted, read as inline Markdown.
    static StyledText agentText(std::string_view text);
    /// A user's text as drawn: exactly as sent, no Markdown.
    static StyledText userText(std::string_view text);

    /// `text` up to its `lines`-th line break, ending in an ellipsis when lines follow (0: all of it). A view
    /// elides lines cut by wrapping itself, but not a line that ends at a break of its own.
    static StyledText firstLines(const StyledText& text, int lines);

    /// What the row draws: the agent's text as `agentText`, the user's as sent, cut to `maximumLines`.
    StyledText displayText() const;
    /// The lines the row shows: 1 for the user, `aiLineLimit` (0: no limit) for the agent.
    int maximumLines() const;

    bool operator==(const ChatMessageRow&) const = default;
};

} // namespace vidav
