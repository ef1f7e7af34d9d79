#include "Vidav/Card/ConversationWell.h"

#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/TranscriptNoise.h"

#include <algorithm>
#include <cmath>

namespace vidav {
namespace {

int wellBraceBalance(std::string_view line) {
    int depth = 0;
    for (char c : line) {
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
    }
    return depth;
}

bool wellStoredHeightUsable(double stored) {
    return std::isfinite(stored) && stored > 0;
}

} // namespace

std::string stripDirectives(std::string_view text) {
    std::string kept;
    bool inside = false;
    int depth = 0;
    std::size_t start = 0;
    bool firstKept = true;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!inside) {
            const std::string_view bare = trimmedSpacesAndTabs(line);
            if (bare.starts_with("::") && bare.find('{') != std::string_view::npos) {
                depth = wellBraceBalance(line);
                inside = depth > 0;
                continue;
            }
        } else {
            depth += wellBraceBalance(line);
            inside = depth > 0;
            if (depth < 0)
                depth = 0;
            continue;
        }
        if (!firstKept)
            kept += '\n';
        kept += line;
        firstKept = false;
    }
    return trimmed(kept);
}

namespace ConversationWell {

double pageHeight(double storedHeight) {
    return wellStoredHeightUsable(storedHeight) ? storedHeight - 12 : 128;
}

double drawerHeight(double storedHeight) {
    return wellStoredHeightUsable(storedHeight) ? storedHeight + 3 : 143;
}

Drawer drawer(double reveal, double drawerHeight) {
    Drawer result;
    const double progress = std::isfinite(reveal) ? std::clamp(reveal, 0.0, 1.0) : 0.0;
    result.total = drawerHeight * progress;
    result.gap = std::min(result.total, topGap);
    result.body = std::max(result.total - topGap, 0.0);
    result.drawsChrome = result.total > 0;
    return result;
}

std::vector<TurnRow> turns(const std::vector<ChatMessage>& messages) {
    std::vector<TurnRow> rows;
    for (const ChatMessage& message : messages)
        if (!TranscriptNoise::isMechanical(message.text))
            rows.push_back({message.text, message.isUser, TurnRow::Window::head});
    if (!rows.empty() && !rows.back().isUser)
        rows.back().window = TurnRow::Window::tail;
    return rows;
}

} // namespace ConversationWell

} // namespace vidav
