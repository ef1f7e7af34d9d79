#include "../AppState/AppStateTestSupport.h"
#include "../HookServer/HookServerHarness.h"
#include "TestSupport.h"

#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "ZovirOrez/Bridge/SocketPath.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class AppStateHookServerHostTest : public ::testing::Test, protected testing::AppStateFixture {
protected:
    AppStateHookServerHost host{*state};
};

TEST_F(AppStateHookServerHostTest, TheRealBridgeIsAnsweredThroughTheApplicationState) {
    IoThread io;
    HookServer server(host, queue, io, clock.clock(), settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    server.start();
    testing::BridgeChild bridge({"--source", "claude"},
                                R"({"hook_event_name":"Stop","session_id":"s1","cwd":"/w"})");
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return bridge.exited(); }));
    EXPECT_EQ(bridge.exitStatus(), 0);
    ASSERT_EQ(host.recentHookEvents().size(), 1u);
    EXPECT_EQ(host.recentHookEvents()[0].sessionId, "s1");
    EXPECT_EQ(host.recentHookEvents()[0].source, "claude");
}

TEST_F(AppStateHookServerHostTest, APermissionApprovedOnTheRealStateMakesTheRealBridgePrintAllow) {
    IoThread io;
    HookServer server(host, queue, io, clock.clock(), settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    server.start();
    testing::BridgeChild bridge(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/work/p","tool_name":"Write",)"
        R"("tool_input":{"file_path":"/work/p/a"}})");
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 1; }));
    EXPECT_TRUE(state->cards().contains("s1"));
    EXPECT_FALSE(bridge.exited()) << "the bridge waits for the user's answer";
    const std::string promptId = state->permissions()[0].promptId();
    EXPECT_TRUE(promptId.starts_with("conn:")) << promptId;

    state->approvePermission(false, promptId);
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return bridge.exited(); }));
    EXPECT_EQ(bridge.exitStatus(), 0);
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();
    EXPECT_TRUE(state->permissions().empty());
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return server.heldConnectionCount() == 0; }));
}

TEST_F(AppStateHookServerHostTest, AlwaysAllowOnACodexBashRequestIsStoredInCodexsRulesAndAllows) {
    testing::ScopedVariable codexHomeVariable("CODEX_HOME");
    testing::TemporaryDirectory codexHome("vidav-codex-home");
    ::setenv("CODEX_HOME", codexHome.path().c_str(), 1);
    IoThread io;
    // The server's own default reads the same Codex home: no reviewer is named there, so the ask is held.
    HookServer::Options options;
    options.log = [](Logger::Level, std::string_view) {};
    HookServer server(host, queue, io, clock.clock(), settings, std::move(options));
    ASSERT_TRUE(server.start().has_value());
    testing::BridgeChild bridge(
        {"--source", "codex"},
        R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/work/p","transcript_path":"/nowhere",)"
        R"("tool_name":"Bash","tool_input":{"command":"git commit -m \"x y\""}})");
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 1; }));
    EXPECT_TRUE(state->permissions()[0].allowsPersistentApproval());

    state->approvePermission(true, state->permissions()[0].promptId());
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return bridge.exited(); }));
    EXPECT_NE(bridge.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << bridge.standardOutput();
    const std::string rules = testing::readFile(codexHome.path() / "rules" / "vidav.rules");
    EXPECT_NE(rules.find(R"(pattern = ["git", "commit", "-m"],)"), std::string::npos) << rules;
}

