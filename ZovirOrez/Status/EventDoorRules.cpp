#include "ZovirOrez/Status/EventDoorRules.h"

#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav::EventDoorRules {

namespace {

std::optional<std::string_view> stringMember(const HookEvent& event, std::string_view key) {
    const JSONValue* value = jsonMember(event.rawJSON, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get_ref<const std::string&>();
}

} // namespace

std::string sessionId(const HookEvent& event) {
    return event.sessionId.value_or("default");
}

bool isAgentWorktree(const HookEvent& event) {
    const auto cwd = stringMember(event, "cwd");
    return cwd && isAgentWorktreeFolder(*cwd);
}

bool isAgentWorktreeFolder(std::string_view cwd) {
    return cwd.find("/.claude/worktrees/agent-") != std::string_view::npos ||
           cwd.find("/.git/worktrees/agent-") != std::string_view::npos;
}

bool isCodexPlaceholder(const HookEvent& event) {
    return StatusDriverRouting::isCodexPlaceholderHook(
        stringMember(event, "_source"), stringMember(event, "cwd"), transcriptPath(event).has_value());
}

bool isLiteralCodexSource(const HookEvent& event) {
    return stringMember(event, "_source") == "codex";
}

std::optional<std::string> transcriptPath(const HookEvent& event) {
    if (event.fromRemoteHost())
        return std::nullopt;
    const auto path = stringMember(event, "transcript_path");
    if (!path || path->empty())
        return std::nullopt;
    return std::string(*path);
}

bool hasNullTranscriptPath(const HookEvent& event) {
    const JSONValue* path = jsonMember(event.rawJSON, "transcript_path");
    return path && path->is_null();
}

bool isHumanPromptText(const HookEvent& event) {
    if (EventNormalizer::canonicalEvent(event.eventName) != CanonicalEvent::userPromptSubmit)
        return false;
    const auto prompt = stringMember(event, "prompt");
    if (!prompt)
        return false;
    const std::string text = trimmed(*prompt);
    return !text.empty() && !text.starts_with(StatusEngine::backgroundTaskEnvelopePrefix);
}

std::optional<std::string> findSessionId(const SessionMap& sessions, std::string_view providerSessionId) {
    const std::string key(providerSessionId);
    if (sessions.contains(key))
        return key;
    const std::string appKey = std::string(StatusDriverRouting::codexAppSessionPrefix) + key;
    if (sessions.contains(appKey))
        return appKey;
    for (const auto& [id, card] : sessions) {
        if (card.providerSessionId == key)
            return id;
    }
    return std::nullopt;
}

} // namespace vidav::EventDoorRules
