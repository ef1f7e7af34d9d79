// What the card view tests share: Claude Code's own bash turn (the shared fixture) sent through a view test's
// real state one payload at a time, and the conversation centre with its QML adapter over that state.
#pragma once

#include "ViewTestHost.h"

#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Qt/Card/QmlConversationWells.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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

/// The centre on the host's queue, settings and clock, the pointer at the origin and motion reduced, and its
/// adapter; the caller lets the adapter go before the centre.
inline void makeViewTestWells(ViewTestHost& host, std::unique_ptr<ConversationPreviewCenter>& center,
                              std::unique_ptr<QmlConversationWells>& wells) {
    center = std::make_unique<ConversationPreviewCenter>(ConversationPreviewCenter::Services{
        host.app.queue, host.app.settings, host.app.clock.clock(),
        [] { return ConversationPreviewCenter::Point{}; }, [] { return true; }});
    wells = std::make_unique<QmlConversationWells>(*center, *host.app.state, host.app.settings);
}

} // namespace vidav::testing
