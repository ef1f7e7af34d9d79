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

StyledText ChatMessageRow::displayText() const {
    return isUser ? userText(text) : agentText(text);
}

int ChatMessageRow::maximumLines() const {
    return isUser ? 1 : aiLineLimit.value_or(0);
}

} // namespace vidav