TEST_F(AppStateHookServerHostTest, AnAnsweredBridgeFinishesWhileALaterOneIsStillHeld) {
    IoThread io;
    HookServer server(host, queue, io, clock.clock(), settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    server.start();
    const auto ask = [](const std::string& session) {
        return R"({"hook_event_name":"PermissionRequest","session_id":")" + session +
               R"(","cwd":"/work/p","tool_name":"Write","tool_input":{"file_path":"/work/p/a"}})";
    };
    testing::BridgeChild first({"--source", "claude"}, ask("s1"));
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 1; }));
    // Started while the first connection is open: it must not inherit that connection, or the first bridge
    // would wait for the end of its reply until this one finished.
    testing::BridgeChild second({"--source", "claude"}, ask("s2"));
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 2; }));

    state->approvePermission(false, state->permissions()[0].promptId());
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return first.exited(); }));
    EXPECT_NE(first.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << first.standardOutput();
    EXPECT_FALSE(second.exited());
}

TEST_F(AppStateHookServerHostTest, FindsCardsByProviderIdAndByPluginProcess) {
    SessionSnapshot& card = addCard("card-1");
    card.providerSessionId = "thread-9";
    card.cliPid = 4242;
    card.source = "claude";
    EXPECT_EQ(host.findSessionId("thread-9"), "card-1");
    EXPECT_EQ(host.findSessionId("card-1"), "card-1");
    EXPECT_EQ(host.findSessionId("thread-8"), std::nullopt);
    EXPECT_EQ(host.pluginSessionId("claude", 4242), "card-1");
    EXPECT_EQ(host.pluginSessionId("claude", 4243), std::nullopt);
    EXPECT_EQ(host.sessionIds(), (std::set<std::string>{"card-1"}));
    EXPECT_EQ(host.peerDisconnectSessionId(
                  testing::parseHookEvent(JSONValue{{"hook_event_name", "PermissionRequest"}})),
              "default");
}

TEST_F(AppStateHookServerHostTest, APeerDisconnectWithdrawsItsHeldAsk) {
    addCard("s1");
    const testing::HeldConnection kept = queuePermission("s1", "conn:6");
    const testing::HeldConnection dropped = queuePermission("s1", "conn:7");
    host.handlePeerDisconnect("s1", "conn:7");
    ASSERT_EQ(state->permissions().size(), 1u);
    EXPECT_EQ(state->permissions()[0].promptId(), "conn:6");
}

TEST_F(AppStateHookServerHostTest, AnAskCarriedToTheParentIsAnsweredOnTheChildsRealBridge) {
    IoThread io;
    HookServer server(host, queue, io, clock.clock(), settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    server.start();
    addCard("parent");
    testing::BridgeChild permission(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"child","cwd":"/work/p","tool_name":"Write",)"
        R"("tool_input":{"file_path":"/work/p/a"}})");
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 1; }));
    const std::string permissionId = state->permissions()[0].promptId();

    ASSERT_TRUE(state->carryHeldAsksBeforeWithdrawal("child", "parent", std::nullopt));
    EXPECT_EQ(state->permissions()[0].promptId(), permissionId);
    EXPECT_EQ(PanelPromptAnswers::requestSessionId(state->permissions()[0].event()), "parent");
    std::set<std::string> parentPrompts;
    for (const auto& prompt : state->cards().at("parent").openPrompts)
        parentPrompts.insert(prompt.id);
    EXPECT_EQ(parentPrompts, std::set<std::string>{permissionId});

    state->approvePermission(false, permissionId);
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return permission.exited(); }));
    EXPECT_EQ(permission.exitStatus(), 0);
    EXPECT_NE(permission.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << permission.standardOutput();
}

