#include "Vidav/HookServer/HookRequestRules.h"

#include "ZovirOrez/Codex/HeldAskCarry.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEventName.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/ByteSearch.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>

namespace vidav::HookRequestRules {
namespace {

constexpr std::string_view codexMarkerBytes = "\"codex\"";
constexpr std::array<std::string_view, 6> bypassingEvents{
    "SessionEnd", "Stop", "SubagentStop", "PermissionRequest", "Notification", "AfterAgentResponse"};

bool isBlankByte(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

/// Whether the text at `at` of `bytes` stands as a value: the first byte before it that is not white space
/// is ":".
bool standsAsValue(std::string_view bytes, std::size_t at) {
    while (at > 0 && isBlankByte(bytes[at - 1]))
        --at;
    return at > 0 && bytes[at - 1] == ':';
}

const JSONValue* member(const JSONValue& payload, std::string_view key) {
    if (!payload.is_object())
        return nullptr;
    const auto found = payload.find(key);
    return found == payload.end() ? nullptr : &*found;
}

std::optional<std::string> stringMember(const JSONValue& payload, std::string_view key) {
    const JSONValue* value = member(payload, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

} // namespace

RequestMarks requestMarks(std::string_view bytes) {
    constexpr std::string_view pluginMark = "_via_plugin", transcriptsMark = "agent-transcripts";
    constexpr std::array<std::string_view, 3> marks{pluginMark, transcriptsMark, codexMarkerBytes};
    bool plugin = false, transcripts = false, codexValue = false;
    for (std::size_t at = findAnyBytes(bytes, marks);
         at != std::string_view::npos && !(plugin && transcripts); at = findAnyBytes(bytes, marks, at + 1)) {
        // The marks begin with different bytes: one stands here.
        const std::string_view rest = bytes.substr(at);
        if (rest.starts_with(pluginMark))
            plugin = true;
        else if (rest.starts_with(transcriptsMark))
            transcripts = true;
        else if (standsAsValue(bytes, at))
            codexValue = true;
    }
    const auto holds = [bytes](std::string_view needle) {
        return findBytes(bytes, needle) != std::string_view::npos;
    };
    // The bridge writes "_source" into every payload, at its end: looked for only after a codex value.
    return {.pluginOrCodex = plugin || (codexValue && holds("\"_source\"")),
            .cursor = transcripts && holds("cursor")};
}

bool isAskForTheUser(const JSONValue& payload) {
    // Read as the card reads it: an ask the server did not hold would leave the card waiting on an agent
    // that was already answered.
    const std::string name = hookEventName(payload);
    if (lowercased(name).find("permission") != std::string::npos)
        return true;
    return StatusDriverRouting::routeKind(EventNormalizer::normalize(name), payload) != HookRouteKind::event;
}

std::optional<std::int64_t> pluginPpid(const JSONValue& payload) {
    const JSONValue* value = member(payload, "_ppid");
    if (value == nullptr)
        return std::nullopt;
    if (value->is_number_integer())
        return value->get<std::int64_t>();
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (number >= -9.2e18 && number <= 9.2e18)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<std::string> nonEmptyString(const JSONValue* value) {
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    const auto& text = value->get_ref<const std::string&>();
    if (trimmed(text).empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> rawSessionId(const JSONValue& payload) {
    if (auto id = nonEmptyString(member(payload, "session_id")))
        return id;
    return nonEmptyString(member(payload, "sessionId"));
}

JSONValue codexMergedSubagentPayload(JSONValue raw, const std::string& parentSessionId,
                                     const std::string& childSessionId,
                                     const std::optional<std::string>& agentType) {
    return HeldAskCarry::codexMergedPayload(std::move(raw), parentSessionId, childSessionId, agentType);
}

std::optional<std::string> remoteCwdFilter(const HookEvent& event,
                                           const std::vector<RemoteHostFilter>& hosts) {
    const auto hostId = stringMember(event.rawJSON, "_remote_host_id");
    if (!hostId || trimmed(*hostId).empty())
        return std::nullopt;
    const auto host = std::find_if(hosts.begin(), hosts.end(),
                                   [&](const RemoteHostFilter& entry) { return entry.id == *hostId; });
    if (host == hosts.end())
        return std::nullopt;
    return host->cwdFilter;
}

bool remoteEventPassesCwdFilter(const std::optional<std::string>& cwd,
                                const std::optional<std::vector<std::string>>& workspaceRoots,
                                std::string_view filterCSV) {
    bool blank = true;
    for (std::size_t start = 0; start <= filterCSV.size();) {
        const auto comma = filterCSV.find(',', start);
        const auto end = comma == std::string_view::npos ? filterCSV.size() : comma;
        if (!trimmedSpacesAndTabs(filterCSV.substr(start, end - start)).empty())
            blank = false;
        start = end + 1;
    }
    if (blank)
        return true;
    if (cwd && !cwd->empty() && StatusDriverRouting::cwdMatchesAnyPattern(*cwd, filterCSV))
        return true;
    if (workspaceRoots) {
        for (const auto& root : *workspaceRoots) {
            if (!root.empty() && StatusDriverRouting::cwdMatchesAnyPattern(root, filterCSV))
                return true;
        }
    }
    return false;
}

bool remoteEventBypassesCwdFilter(std::string_view eventName, const std::optional<std::string>& sessionId,
                                  const std::set<std::string>& trackedSessionIds) {
    if (!sessionId || !trackedSessionIds.contains(*sessionId))
        return false;
    const std::string normalized = EventNormalizer::normalize(eventName);
    return std::find(bypassingEvents.begin(), bypassingEvents.end(), normalized) != bypassingEvents.end();
}

std::string webhookTimestamp(TimePoint time) {
    const auto milliseconds = std::chrono::floor<std::chrono::milliseconds>(time);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(milliseconds);
    const std::time_t whole = std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(seconds));
    std::tm parts{};
    ::gmtime_r(&whole, &parts);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>((milliseconds - seconds).count()));
    return text;
}

std::string webhookBody(const HookEvent& event, TimePoint now) {
    JSONValue body = JSONValue::object();
    body["event"] = EventNormalizer::normalize(event.eventName);
    body["raw_event"] = event.eventName;
    body["session_id"] = event.sessionId.value_or("");
    body["source"] = stringMember(event.rawJSON, "_source").value_or("");
    body["cwd"] = stringMember(event.rawJSON, "cwd").value_or("");
    body["tool_name"] = event.toolName.value_or("");
    body["timestamp"] = webhookTimestamp(now);
    body["raw"] = event.rawJSON;
    return body.dump(-1, ' ', false, JSONValue::error_handler_t::replace);
}

std::optional<WebhookRequest> webhookRequest(const HookEvent& event, TimePoint now,
                                             const SettingsBackend& settings) {
    if (!settings.boolean("webhookEnabled").value_or(false))
        return std::nullopt;
    // Plain http off this machine is refused before anything is sent: the body carries every command and
    // path the agents report.
    auto url = checkWebhookURL(settings.string("webhookURL").value_or(""));
    if (!url)
        return std::nullopt;
    const std::string normalized = EventNormalizer::normalize(event.eventName);
    const std::string filter = settings.string("webhookEventFilter").value_or("");
    if (!trimmedSpacesAndTabs(filter).empty()) {
        bool listed = false;
        std::string_view rest = filter;
        for (std::size_t start = 0; start <= rest.size();) {
            const auto comma = rest.find(',', start);
            const auto end = comma == std::string_view::npos ? rest.size() : comma;
            const std::string_view name = trimmedSpacesAndTabs(rest.substr(start, end - start));
            if (!name.empty() && (name == normalized || name == event.eventName))
                listed = true;
            start = end + 1;
        }
        if (!listed)
            return std::nullopt;
    }
    return WebhookRequest{std::move(*url), webhookBody(event, now)};
}

} // namespace vidav::HookRequestRules
