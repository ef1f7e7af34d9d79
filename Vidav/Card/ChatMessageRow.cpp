#include "Vidav/Card/ChatMessageRow.h"

#include "Vidav/Card/ChatMessageTextFormatter.h"
#include "Vidav/Card/CompactMessageText.h"
#include "Vidav/Card/ConversationWell.h"

namespace vidav {

std::optional<int> ChatMessageRow::lineLimit(std::optional<long long> storedLines) {
    if (!storedLines || *storedLines < 1)
        return std::nullopt;
    return static_cast<int>(std::min<long long>(*storedLines, 10'000));
}

StyledText ChatMessageRow::agentText(std::string_view text) {
    return ChatMessageTextFormatter::inlineMarkdown(compactMessageText(stripDirectives(text)));
}

StyledText ChatMessageRow::userText(std::string_view text) {
    return ChatMessageTextFormatter::literalText(text);
}

StyledText ChatMessageRow::firstLines(const StyledText& text, int lines) {
    if (lines <= 0)
        return text;
    StyledText cut;
    int breaks = 0;
    for (const StyledRun& run : text.runs) {
        std::size_t start = 0;
        while (start < run.text.size()) {
            const auto lineEnd = run.text.find('\n', start);
            if (lineEnd == std::string::npos) {
                cut.append(StyledRun{run.text.substr(start), run.styles, run.link});
                break;
            }
            const bool more = lineEnd + 1 < run.text.size() || &run != &text.runs.back();
            if (++breaks == lines && more) {
                cut.append(StyledRun{run.text.substr(start, lineEnd - start), run.styles, run.link});
                cut.append(StyledRun{"\u2026", 0, ""});
                return cut;
            }
            cut.append(StyledRun{run.text.substr(start, lineEnd + 1 - start), run.styles, run.link});
            start = lineEnd + 1;
        }
    }
    return cut;
}

StyledText ChatMessageRow::displayText() const {
    return firstLines(isUser ? userText(text) : agentText(text), maximumLines());
}

int ChatMessageRow::maximumLines() const {
    return isUser ? 1 : aiLineLimit.value_or(0);
}

} // namespace vidav
