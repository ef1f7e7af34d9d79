// The cards, an engine on a clock that stands still until a test moves it, and one call of the reducer.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Status/EventReducer.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Support/JSONValue.h"

#include "HookEventParsing.h"
#include "TestClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <variant>
#include <vector>

namespace vidav::testing {

inline const TimePoint kReducerT0 =
    std::chrono::time_point_cast<Duration>(std::chrono::sys_days{std::chrono::year{2026} / 12 / 17}) +
    std::chrono::hours{1};

template <typename Effect> int countOf(const std::vector<SideEffect>& effects) {
    return static_cast<int>(std::ranges::count_if(
        effects, [](const SideEffect& effect) { return std::holds_alternative<Effect>(effect.value); }));
}

class EventReducerTest : public ::testing::Test {
protected:
    /// Reduces the event `name` of session "s" (unless the payload names another, or `withSessionId` is off).
    std::vector<SideEffect> reduce(JSONValue payload, std::string_view name, bool withSessionId = true) {
        payload["hook_event_name"] = name;
        if (withSessionId && !payload.contains("session_id"))
            payload["session_id"] = "s";
        return EventReducer::reduceEvent(sessions, parseHookEvent(payload), maxHistory, engine);
    }
    SessionSnapshot& card() { return sessions.at("s"); }

    TestClock clock{kReducerT0};
    StatusEngine engine{clock.clock(), StatusConstants::standard};
    SessionMap sessions;
    int maxHistory = 20;
};

} // namespace vidav::testing
