// A status engine on a clock the test steps by hand, with one session to feed inputs to.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"

#include "TestClock.h"

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace vidav::testing {

using PaneStatus = WitnessSample::PaneStatus;

/// Midnight, 16 December 2026 (UTC): every script counts its seconds from here.
inline const TimePoint kScriptStart = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};

// The ids of a session's open prompts, in order.
inline std::vector<std::string> promptIds(const SessionSnapshot& session) {
    std::vector<std::string> ids;
    for (const OpenPrompt& p : session.openPrompts)
        ids.push_back(p.id);
    return ids;
}

inline TimePoint atSecond(double seconds) {
    return kScriptStart + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds));
}

/// The scripts' clock: it stands at the script's start until the test moves it.
class SteppingClock : public TestClock {
public:
    SteppingClock() : TestClock(kScriptStart) {}
    /// Sets the time to `seconds` after the script's start.
    void at(double seconds) { set(atSecond(seconds)); }
};

/// A fresh session record as a hook would mint it at the script's start.
SessionSnapshot freshSession(const SteppingClock& clock, std::string source = "claude");

/// A hook event named `name` for session "s1", with `extra` merged over the payload. An `extra` key holding
/// null removes that key (`{"session_id", nullptr}` gives an event without a session id).
HookEvent hookEvent(std::string_view name, JSONValue extra = JSONValue::object());

/// Gives the session a subagent in the given state.
void addSubagent(SessionSnapshot& session, const std::string& agentId, AgentActivity status);

OpenPrompt prompt(std::string id, PromptOrigin origin, PromptKind kind = PromptKind::permission,
                  TimePoint openedAt = kScriptStart);

/// The engine, its clock and one session.
struct EngineHarness {
    explicit EngineHarness(std::string source = "claude",
                           StatusConstants constants = StatusConstants::standard)
        : engine(clock.clock(), constants), session(freshSession(clock, std::move(source))) {}

    /// Feeds one input at `seconds` after the start.
    std::vector<SideEffect> feed(double seconds, const StatusInput& input) {
        clock.at(seconds);
        return engine.apply(input, session);
    }
    std::vector<SideEffect> feed(const StatusInput& input) { return engine.apply(input, session); }

    SteppingClock clock;
    StatusEngine engine;
    SessionSnapshot session;
};

} // namespace vidav::testing

namespace vidav {
inline void PrintTo(const SideEffect& effect, std::ostream* out) {
    *out << describe(effect);
}
inline void PrintTo(AgentActivity activity, std::ostream* out) {
    *out << rawValue(activity);
}
} // namespace vidav

namespace vidav::testing {

/// One input of a script and the second at which it arrives.
struct ScriptStep {
    double at = 0;
    StatusInput input;
};

/// Feeds every step in order and returns the effects of the last one.
inline std::vector<SideEffect> runScript(EngineHarness& harness, const std::vector<ScriptStep>& steps) {
    std::vector<SideEffect> last;
    for (const ScriptStep& step : steps)
        last = harness.feed(step.at, step.input);
    return last;
}

inline StatusInput hook(std::string_view name, JSONValue extra = JSONValue::object()) {
    return StatusInput::hook(hookEvent(name, std::move(extra)));
}

} // namespace vidav::testing
