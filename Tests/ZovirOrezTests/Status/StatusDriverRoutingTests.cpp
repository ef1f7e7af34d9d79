#include "ZovirOrez/Status/StatusDriverRouting.h"

#include "TestSupport.h"

#include "HookEventParsing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vidav {
namespace {

HookEvent parse(const JSONValue& payload) {
    return testing::parseHookEvent(payload);
}

/// A real Claude Code "PreToolUse" payload, with "_source" set as the bridge would.
HookEvent claudePreToolUse(const std::optional<JSONValue>& source) {
    auto payload =
        parseJSON(testing::readFile(testing::sharedFixture("claude-code/bash-turn/03-PreToolUse.json")));
    EXPECT_TRUE(payload.has_value());
    if (source)
        (*payload)["_source"] = *source;
    return parse(*payload);
}

TEST(StatusDriverRoutingTests, RoutesByCanonicalNameSourceAndQuestion) {
    struct Case {
        JSONValue payload;
        HookRouteKind route;
    };
    const Case cases[] = {
        {{{"hook_event_name", "PermissionRequest"}}, HookRouteKind::permission},
        {{{"hook_event_name", "PermissionRequest"}, {"_source", "claude"}}, HookRouteKind::permission},
        {{{"hook_event_name", "permission_request"}}, HookRouteKind::permission},
        // Gemini's "BeforeTool" is its permission ask, under either name.
        {{{"hook_event_name", "BeforeTool"}, {"_source", "gemini"}}, HookRouteKind::permission},
        {{{"hook_event_name", "PreToolUse"}, {"_source", "gemini"}}, HookRouteKind::permission},
        {{{"hook_event_name", "PreToolUse"}, {"_source", " GEMINI "}}, HookRouteKind::permission},
        {{{"hook_event_name", "PreToolUse"}, {"_source", "google-antigravity"}}, HookRouteKind::permission},
        {{{"hook_event_name", "PreToolUse"}, {"_source", "Google Antigravity"}}, HookRouteKind::permission},
        {{{"hook_event_name", "pre_tool_use"}, {"_source", "google-anti-gravity"}},
         HookRouteKind::permission},
        // Plain "antigravity" is an agent of its own, not of the Gemini family.
        {{{"hook_event_name", "PreToolUse"}, {"_source", "antigravity"}}, HookRouteKind::event},
        {{{"hook_event_name", "PreToolUse"}, {"_source", "claude"}}, HookRouteKind::event},
        {{{"hook_event_name", "PreToolUse"}, {"_source", "codex"}}, HookRouteKind::event},
        {{{"hook_event_name", "PreToolUse"}}, HookRouteKind::event},
        {{{"hook_event_name", "PreToolUse"}, {"_source", true}}, HookRouteKind::event},
        {{{"hook_event_name", "Stop"}, {"_source", "gemini"}, {"question", "?"}}, HookRouteKind::event},
        {{{"hook_event_name", "Notification"}, {"question", "Proceed?"}}, HookRouteKind::question},
        {{{"hook_event_name", "Notification"}, {"question", ""}}, HookRouteKind::question},
        {{{"hook_event_name", "notification"}, {"question", "  "}}, HookRouteKind::question},
        {{{"hook_event_name", "Notification"}, {"question", 1}}, HookRouteKind::event},
        {{{"hook_event_name", "Notification"}, {"question", nullptr}}, HookRouteKind::event},
        {{{"hook_event_name", "Notification"}, {"message", "Claude needs your permission"}},
         HookRouteKind::event},
    };
    for (const auto& [payload, route] : cases)
        EXPECT_EQ(StatusDriverRouting::routeKind(parse(payload)), route) << payload.dump();

    EXPECT_EQ(StatusDriverRouting::routeKind(claudePreToolUse(JSONValue("claude"))), HookRouteKind::event);
    EXPECT_EQ(StatusDriverRouting::routeKind(claudePreToolUse(JSONValue("gemini"))),
              HookRouteKind::permission);
}

TEST(StatusDriverRoutingTests, RouteOfANameComparesItExactly) {
    const JSONValue gemini = {{"_source", "gemini"}};
    EXPECT_EQ(StatusDriverRouting::routeKind("PermissionRequest", JSONValue::object()),
              HookRouteKind::permission);
    EXPECT_EQ(StatusDriverRouting::routeKind("PreToolUse", gemini), HookRouteKind::permission);
    // The caller passes canonical names; an agent's own spelling is not normalised here.
    EXPECT_EQ(StatusDriverRouting::routeKind("permission_request", JSONValue::object()),
              HookRouteKind::event);
    EXPECT_EQ(StatusDriverRouting::routeKind("BeforeTool", gemini), HookRouteKind::event);
    EXPECT_EQ(StatusDriverRouting::routeKind("notification", {{"question", "?"}}), HookRouteKind::event);
}

TEST(StatusDriverRoutingTests, DropsOnlyANamedSourceThatIsNoAgent) {
    const std::pair<JSONValue, bool> cases[] = {
        {{{"hook_event_name", "Stop"}}, false},
        {{{"hook_event_name", "Stop"}, {"_source", 7}}, false},
        {{{"hook_event_name", "Stop"}, {"_source", "claude"}}, false},
        {{{"hook_event_name", "Stop"}, {"_source", " Codex "}}, false},
        {{{"hook_event_name", "Stop"}, {"_source", "z code"}}, false},
        {{{"hook_event_name", "Stop"}, {"_source", "no-such-agent"}}, true},
        {{{"hook_event_name", "Stop"}, {"_source", ""}}, true},
    };
    for (const auto& [payload, drops] : cases)
        EXPECT_EQ(StatusDriverRouting::dropsUnsupportedSource(parse(payload)), drops) << payload.dump();
}

TEST(StatusDriverRoutingTests, CwdPatternsAreTrimmedCaseSensitiveSubstrings) {
    const std::string patterns = " , build ,,";
    EXPECT_TRUE(StatusDriverRouting::cwdMatchesAnyPattern("/x/build/y", patterns));
    EXPECT_FALSE(StatusDriverRouting::cwdMatchesAnyPattern("/x/Build", patterns));

    struct Case {
        std::string cwd;
        std::string patterns;
        bool matches;
    };
    const Case cases[] = {
        {"/x/build", "", false},
        {"/x/build", ",, ,\t,", false},
        {"/repo/tmp/a", "node_modules, tmp", true},
        {"/repo/node_modules", "node_modules, tmp", true},
        {"/repo/src", "node_modules, tmp", false},
        {"/repo/\ttmp", "\t\ttmp", true},
        // Line breaks are part of a pattern.
        {"/repo/tmp", "tmp\n", false},
        {"/repo/tmp\n", "tmp\n", true},
        {"", "tmp", false},
    };
    for (const auto& [cwd, list, matches] : cases)
        EXPECT_EQ(StatusDriverRouting::cwdMatchesAnyPattern(cwd, list), matches) << cwd << " / " << list;
}

TEST(StatusDriverRoutingTests, DropsAnExcludedCwdOnlyWhenItIsNonEmptyText) {
    const std::string patterns = " , build ,,";
    const std::pair<JSONValue, bool> cases[] = {
        {{{"hook_event_name", "Stop"}, {"cwd", "/x/build/y"}}, true},
        {{{"hook_event_name", "Stop"}, {"cwd", "/x/Build"}}, false},
        {{{"hook_event_name", "Stop"}, {"cwd", ""}}, false},
        {{{"hook_event_name", "Stop"}, {"cwd", JSONValue::array({"/x/build"})}}, false},
        {{{"hook_event_name", "Stop"}}, false},
    };
    for (const auto& [payload, drops] : cases)
        EXPECT_EQ(StatusDriverRouting::dropsExcludedCwd(parse(payload), patterns), drops) << payload.dump();
    EXPECT_FALSE(
        StatusDriverRouting::dropsExcludedCwd(parse({{"hook_event_name", "Stop"}, {"cwd", "/x"}}), ","));
}

TEST(StatusDriverRoutingTests, AutoApprovesOnlyTheToolNamedExactly) {
    const std::set<std::string> tools = {"Bash", "Read"};
    EXPECT_TRUE(StatusDriverRouting::autoApproves(
        parse({{"hook_event_name", "PermissionRequest"}, {"tool_name", "Bash"}}), tools));
    EXPECT_FALSE(StatusDriverRouting::autoApproves(
        parse({{"hook_event_name", "PermissionRequest"}, {"tool_name", "bash"}}), tools));
    EXPECT_FALSE(StatusDriverRouting::autoApproves(
        parse({{"hook_event_name", "PermissionRequest"}, {"tool_name", "Write"}}), tools));
    EXPECT_FALSE(StatusDriverRouting::autoApproves(parse({{"hook_event_name", "PermissionRequest"}}), tools));
    EXPECT_FALSE(StatusDriverRouting::autoApproves(parse({{"hook_event_name", "PermissionRequest"}}), {""}));
}

TEST(StatusDriverRoutingTests, FoldedChildCountsOnlyAsBooleanTrue) {
    const JSONValue original = {
        {"hook_event_name", "PermissionRequest"}, {"session_id", "child-1"}, {"tool_name", "Bash"}};
    auto folded = [&](const JSONValue& flag) {
        return parse({{"hook_event_name", "PermissionRequest"},
                      {"session_id", "parent"},
                      {"agent_id", "agent-7"},
                      {"tool_name", "Write"},
                      {"_folded_child", flag},
                      {"_folded_child_original", original}});
    };
    for (const JSONValue& notTrue : {JSONValue("true"), JSONValue(1), JSONValue(false), JSONValue(nullptr)}) {
        const HookEvent event = folded(notTrue);
        EXPECT_FALSE(StatusDriverRouting::isFoldedChild(event)) << notTrue.dump();
        EXPECT_EQ(StatusDriverRouting::foldedAsker(event), std::nullopt) << notTrue.dump();
        EXPECT_EQ(StatusDriverRouting::unfoldedChildEvent(event), std::nullopt) << notTrue.dump();
    }

    const HookEvent event = folded(true);
    EXPECT_TRUE(StatusDriverRouting::isFoldedChild(event));
    // Without "_folded_child_session" the asker is the event's agent id.
    EXPECT_EQ(StatusDriverRouting::foldedAsker(event), "agent-7");
    const auto child = StatusDriverRouting::unfoldedChildEvent(event);
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->sessionId, "child-1");
    EXPECT_EQ(child->toolName, "Bash");
    EXPECT_EQ(child->rawJSON, original);
}

