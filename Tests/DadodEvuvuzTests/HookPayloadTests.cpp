#include "DadodEvuvuz/BridgeCommandLine.h"
#include "DadodEvuvuz/HookPayload.h"
// The header only names JSON values: it must not cost every source that includes it the whole JSON library.
#ifdef INCLUDE_NLOHMANN_JSON_HPP_
#error "HookPayload.h includes the full JSON header"
#endif
#include "DadodEvuvuz/HookPayloadText.h"

#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using Arguments = std::vector<std::string>;

TEST(BridgeCommandLine, ReadsTheFirstValueOfEachOptionAndNothingElse) {
    struct Case {
        Arguments arguments;
        BridgeCommandLine expected;
    };
    const std::vector<Case> cases{
        {{"--source", "claude", "--event", "Stop"}, {false, "claude", "Stop"}},
        {{"--source", "codex", "--source", "claude"}, {false, "codex", std::nullopt}},
        {{"--source"}, {false, std::nullopt, std::nullopt}},
        {{"--event", "--source"}, {false, std::nullopt, "--source"}},
        {{"extra", "--source", "", "--verbose"}, {false, "", std::nullopt}},
        {{"--source", "claude", "--statusline"}, {true, "claude", std::nullopt}},
        {{}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BridgeCommandLine::parse(c.arguments), c.expected) << ::testing::PrintToString(c.arguments);
}

HookPayloadText payloadText(std::string_view text) {
    auto payload = HookPayloadText::read(std::string(text));
    EXPECT_TRUE(payload.has_value()) << text;
    return std::move(*payload);
}

/// The object the application reads from what the bridge sends.
JSONValue sent(const HookPayloadText& payload) {
    return parseJSON(payload.request().joined()).value_or(JSONValue());
}

JSONValue repaired(const char* payload, std::optional<std::string> source = std::nullopt,
                   std::optional<std::string> event = std::nullopt) {
    HookPayloadText value = payloadText(payload);
    repairPayloadKeys(value, source, event);
    return sent(value);
}

TEST(HookPayload, RepairsOnlyAbsentKeysWithTrimmedText) {
    EXPECT_EQ(
        repaired(R"({"sessionId":"  a b \n","eventName":"","event":"Stop"})"),
        JSONValue::parse(
            R"({"sessionId":"  a b \n","eventName":"","event":"Stop","hook_event_name":"Stop","session_id":"a b"})"));
    // A key holding null is present, so it is never repaired (and such a payload is later dropped).
    EXPECT_EQ(repaired(R"({"session_id":null,"sessionId":"x"})"),
              JSONValue::parse(R"({"session_id":null,"sessionId":"x"})"));
    EXPECT_EQ(
        repaired(
            R"({"payload":{"session_id":" "},"data":{"sessionId":"d"},"conversationId":"c"})")["session_id"],
        "d");
    EXPECT_EQ(repaired(R"({"payload":"not an object","conversationId":" c "})")["session_id"], "c");
    EXPECT_EQ(repaired(R"({"sessionId":7})").contains("session_id"), false);
    EXPECT_EQ(repaired(R"({})", std::nullopt, "")["hook_event_name"], "")
        << "the --event value is taken as given";
}

TEST(HookPayload, RepairsCopilotAndClineSpellings) {
    EXPECT_EQ(
        repaired(R"({"toolName":"","tool_name":"old","toolArgs":"[1]","tool_input":{"k":1}})", "copilot"),
        JSONValue::parse(R"({"toolName":"","tool_name":"","toolArgs":"[1]","tool_input":{"k":1}})"));
    EXPECT_EQ(repaired(R"({"toolArgs":"{\"a\":1}","tool_input":{"k":1}})", "copilot")["tool_input"],
              JSONValue::parse(R"({"a":1})"));
    EXPECT_FALSE(repaired(R"({"toolName":"x"})", "Copilot").contains("tool_name"))
        << "the tag is compared exactly";

    const JSONValue post = repaired(R"({"postToolUse":{"toolName":"write","parameters":{"p":1}}})", "cline");
    EXPECT_EQ(post["tool_name"], "write");
    EXPECT_FALSE(post.contains("tool_input")) << "tool input comes only with a pre-tool-use name";
    const JSONValue pre = repaired(
        R"({"preToolUse":{"toolName":" ","parameters":{}},"postToolUse":{"toolName":"w"}})", "cline");
    EXPECT_EQ(pre["tool_name"], "w");
    EXPECT_EQ(repaired(R"({"hookEventName":"A","hookName":"B","taskId":"t"})", "cline")["hook_event_name"],
              "A");
}

TEST(HookPayload, ClassifiesBlockingEvents) {
    const HookPayloadText question = payloadText(R"({"question":"Proceed?"})");
    const HookPayloadText noQuestion = payloadText(R"({"question":["Proceed?"]})");
    using Source = std::optional<std::string>;
    EXPECT_TRUE(classifyEvent(Source("claude"), "PermissionRequest", noQuestion).isPermission);
    EXPECT_FALSE(classifyEvent(Source("claude"), "PreToolUse", noQuestion).isBlocking());
    EXPECT_TRUE(classifyEvent(Source("gemini"), "PreToolUse", noQuestion).isPermission);
    EXPECT_TRUE(classifyEvent(Source("google-antigravity"), "PreToolUse", noQuestion).isGeminiBasedSource);
    EXPECT_TRUE(classifyEvent(std::nullopt, "Notification", question).isQuestion);
    EXPECT_FALSE(classifyEvent(std::nullopt, "Notification", noQuestion).isBlocking());
    EXPECT_FALSE(classifyEvent(std::nullopt, "Stop", question).isBlocking());
}

TEST(HookPayload, WritesTerminalKeysFromTheEnvironment) {
    std::vector<std::string> askedPanes;
    TerminalProbes probes{
        .tmuxClientTTY = [&](const std::string& pane) -> std::optional<std::string> {
            askedPanes.push_back(pane);
            return "/dev/pts/9";
        },
        .terminalDevice = [] { return std::string("/dev/pts/4"); },
    };
    HookPayloadText payload = payloadText("{}");
    addTerminalKeys(payload,
                    {{"ITERM_SESSION_ID", "w0t1p0:ABC-123"},
                     {"TMUX", "/tmp/tmux-0/default,12,0"},
                     {"TMUX_PANE", "%2"},
                     {"ZELLIJ_PANE_ID", "5"},
                     {"SUPERSET_PANE_ID", ""},
                     {"SUPERSET_TERMINAL_ID", "t"},
                     {"KITTY_WINDOW_ID", ""},
                     {"PATH", "/bin"}},
                    probes);
    EXPECT_EQ(sent(payload), JSONValue::parse(R"({
        "_iterm_session":"ABC-123","_tmux":"/tmp/tmux-0/default,12,0","_tmux_pane":"%2","_tmux_client_tty":"/dev/pts/9",
        "_tty":"/dev/pts/4",
        "_captured_env":{"ITERM_SESSION_ID":"w0t1p0:ABC-123","TMUX":"/tmp/tmux-0/default,12,0","TMUX_PANE":"%2","ZELLIJ_PANE_ID":"5"}})"));
    EXPECT_EQ(askedPanes, std::vector<std::string>{"%2"});

    HookPayloadText quiet = payloadText(R"({"_tty":"kept when no device is found"})");
    addTerminalKeys(quiet,
                    {{"TMUX_PANE", "%2"},
                     {"ZELLIJ", "0"},
                     {"ZELLIJ_SESSION_NAME", "main"},
                     {"ITERM_SESSION_ID", "plain"},
                     {"SUPERSET_TERMINAL_ID", "t"}},
                    {.tmuxClientTTY = nullptr, .terminalDevice = [] { return std::string(); }});
    EXPECT_EQ(sent(quiet),
              JSONValue::parse(R"({"_tty":"kept when no device is found","_iterm_session":"plain",
        "_zellij":"0","_zellij_session_name":"main","_superset_pane_id":"t",
        "_captured_env":{"ITERM_SESSION_ID":"plain","TMUX_PANE":"%2"}})"));
}

// Gemini shows a deny's reason and gives it to the model; without one it says "No reason provided".
const std::string geminiDeny = R"({"decision":"deny","reason":"Denied in Quillmere."})";

TEST(HookPayload, TranslatesDecisionsOnlyForTheGeminiFamily) {
    const std::string allow =
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})";
    struct Case {
        std::string reply;
        bool gemini;
        std::string printed;
    };
    const std::vector<Case> cases{
        {"", true, ""},
        {allow, false, allow},
        {allow, true, R"({"decision":"allow"})"},
        {R"({"hookSpecificOutput":{"decision":{"behavior":"always","x":1}}})", true,
         R"({"decision":"allow"})"},
        {R"({"hookSpecificOutput":{"decision":{"behavior":"ask"}}})", true, geminiDeny},
        {R"({"hookSpecificOutput":{"decision":{"behavior":7}},"other":{"behavior":"deny"}})", true,
         geminiDeny},
        {"{}", true, "{}"},
        {R"(text "behavior":"always" text)", true, R"({"decision":"allow"})"},
        {std::string("\xff \"behavior\":\"allow\""), true, std::string("\xff \"behavior\":\"allow\"")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decisionOutput(c.reply, c.gemini), c.printed) << c.reply;
}

TEST(HookPayload, EveryPermissionReplyOfTheApplicationReachesGeminiAsItsDecision) {
    const std::string allowed = R"({"decision":"allow"})";
    const std::pair<std::string, std::string> cases[] = {
        {std::string(StatusReplies::allow), allowed},
        {std::string(StatusReplies::deny), geminiDeny},
        {StatusReplies::claudeAlwaysAllow("run_shell_command"), allowed},
        {StatusReplies::claudeAlwaysAllow("mcp__server__tool"), allowed},
        {StatusReplies::zcodeAlwaysAllow("run_shell_command"), allowed},
        {StatusReplies::askUserQuestionAllow(JSONValue({{"answers", {{"Q", "deny"}}}})), allowed},
        {std::string(StatusReplies::noDecision), "{}"},
    };
    for (const auto& [reply, printed] : cases) {
        EXPECT_EQ(decisionOutput(reply, true), printed) << reply;
        EXPECT_EQ(decisionOutput(reply, false), reply);
    }
}

} // namespace
} // namespace vidav
