// Claude Code's own bash turn (the shared fixture) sent through a view test's real state, one payload at a
// time, optionally changed first.
#pragma once

#include "ViewTestHost.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vidav::testing {

/// Sends the bash turn's payload `name` ("01-SessionStart" …), changed by `adjust`, and runs the state's
/// notices.
inline void sendBashTurnPayload(ViewTestHost& host, const std::string& name,
                                const std::function<void(JSONValue&)>& adjust = {}) {
    auto payload = parseJSON(readFile(sharedFixture(std::string("claude-code/bash-turn/") + name + ".json")));
    ASSERT_TRUE(payload.has_value()) << name;
    if (adjust)
        adjust(*payload);
    host.app.state->handleEvent(parseHookEvent(*payload));
    host.app.queue.runPending();
}

} // namespace vidav::testing