TEST(StatusDriverRoutingTests, FoldedAskerAndOriginalReadTheirKeysByType) {
    HookEvent event = parse({{"hook_event_name", "Notification"}, {"_folded_child", true}});
    EXPECT_EQ(StatusDriverRouting::foldedAsker(event), std::nullopt);
    event.rawJSON["_folded_child_session"] = "";
    EXPECT_EQ(StatusDriverRouting::foldedAsker(event), "");
    event.rawJSON["_folded_child_session"] = "child-2";
    EXPECT_EQ(StatusDriverRouting::foldedAsker(event), "child-2");

    for (const JSONValue& original :
         {JSONValue("{}"), JSONValue::array({JSONValue::object()}), JSONValue::object(),
          JSONValue({{"session_id", "child"}}), JSONValue({{"hook_event_name", 3}})}) {
        event.rawJSON["_folded_child_original"] = original;
        EXPECT_EQ(StatusDriverRouting::unfoldedChildEvent(event), std::nullopt) << original.dump();
    }
}

TEST(StatusDriverRoutingTests, HiddenSubsessionAskCountsOnlyAsBooleanTrue) {
    EXPECT_TRUE(StatusDriverRouting::isHiddenSubsessionAsk(
        parse({{"hook_event_name", "PermissionRequest"}, {"_hidden_subsession_ask", true}})));
    for (const JSONValue& notTrue : {JSONValue("true"), JSONValue(1), JSONValue(false)})
        EXPECT_FALSE(StatusDriverRouting::isHiddenSubsessionAsk(
            parse({{"hook_event_name", "PermissionRequest"}, {"_hidden_subsession_ask", notTrue}})));
    EXPECT_FALSE(
        StatusDriverRouting::isHiddenSubsessionAsk(parse({{"hook_event_name", "PermissionRequest"}})));
}

