#include "StatusEngineTestSupport.h"

namespace vidav::testing {

SessionSnapshot freshSession(const SteppingClock& clock, std::string source) {
    SessionSnapshot session(std::nullopt, clock.clock());
    session.source = std::move(source);
    return session;
}

HookEvent hookEvent(std::string_view name, JSONValue extra) {
    JSONValue payload = {{"hook_event_name", std::string(name)}, {"session_id", "s1"}};
    for (auto& [key, value] : extra.items()) {
        if (value.is_null()) {
            payload.erase(key);
        } else {
            payload[key] = value;
        }
    }
    auto event = HookEvent::fromJSON(std::move(payload));
    if (!event)
        throw std::logic_error("test payload does not parse as a hook event");
    return *event;
}

void addSubagent(SessionSnapshot& session, const std::string& agentId, AgentActivity status) {
    SubagentState subagent(agentId, "Explore", VidavClock{[] { return kScriptStart; }});
    subagent.status = status;
    session.subagents.insert_or_assign(agentId, std::move(subagent));
}

OpenPrompt prompt(std::string id, PromptOrigin origin, PromptKind kind, TimePoint openedAt) {
    return OpenPrompt{std::move(id), kind, origin, openedAt};
}

} // namespace vidav::testing
