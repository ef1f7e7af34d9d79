#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include "ZovirOrez/Support/JSONCoding.h"

namespace vidav::JSONLTailer {

QuickType quickTypeProbe(std::string_view lineBytes) {
    if (lineBytes.size() < typeMarker.size() + 2)
        return QuickType::tooShort;
    for (auto at = lineBytes.find(typeMarker); at != std::string_view::npos;
         at = lineBytes.find(typeMarker, at + typeMarker.size())) {
        const std::string_view rest = lineBytes.substr(at + typeMarker.size());
        const std::string_view type = rest.substr(0, rest.find('"'));
        if (type == "user" || type == "USER_INPUT")
            return QuickType::user;
        if (type == "assistant" || type == "PLANNER_RESPONSE")
            return QuickType::assistant;
    }
    return QuickType::other;
}

std::optional<TimePoint> recordTimestamp(std::optional<std::string_view> text) {
    if (!text || text->empty())
        return std::nullopt;
    return parseISO8601(*text);
}

} // namespace vidav::JSONLTailer
