// The event reducer's handlers and the readings they share. Internal to the reducer: `reduceEvent` builds one
// `Reduction` per event and dispatches here; the turn handlers live in EventReducerTurns.cpp and the
// subagent hand-off in EventReducerSubagents.cpp.
#pragma once

#include "ZovirOrez/Hooks/CanonicalEvent.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONValueFwd.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::event_reducer {

/// The keys a notification's message is read from, in order; a subagent's notification reads the same.
inline const std::vector<std::string> notificationKeys{"message", "text", "summary", "status", "detail"};

/// What every handler reads: the event, its card's key, the engine and the state the frame took.
struct Reduction {
    SessionMap& sessions;
    const HookEvent& event;
    const std::string& sid;
    const StatusEngine& engine;
    int maxHistory;
    bool isRemote;
    bool wasNeedsInput;
    std::vector<SideEffect>& effects;
    bool playsSound = true;

    SessionSnapshot* record() const {
        const auto found = sessions.find(sid);
        return found == sessions.end() ? nullptr : &found->second;
    }
    TimePoint now() const { return engine.clock()(); }
};

inline bool is(std::string_view name, CanonicalEvent event) {
    return name == rawValue(event);
}

inline void clearActivityLine(SessionSnapshot& session) {
    session.currentTool.reset();
    session.toolDescription.reset();
}

inline bool hasActiveSubagent(const SessionSnapshot& session) {
    return session.activeSubagentCount() > 0;
}

inline bool isCursor(std::string_view source) {
    return source == "cursor" || source == "cursor-cli";
}

/// The payload's member under `key`, of any type.
const JSONValue* payloadMember(const HookEvent& event, std::string_view key);
/// The payload's text under `key`, as sent (an empty text included).
std::optional<std::string> payloadText(const HookEvent& event, std::string_view key);

// Turns.

void userPromptSubmit(Reduction& reduction, SessionSnapshot& session);
void afterAgentResponse(const Reduction& reduction, SessionSnapshot& session);
void taskRoundComplete(const Reduction& reduction, SessionSnapshot& session);
void stop(const Reduction& reduction, SessionSnapshot& session);

// Subagents.

/// Takes an event sent from inside subagent `agentId` of the reduction's session (canonical name `name`).
/// True when the event was the subagent's business and the parent sees nothing more of it; false for a name
/// it does not handle, with nothing changed.
bool handleSubagentEvent(const Reduction& reduction, const std::string& agentId, std::string_view name);

} // namespace vidav::event_reducer
