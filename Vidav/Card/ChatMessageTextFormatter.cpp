#include "Vidav/Card/ChatMessageTextFormatter.h"

#include "Vidav/Card/InlineMarkdown.h"
#include "ZovirOrez/Support/LRUCache.h"
#include "ZovirOrez/Support/Text.h"

#include <string>

namespace vidav::ChatMessageTextFormatter {

namespace {

constexpr std::string_view chatFenceMarker = "```";

LRUCache<std::string, StyledText>& markdownCache() {
    static LRUCache<std::string, StyledText> cache(markdownCacheCapacity);
    return cache;
}

std::uint64_t& renderCounter() {
    static std::uint64_t count = 0;
    return count;
}

StyledText renderInlineOnly(std::string_view text) {
    auto parsed = InlineMarkdown::parse(text);
    return parsed ? std::move(*parsed) : literalText(text);
}

StyledText renderWithFencedCodeBlocks(std::string_view text) {
    StyledText result;
    std::string buffer;
    bool inCode = false;
    bool emitted = false;
    const auto emitSegment = [&] {
        if (buffer.empty())
            return;
        if (emitted)
            result.append(StyledRun{"\n", 0, {}});
        result.append(inCode ? literalText(buffer) : renderInlineOnly(buffer));
        buffer.clear();
        emitted = true;
    };
    std::size_t lineStart = 0;
    while (true) {
        const std::size_t lineEnd = text.find('\n', lineStart);
        const std::string_view line = text.substr(
            lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        if (trimmedSpacesAndTabs(line).starts_with(chatFenceMarker)) {
            // The fence line itself, language name and all, is never shown.
            emitSegment();
            inCode = !inCode;
        } else {
            if (!buffer.empty())
                buffer += '\n';
            buffer += line;
        }
        if (lineEnd == std::string_view::npos)
            break;
        lineStart = lineEnd + 1;
    }
    // A fence that was never closed leaves the rest literal.
    emitSegment();
    return result;
}

} // namespace

StyledText literalText(std::string_view text) {
    return StyledText::literal(text);
}

StyledText displayText(const ChatMessage& message) {
    return message.isUser ? literalText(message.text) : inlineMarkdown(message.text);
}

StyledText inlineMarkdown(std::string_view text) {
    auto& cache = markdownCache();
    std::string key(text);
    if (auto hit = cache.get(key))
        return std::move(*hit);
    ++renderCounter();
    StyledText result = text.find(chatFenceMarker) != std::string_view::npos
                            ? renderWithFencedCodeBlocks(text)
                            : renderInlineOnly(text);
    // Emptied whole rather than trimmed one by one: a clear costs one re-render per visible text and no
    // bookkeeping per hit.
    if (cache.size() >= markdownCacheCapacity)
        cache.clear();
    cache.put(std::move(key), result);
    return result;
}

std::size_t markdownCacheCount() {
    return markdownCache().size();
}

std::uint64_t markdownRenderCount() {
    return renderCounter();
}

} // namespace vidav::ChatMessageTextFormatter
