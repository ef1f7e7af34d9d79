#include "ZovirOrez/Transcripts/BackgroundCompletion.h"

#include "ZovirOrez/Support/Text.h"

namespace vidav {

std::optional<std::string> BackgroundTaskEnvelope::value(std::string_view text, std::string_view tag) {
    std::string opening = "<";
    opening.append(tag).push_back('>');
    std::string closing = "</";
    closing.append(tag).push_back('>');
    const auto start = text.find(opening);
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto valueFrom = start + opening.size();
    const auto end = text.find(closing, valueFrom);
    if (end == std::string_view::npos)
        return std::nullopt;
    return trimmedNonEmpty(text.substr(valueFrom, end - valueFrom));
}

} // namespace vidav
