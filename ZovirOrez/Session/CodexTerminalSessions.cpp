#include "ZovirOrez/Session/CodexTerminalSessions.h"

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <limits>

namespace vidav {

bool CodexTerminalRule::noteHook(const HookEvent& event, SessionMap& sessions, const std::string& sessionId) {
    const auto found = sessions.find(sessionId);
    if (found == sessions.end() || !isLocalCodexTerminalHook(event.rawJSON))
        return false;
    found->second.codexTerminalHook = true;
    found->second.cliPid.reset();
    found->second.cliStartTime.reset();
    return true;
}

bool CodexTerminalRule::noteDaemonReading(const HookEvent& event, SessionMap& sessions,
                                          const std::string& sessionId) {
    const auto found = sessions.find(sessionId);
    if (found == sessions.end() || !isLocalCodexTerminalHook(event.rawJSON))
        return false;
    SessionSnapshot& session = found->second;
    if (const auto reading = daemonReading(event.rawJSON))
        session.codexDaemonHosted = *reading;
    if (session.codexDaemonHosted != true)
        return false;
    session.forgetTerminalIdentity();
    return true;
}

HookEvent
CodexTerminalRule::withHostDaemonReading(HookEvent event,
                                         const std::function<bool(std::int32_t)>& trackedHostIsDaemon) {
    const JSONValue& payload = event.rawJSON;
    if (!isLocalCodexTerminalHook(payload) || payload.contains(hookDaemonKey))
        return event;
    const auto parent = payload.find("_ppid");
    if (parent == payload.end() || !parent->is_number_integer())
        return event;
    const std::int64_t pid = parent->get<std::int64_t>();
    if (pid < 1 || pid > std::numeric_limits<std::int32_t>::max() || !trackedHostIsDaemon ||
        !trackedHostIsDaemon(static_cast<std::int32_t>(pid)))
        return event;
    JSONValue stamped = payload;
    stamped[std::string(hookDaemonKey)] = true;
    if (auto rebuilt = HookEvent::fromJSON(std::move(stamped)))
        return std::move(*rebuilt);
    return event;
}

} // namespace vidav
