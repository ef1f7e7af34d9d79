#include "ZovirOrez/Session/CodexTerminalSessions.h"

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/JSONValue.h"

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
    if (event.rawJSON.is_object()) {
        const auto daemon = event.rawJSON.find(hookDaemonKey);
        if (daemon != event.rawJSON.end() && daemon->is_boolean())
            session.codexDaemonHosted = daemon->get<bool>();
    }
    if (session.codexDaemonHosted != true)
        return false;
    session.forgetTerminalIdentity();
    return true;
}

} // namespace vidav
