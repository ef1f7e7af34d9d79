#include "Vidav/UsageStatistics/UsagePing.h"

#include <nlohmann/json.hpp>

namespace vidav {

std::string UsagePing::encoded() const {
    // nlohmann's plain json keeps its keys sorted.
    const nlohmann::json body{
        {"v", v},
        {"id", id},
        {"version", version},
        {"build", build},
        {"os", os},
        {"locale", locale},
        {"event", std::string(rawValue(event))},
        {"origin", std::string(rawValue(origin))},
        {"new", isNew},
    };
    return body.dump();
}

std::optional<UsagePing> UsagePing::decoded(std::string_view json) {
    const nlohmann::json body = nlohmann::json::parse(json, nullptr, false);
    if (!body.is_object())
        return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
        const auto found = body.find(key);
        if (found == body.end() || !found->is_string())
            return std::nullopt;
        return found->get<std::string>();
    };
    const auto v = body.find("v");
    const auto isNew = body.find("new");
    const auto id = text("id"), version = text("version"), build = text("build"), os = text("os"),
               locale = text("locale"), event = text("event"), origin = text("origin");
    if (v == body.end() || !v->is_number_integer() || isNew == body.end() || !isNew->is_boolean() || !id ||
        !version || !build || !os || !locale || !event || !origin)
        return std::nullopt;
    const auto eventCase = enumFromRaw<Event>(*event);
    const auto originCase = enumFromRaw<UsageStatisticsOrigin>(*origin);
    if (!eventCase || !originCase)
        return std::nullopt;
    return UsagePing{v->get<int>(), *id,        *version,           *build,     *os,
                     *locale,       *eventCase, isNew->get<bool>(), *originCase};
}

} // namespace vidav