TEST(StatusDriverRoutingTests, CodexEventsAndPlaceholderHooks) {
    EXPECT_TRUE(
        StatusDriverRouting::isCodexEvent(parse({{"hook_event_name", "Stop"}, {"_source", " CODEX"}})));
    EXPECT_FALSE(
        StatusDriverRouting::isCodexEvent(parse({{"hook_event_name", "Stop"}, {"_source", "claude"}})));
    EXPECT_FALSE(StatusDriverRouting::isCodexEvent(parse({{"hook_event_name", "Stop"}})));

    struct Case {
        std::optional<std::string> source;
        std::optional<std::string> cwd;
        bool hasTranscriptPath;
        bool placeholder;
    };
    const Case cases[] = {
        {"CODEX", " / ", false, true},     {"codex", std::nullopt, false, true},
        {"codex", "\n/\t", false, true},   {" codex", " / ", false, false},
        {"codex", " / ", true, false},     {"codex", "/home/dev/project", false, false},
        {"codex", "", false, false},       {"claude", "/", false, false},
        {std::nullopt, "/", false, false},
    };
    for (const auto& [source, cwd, hasTranscriptPath, placeholder] : cases)
        EXPECT_EQ(StatusDriverRouting::isCodexPlaceholderHook(source, cwd, hasTranscriptPath), placeholder)
            << source.value_or("<none>") << " / " << cwd.value_or("<none>") << " / " << hasTranscriptPath;
}

