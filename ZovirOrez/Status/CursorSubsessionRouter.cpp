#include "ZovirOrez/Status/CursorSubsessionRouter.h"

#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEventName.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/CursorSessionFolding.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav::CursorSubsessionRouter {
namespace {

/// The member as trimmed text when it is text and not blank; absent for any other value.
std::optional<std::string> nonEmptyString(const JSONValue& raw, std::string_view key) {
    const JSONValue* value = raw.is_object() ? jsonMember(raw, key) : nullptr;
    if (!value || !value->is_string())
        return std::nullopt;
    return trimmedNonEmpty(value->get_ref<const std::string&>());
}

std::optional<std::string> firstNonEmptyString(const JSONValue& raw, std::string_view first,
                                               std::string_view second) {
    if (auto found = nonEmptyString(raw, first))
        return found;
    return nonEmptyString(raw, second);
}

} // namespace

CursorSubsessionRouteDecision decide(const JSONValue& raw, std::string_view mode) {
    if (!raw.is_object())
        return CursorSubsessionRouteDecision::leave();
    const JSONValue* source = jsonMember(raw, "_source");
    if (!source || !source->is_string())
        source = jsonMember(raw, "source");
    const auto normalised =
        source && source->is_string()
            ? SessionSnapshot::normalizedSupportedSource(source->get_ref<const std::string&>())
            : std::nullopt;
    if (normalised != "cursor" && normalised != "cursor-cli")
        return CursorSubsessionRouteDecision::leave();
    const auto child = firstNonEmptyString(raw, "session_id", "sessionId");
    if (!child)
        return CursorSubsessionRouteDecision::leave();
    const auto transcript = firstNonEmptyString(raw, "transcript_path", "transcriptPath");
    auto target = CursorSessionFolding::foldTarget(
        *child, transcript ? std::optional<std::string_view>(*transcript) : std::nullopt);
    if (!target)
        return CursorSubsessionRouteDecision::leave();
    if (mode == "hide")
        return CursorSubsessionRouteDecision::hide();
    if (mode == "merge")
        return CursorSubsessionRouteDecision::merge(std::move(*target), *child);
    return CursorSubsessionRouteDecision::leave();
}

void applyMerge(JSONValue& raw, const std::string& parentSessionId, const std::string& childSessionId) {
    if (!raw.is_object())
        return;
    raw["session_id"] = parentSessionId;
    raw["agent_id"] = nonEmptyString(raw, "agent_id").value_or(childSessionId);
    if (!nonEmptyString(raw, "agent_type"))
        raw["agent_type"] = std::string(subagentType);
    raw["_cursor_subagent"] = true;
    raw["_cursor_subagent_session_id"] = childSessionId;
    if (const std::string name = hookEventName(raw); !name.empty())
        raw["_cursor_subagent_event"] = EventNormalizer::normalize(name);
}

} // namespace vidav::CursorSubsessionRouter
