#include "ZovirOrez/Codex/HeldAskCarry.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

HookEvent heldAsk(JSONValue payload) {
    return *HookEvent::fromJSON(std::move(payload));
}

TEST(HeldAskCarryTest, TheAskIsRebuiltForTheParentCard) {
    const struct {
        const char* name;
        JSONValue payload;
        bool hide;
        JSONValue expected;
    } cases[] = {
        {"a Codex permission request",
         {{"hook_event_name", "PermissionRequest"},
          {"_source", "codex"},
          {"session_id", "child"},
          {"sessionId", "child"},
          {"agent_type", " "}},
         false,
         {{"hook_event_name", "PermissionRequest"},
          {"_source", "codex"},
          {"session_id", "parent"},
          {"agent_type", "default"},
          {"agent_id", "child"}}},
        {"an ask without a source, its own agent kept",
         {{"hook_event_name", "PermissionRequest"},
          {"session_id", "child"},
          {"agent_id", "a-7"},
          {"agent_type", "explorer"}},
         true,
         {{"hook_event_name", "PermissionRequest"},
          {"session_id", "parent"},
          {"agent_id", "a-7"},
          {"agent_type", "explorer"},
          {"_hidden_subsession_ask", true}}},
        {"a Cursor question",
         {{"hookEventName", "AskQuestion"}, {"_source", "Cursor"}, {"sessionId", "child"}},
         true,
         {{"hookEventName", "AskQuestion"},
          {"_source", "Cursor"},
          {"session_id", "parent"},
          {"agent_id", "child"},
          {"agent_type", "cursor-subagent"},
          {"_cursor_subagent", true},
          {"_cursor_subagent_session_id", "child"},
          {"_cursor_subagent_event", "AskQuestion"},
          {"_hidden_subsession_ask", true}}},
    };
    for (const auto& each : cases) {
        const auto moved = HeldAskCarry::carried(heldAsk(each.payload), "parent", "child", each.hide);
        ASSERT_TRUE(moved.has_value()) << each.name;
        EXPECT_EQ(moved->rawJSON.size(), each.expected.size())
            << each.name << ": " << compactJSON(moved->rawJSON);
        for (const auto& [key, value] : each.expected.items())
            EXPECT_EQ(moved->rawJSON.value(key, JSONValue()), value) << each.name << ": " << key;
    }
}

TEST(HeldAskCarryTest, ARemoteAskStaysWhereItIs) {
    const JSONValue payload{{"hook_event_name", "PermissionRequest"},
                            {"_source", "codex"},
                            {"session_id", "child"},
                            {"_remote_host_id", "host-a"}};
    EXPECT_EQ(HeldAskCarry::carried(heldAsk(payload), "parent", "child", false), std::nullopt);
}

} // namespace
} // namespace vidav