TEST(StatusDriverRoutingTests, ReaddressingKeepsEveryKeyButTheSessionId) {
    const HookEvent event = parse({{"hook_event_name", "PermissionRequest"},
                                   {"sessionId", "old-camel"},
                                   {"session_id", "old"},
                                   {"tool_name", "Bash"},
                                   {"_source", "claude"},
                                   {"_folded_child", true}});
    const auto moved = StatusDriverRouting::readdressed(event, "parent");
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(moved->sessionId, "parent");
    EXPECT_EQ(moved->toolName, "Bash");
    EXPECT_EQ(moved->rawJSON, JSONValue({{"hook_event_name", "PermissionRequest"},
                                         {"session_id", "parent"},
                                         {"tool_name", "Bash"},
                                         {"_source", "claude"},
                                         {"_folded_child", true}}));

    // Only "sessionId" came: the new id is what the event now carries.
    const auto camel = StatusDriverRouting::readdressed(
        parse({{"hook_event_name", "Stop"}, {"sessionId", "old-camel"}}), "parent");
    ASSERT_TRUE(camel.has_value());
    EXPECT_EQ(camel->sessionId, "parent");
    EXPECT_FALSE(camel->rawJSON.contains("sessionId"));

    for (const JSONValue& hostId : {JSONValue("host-1"), JSONValue(nullptr), JSONValue(3)})
        EXPECT_EQ(StatusDriverRouting::readdressed(
                      parse({{"hook_event_name", "Stop"}, {"session_id", "s"}, {"_remote_host_id", hostId}}),
                      "parent"),
                  std::nullopt)
            << hostId.dump();
}

} // namespace
} // namespace vidav