TEST_F(AppStateHookServerHostTest, AQuestionCarriedToTheParentIsAnsweredOnTheChildsRealBridge) {
    IoThread io;
    HookServer server(host, queue, io, clock.clock(), settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    server.start();
    addCard("parent");
    testing::BridgeChild ask(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"child","cwd":"/work/p",)"
        R"("tool_name":"AskUserQuestion","tool_input":{"questions":[{"question":"Which colour?",)"
        R"("header":"Colour","multiSelect":false,"options":[{"label":"Red","description":"warm"},)"
        R"({"label":"Blue","description":"cool"}]}]}})");
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->questions().size() == 1; }));
    const std::string questionId = state->questions()[0].promptId();

    ASSERT_TRUE(state->carryHeldAsksBeforeWithdrawal("child", "parent", std::nullopt));
    ASSERT_EQ(state->questions().size(), 1u);
    EXPECT_EQ(state->questions()[0].promptId(), questionId);
    EXPECT_EQ(PanelPromptAnswers::requestSessionId(state->questions()[0].event()), "parent");
    ASSERT_NE(state->visibleQuestion("parent"), nullptr);

    // A structured question asked as a permission takes the card's per-question answers only.
    state->answerQuestion("Blue", questionId);
    ASSERT_EQ(state->questions().size(), 1u);
    state->answerQuestionMulti({{"Which colour?", "Blue"}}, questionId);
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return ask.exited(); }));
    EXPECT_EQ(ask.exitStatus(), 0);
    EXPECT_NE(ask.standardOutput().find("Blue"), std::string::npos) << ask.standardOutput();
    EXPECT_TRUE(state->questions().empty());
}

TEST_F(AppStateHookServerHostTest, AFoldedChildsAskOnTheRealBridgeIsAnsweredOnItsOwnCardOnceItsParentLeaves) {
    IoThread io;
    HookServer server(host, queue, io, clock.clock(), settings,
                      HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
    server.start();
    // Whatever process runs the hook counts as a print child of the Claude session at pid 400.
    const TimePoint started = testing::kAppStateStart - 1h;
    ClaudeChildLink::ProcessFacts facts;
    facts.live = [started](std::int32_t pid) -> std::optional<ClaudeChildLink::ProcessGeneration> {
        return ClaudeChildLink::ProcessGeneration{pid, pid == 400 ? started : started + 5s};
    };
    facts.parentOf = [](std::int32_t pid) -> std::optional<std::int32_t> { return pid == 400 ? 1 : 400; };
    facts.arguments = [](std::int32_t pid) -> std::optional<std::vector<std::string>> {
        if (pid == 400)
            return std::vector<std::string>{"claude"};
        return std::vector<std::string>{"claude", "-p", "hi"};
    };
    facts.environment = [](std::int32_t pid) -> std::optional<std::map<std::string, std::string>> {
        if (pid == 400)
            return std::map<std::string, std::string>{};
        return std::map<std::string, std::string>{
            {"CLAUDE_CODE_CHILD_SESSION", "1"}, {"CLAUDE_CODE_SESSION_ID", "parent"}, {"CLAUDE_PID", "400"}};
    };
    state->claudeChildren().setProcessFacts(std::move(facts));
    SessionSnapshot& parent = addCard("parent");
    parent.cliPid = 400;
    parent.cliStartTime = started;

    testing::BridgeChild permission(
        {"--source", "claude"},
        R"({"hook_event_name":"PermissionRequest","session_id":"child","cwd":"/work/p","tool_name":"Write",)"
        R"("tool_input":{"file_path":"/work/p/a"}})");
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return state->permissions().size() == 1; }));
    ASSERT_EQ(PanelPromptAnswers::requestSessionId(state->permissions()[0].event()), "parent") << "folded";
    EXPECT_FALSE(state->cards().contains("child"));
    const std::string permissionId = state->permissions()[0].promptId();

    state->removeSession("parent", StatusRemovalReason::sessionEnded);
    ASSERT_EQ(state->permissions().size(), 1u);
    EXPECT_EQ(PanelPromptAnswers::requestSessionId(state->permissions()[0].event()), "child");
    ASSERT_TRUE(state->cards().contains("child"));
    EXPECT_EQ(state->cards().at("child").status, AgentActivity::needsInput);
    EXPECT_FALSE(permission.exited()) << "the child still waits for the answer";

    state->approvePermission(false, permissionId);
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return permission.exited(); }));
    EXPECT_EQ(permission.exitStatus(), 0);
    EXPECT_NE(permission.standardOutput().find(R"("behavior":"allow")"), std::string::npos)
        << permission.standardOutput();
}

} // namespace
} // namespace vidav
