#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/CodexTerminalSessions.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

TEST(CodexTerminalRuleCard, HoldsForLocalCodexCardsOutsideTheDesktopApp) {
    struct Case {
        const char* what;
        std::string source;
        std::optional<std::string> remoteHostId;
        bool terminalHook;
        std::optional<std::string> bundle;
        std::string key;
        bool expected;
    };
    const std::vector<Case> cases{
        {"terminal hook", "codex", std::nullopt, true, std::nullopt, "t1", true},
        {"terminal hook, even in the app's bundle", "codex", std::nullopt, true, "com.openai.codex", "t1",
         true},
        {"blank remote host counts as none", "codex", " \n", true, std::nullopt, "t1", true},
        {"remote", "codex", "host-1", true, std::nullopt, "t1", false},
        {"the desktop app's bundle", "codex", std::nullopt, false, "com.openai.codex", "t1", false},
        {"another app's bundle", "codex", std::nullopt, false, "com.trae.app", "t1", true},
        {"desktop thread key", "codex", std::nullopt, false, std::nullopt, "codexapp:abc", false},
        {"plain key", "codex", std::nullopt, false, std::nullopt, "abc", true},
        {"not codex", "claude", std::nullopt, true, std::nullopt, "abc", false},
    };
    for (const Case& each : cases) {
        SessionSnapshot card(std::nullopt, VidavClock{[] { return TimePoint{}; }});
        card.source = each.source;
        card.remoteHostId = each.remoteHostId;
        card.codexTerminalHook = each.terminalHook;
        card.termBundleId = each.bundle;
        EXPECT_EQ(CodexTerminalRule::isLocalCodexTerminalCard(card, each.key), each.expected) << each.what;
    }
}

SessionSnapshot terminalRuleCard() {
    SessionSnapshot card(std::nullopt, VidavClock{[] { return TimePoint{}; }});
    card.source = "codex";
    return card;
}

HookEvent terminalRuleEvent(const char* payload) {
    auto event = HookEvent::fromJSON(JSONValue::parse(payload));
    EXPECT_TRUE(event) << payload;
    return event.value_or(HookEvent{});
}

TEST(CodexTerminalRuleCard, DaemonHostedOnlyWhenTheDaemonFlagIsSetOnALocalTerminalCard) {
    SessionSnapshot card = terminalRuleCard();
    EXPECT_FALSE(CodexTerminalRule::isDaemonHostedCard(card, "t1"));
    card.codexDaemonHosted = true;
    EXPECT_TRUE(CodexTerminalRule::isDaemonHostedCard(card, "t1"));
    EXPECT_FALSE(CodexTerminalRule::isDaemonHostedCard(card, "codexapp:t1"));
    card.remoteHostId = "host-1";
    EXPECT_FALSE(CodexTerminalRule::isDaemonHostedCard(card, "t1"));
}

TEST(CodexTerminalRuleCard, ATerminalHookClearsTheProcessAndATrueDaemonReadingTheTerminal) {
    SessionMap sessions;
    SessionSnapshot card = terminalRuleCard();
    card.cliPid = 4242;
    card.cliStartTime = TimePoint(std::chrono::seconds(1700000000));
    card.ttyPath = "/dev/pts/3";
    card.capturedEnvironment = {{"TMUX_PANE", "%1"}};
    sessions.emplace("t1", card);

    EXPECT_FALSE(CodexTerminalRule::noteHook(
        terminalRuleEvent(R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1"})"), sessions,
        "absent"));
    EXPECT_FALSE(CodexTerminalRule::noteHook(
        terminalRuleEvent(
            R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_codex_hook_host":"app"})"),
        sessions, "t1"));
    EXPECT_EQ(sessions.at("t1").cliPid, 4242);
    EXPECT_TRUE(CodexTerminalRule::noteHook(
        terminalRuleEvent(R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1"})"), sessions,
        "t1"));
    EXPECT_TRUE(sessions.at("t1").codexTerminalHook);
    EXPECT_FALSE(sessions.at("t1").cliPid);
    EXPECT_FALSE(sessions.at("t1").cliStartTime);

    // A false reading is stored and keeps the terminal.
    EXPECT_FALSE(CodexTerminalRule::noteDaemonReading(
        terminalRuleEvent(
            R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_codex_hook_daemon":false})"),
        sessions, "t1"));
    EXPECT_EQ(sessions.at("t1").codexDaemonHosted, false);
    EXPECT_EQ(sessions.at("t1").ttyPath, "/dev/pts/3");
    // A true one forgets the terminal, but the card stays a terminal hook's.
    EXPECT_TRUE(CodexTerminalRule::noteDaemonReading(
        terminalRuleEvent(
            R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_codex_hook_daemon":true})"),
        sessions, "t1"));
    EXPECT_EQ(sessions.at("t1").codexDaemonHosted, true);
    EXPECT_FALSE(sessions.at("t1").ttyPath);
    EXPECT_TRUE(sessions.at("t1").capturedEnvironment.empty());
    EXPECT_TRUE(sessions.at("t1").codexTerminalHook);
}

TEST(CodexTerminalRuleCard, TheApplicationAddsOnlyATrueDaemonReadingTheBridgeLeftOut) {
    std::vector<std::int32_t> asked;
    const auto daemonAt = [&asked](std::int32_t pid) {
        asked.push_back(pid);
        return pid == 77;
    };
    struct Case {
        const char* payload;
        bool stamped;
    };
    const Case cases[] = {
        {R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_ppid":77})", true},
        {R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_ppid":78})", false},
        {R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_ppid":77,"_codex_hook_daemon":false})",
         false},
        {R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_ppid":"77"})", false},
        {R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_ppid":0})", false},
        {R"({"hook_event_name":"Stop","_source":"codex","session_id":"t1","_ppid":77,"_remote_host_id":"h"})",
         false},
        {R"({"hook_event_name":"Stop","_source":"claude","session_id":"t1","_ppid":77})", false},
    };
    for (const Case& each : cases) {
        const HookEvent event = terminalRuleEvent(each.payload);
        const HookEvent result = CodexTerminalRule::withHostDaemonReading(event, daemonAt);
        const auto flag = result.rawJSON.find("_codex_hook_daemon");
        EXPECT_EQ(flag != result.rawJSON.end() && *flag == true, each.stamped) << each.payload;
        if (!each.stamped) {
            EXPECT_EQ(result.rawJSON, event.rawJSON) << each.payload;
        }
    }
    EXPECT_EQ(asked, (std::vector<std::int32_t>{77, 78})) << "the test runs only for a usable parent pid";
}

} // namespace
} // namespace vidav::testing
