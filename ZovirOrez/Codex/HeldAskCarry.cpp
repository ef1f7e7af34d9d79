#include "ZovirOrez/Codex/HeldAskCarry.h"

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/CursorSubsessionRouter.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/Text.h"

#include <string_view>

namespace vidav::HeldAskCarry {
namespace {

/// The member's text when it is not blank, as given.
std::optional<std::string> unblankText(const JSONValue& payload, std::string_view key) {
    const JSONValue* value = payload.is_object() ? jsonMember(payload, key) : nullptr;
    if (!value || !value->is_string() || trimmed(value->get_ref<const std::string&>()).empty())
        return std::nullopt;
    return value->get<std::string>();
}

/// "session_id" the parent; "agent_id" and "agent_type" kept when not blank, else the given ones.
JSONValue readdressed(JSONValue raw, const std::string& parentSessionId, const std::string& childSessionId,
                      std::string_view fallbackType) {
    auto agentId = unblankText(raw, "agent_id");
    auto ownType = unblankText(raw, "agent_type");
    raw["session_id"] = parentSessionId;
    raw["agent_id"] = agentId.value_or(childSessionId);
    raw["agent_type"] = ownType.value_or(std::string(fallbackType));
    return raw;
}

} // namespace

JSONValue codexMergedPayload(JSONValue raw, const std::string& parentSessionId,
                             const std::string& childSessionId, const std::optional<std::string>& agentType) {
    return readdressed(std::move(raw), parentSessionId, childSessionId, agentType.value_or("default"));
}

JSONValue cursorMergedPayload(JSONValue raw, const std::string& parentSessionId,
                              const std::string& childSessionId) {
    CursorSubsessionRouter::applyMerge(raw, parentSessionId, childSessionId);
    return raw;
}

std::optional<HookEvent> carried(const HookEvent& event, const std::string& parentSessionId,
                                 const std::string& childSessionId, bool hideMode) {
    if (!event.rawJSON.is_object() || event.rawJSON.contains("_remote_host_id"))
        return std::nullopt;
    std::optional<std::string> source;
    if (const JSONValue* found = jsonMember(event.rawJSON, "_source"); found && found->is_string())
        source = SessionSnapshot::normalizedSupportedSource(found->get_ref<const std::string&>());
    JSONValue payload =
        source == "cursor" || source == "cursor-cli"
            ? cursorMergedPayload(event.rawJSON, parentSessionId, childSessionId)
            : codexMergedPayload(event.rawJSON, parentSessionId, childSessionId, std::nullopt);
    if (hideMode)
        payload[std::string(StatusDriverRouting::hiddenSubsessionAskKey)] = true;
    payload.erase("sessionId");
    return HookEvent::fromJSON(std::move(payload));
}

} // namespace vidav::HeldAskCarry
