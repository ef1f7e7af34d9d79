#include "ZovirOrez/Hooks/HookEvent.h"

#include "TestSupport.h"

#include "HookEventParsing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

HookEvent parse(const JSONValue& payload) {
    return testing::parseHookEvent(payload);
}

TEST(HookEventTests, RejectsPayloadsThatAreNotObjectsOrHaveNoEventName) {
    for (std::string bytes : {R"([{"hook_event_name":"Stop"}])", R"("Stop")", "42", "null", "", "{", "{}",
                              R"({"hook_event_name":"   "})", R"({"hook_event_name":"\n\t"})",
                              R"({"hook_event_name":7,"session_id":"abc"})", R"({"event":"Stop"})"})
        EXPECT_FALSE(HookEvent::from(bytes).has_value()) << bytes;
    // A NUL would end the parser's input early: what follows it must not pass unread.
    using namespace std::string_view_literals;
    EXPECT_FALSE(HookEvent::from("{\"hook_event_name\":\"Stop\"}\0junk"sv).has_value());
}

TEST(HookEventTests, ATextCutInsideAnEmojiStillReads) {
    // JavaScript writes a string cut between the halves of a surrogate pair with a lone escape.
    const auto event =
        HookEvent::from(R"({"hook_event_name":"PreToolUse","session_id":"s","tool_name":"Bash",)"
                        R"("tool_input":{"command":"echo \ud83d","description":"\udc00 and \ud83d\ude00"}})");
    ASSERT_TRUE(event.has_value());
    ASSERT_TRUE(event->toolInput.has_value());
    EXPECT_EQ(event->toolInput->at("command"), "echo \xEF\xBF\xBD");
    EXPECT_EQ(event->toolInput->at("description"), "\xEF\xBF\xBD and \xF0\x9F\x98\x80");
    EXPECT_EQ(event->toolName, "Bash");
}

TEST(HookEventTests, DeeplyNestedPayloadIsUnreadableNotACrash) {
    std::string bytes = R"({"hook_event_name":"Stop","tool_input":)";
    for (int i = 0; i < 100000; ++i)
        bytes += "[";
    for (int i = 0; i < 100000; ++i)
        bytes += "]";
    bytes += "}";
    EXPECT_FALSE(HookEvent::from(bytes).has_value());

    // Ordinary nesting still parses.
    std::string shallow = R"({"hook_event_name":"Stop","x":[[[[[[[[[[1]]]]]]]]]]})";
    EXPECT_TRUE(HookEvent::from(shallow).has_value());
}

TEST(HookEventTests, EventNameIsTrimmedNotMappedAndFoundThroughFallBackKeys) {
    EXPECT_EQ(parse({{"hook_event_name", " Stop\n"}}).eventName, "Stop");
    EXPECT_EQ(parse({{"hook_event_name", "AfterAgent"}}).eventName, "AfterAgent");
    EXPECT_EQ(parse({{"hook_event_name", 7}, {"eventName", "Stop"}}).eventName, "Stop");
    EXPECT_EQ(parse({{"hook_event_name", " "}, {"hookEventName", "PreToolUse"}}).eventName, "PreToolUse");
    EXPECT_EQ(parse({{"eventName", "b"}, {"event_name", "a"}}).eventName, "a");
}

TEST(HookEventTests, SessionIdAndRemotePrefix) {
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}, {"session_id", " abc "}}).sessionId, "abc");
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}, {"sessionId", "abc"}}).sessionId, "abc");
    EXPECT_EQ(
        parse({{"hook_event_name", "Stop"}, {"session_id", "abc"}, {"_remote_host_id", "h1"}}).sessionId,
        "remote:h1:abc");
    // The host id goes in as sent.
    EXPECT_EQ(
        parse({{"hook_event_name", "Stop"}, {"session_id", "abc"}, {"_remote_host_id", " h1 "}}).sessionId,
        "remote: h1 :abc");
    EXPECT_EQ(
        parse({{"hook_event_name", "Stop"}, {"session_id", "abc"}, {"_remote_host_id", "  "}}).sessionId,
        "abc");
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}, {"session_id", "abc"}, {"_remote_host_id", 5}}).sessionId,
              "abc");
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}, {"_remote_host_id", "h1"}}).sessionId, std::nullopt);
}

TEST(HookEventTests, AgentIdIsTakenExactlyAsSent) {
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}, {"agent_id", ""}}).agentId, std::optional<std::string>(""));
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}, {"agent_id", " a1 "}}).agentId, " a1 ");
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}, {"agent_id", 3}}).agentId, std::nullopt);
    EXPECT_EQ(parse({{"hook_event_name", "Stop"}}).agentId, std::nullopt);
}

TEST(HookEventTests, AnAgentThatNamesNoParentIsNoSubagent) {
    struct Case {
        JSONValue parent;
        std::optional<std::string> agentId;
    };
    const std::vector<Case> cases{
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"agent-main", "agent-sub"},
        // Any other value says nothing about the parent: the id stands as for agents that send no parent.
        {7, "agent-sub"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            parse(
                {{"hook_event_name", "tool_call"}, {"agent_id", "agent-sub"}, {"parent_agent_id", c.parent}})
                .agentId,
            c.agentId)
            << c.parent.dump();
}

TEST(HookEventTests, ToolFieldsThroughTopLevelNestedAndToolCallKeys) {
    JSONValue nestedTool = {
        {"hook_event_name", "PreToolUse"},
        {"tool", {{"name", "Read"}, {"id", "t1"}, {"input", {{"file_path", "/a/b.txt"}}}}}};
    HookEvent event = parse(nestedTool);
    EXPECT_EQ(event.toolName, "Read");
    EXPECT_EQ(event.toolUseId, "t1");
    EXPECT_EQ(event.toolInput, (JSONValue{{"file_path", "/a/b.txt"}}));
    EXPECT_EQ(event.toolDescription(), "b.txt");

    event =
        parse({{"hook_event_name", "PreToolUse"}, {"toolCall", {{"name", "Edit"}, {"args", {{"x", 1}}}}}});
    EXPECT_EQ(event.toolName, "Edit");
    EXPECT_EQ(event.toolInput, (JSONValue{{"x", 1}}));

    // The top level wins over containers; a text "tool" names the tool; blank names are passed over.
    event = parse({{"hook_event_name", "PreToolUse"},
                   {"tool_name", "  "},
                   {"tool", " Bash "},
                   {"data", {{"name", "Other"}}},
                   {"toolUseId", "u1"},
                   {"tool_use", {{"id", "u2"}}},
                   {"input", "not an object"},
                   {"args", JSONValue::object()},
                   {"payload", {{"input", {{"y", 2}}}}}});
    EXPECT_EQ(event.toolName, "Bash");
    EXPECT_EQ(event.toolUseId, "u1");
    EXPECT_EQ(event.toolInput, JSONValue::object()); // an empty object counts

    // Container order is the outer loop.
    event = parse({{"hook_event_name", "PreToolUse"},
                   {"data", {{"name", "FromData"}, {"tool_input", {{"d", 1}}}}},
                   {"payload", {{"tool_name", "FromPayload"}, {"params", {{"p", 1}}}}},
                   {"toolUse", {{"toolUseId", " u3 "}}}});
    EXPECT_EQ(event.toolName, "FromPayload");
    EXPECT_EQ(event.toolInput, (JSONValue{{"p", 1}}));
    EXPECT_EQ(event.toolUseId, "u3");

    event = parse({{"hook_event_name", "Stop"}});
    EXPECT_EQ(event.toolName, std::nullopt);
    EXPECT_EQ(event.toolUseId, std::nullopt);
    EXPECT_EQ(event.toolInput, std::nullopt);
}

TEST(HookEventTests, RawPayloadKeepsEveryKey) {
    JSONValue payload = {
        {"hook_event_name", "Stop"}, {"_source", "claude"}, {"_ppid", 12}, {"nested", {1, 2}}};
    EXPECT_EQ(parse(payload).rawJSON, payload);
}

TEST(HookEventTests, ParsesARealClaudePayload) {
    auto event = HookEvent::from(
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/03-PreToolUse.json")));
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(event->eventName, "PreToolUse");
    EXPECT_EQ(event->toolName, "Bash");
    EXPECT_EQ(event->sessionId, "4433de9e-3fd4-4ce7-a3e6-034553ca1efe");
    EXPECT_EQ(event->toolUseId, "toolu_60198fb6f6af4922a532");
    EXPECT_EQ(event->toolDescription(), "Say hello\nCommand:\necho hello-from-mock");
}

struct DescriptionCase {
    const char* name;
    JSONValue payload;
    std::optional<std::string> expected;
};

JSONValue tool(const char* name, JSONValue input) {
    return {{"hook_event_name", "PreToolUse"}, {"tool_name", name}, {"tool_input", std::move(input)}};
}

TEST(HookEventTests, ToolDescriptions) {
    const std::string longCommand(100, 'c');
    const DescriptionCase cases[] = {
        {"read range", tool("Read", {{"file_path", "/x/y.txt"}, {"StartLine", 10}, {"EndLine", 20}}),
         "y.txt:10-20"},
        {"read offset", tool("Read", {{"file_path", "/x/y.txt"}, {"offset", 5}}), "y.txt:5"},
        {"read start only", tool("Read", {{"file_path", "/x/y.txt"}, {"StartLine", 10}}), "y.txt"},
        {"read float lines",
         tool("view_file", {{"AbsolutePath", "/x/y.txt"}, {"StartLine", 1.0}, {"EndLine", 2.5}}), "y.txt"},
        {"read huge lines",
         tool("Read", {{"file_path", "y.txt"}, {"StartLine", 18446744073709551615ull}, {"EndLine", -1}}),
         "y.txt:18446744073709551615--1"},
        // The first present key decides: a number under "AbsolutePath" hides "file_path"; the payload speaks.
        {"read bad absolute path",
         {{"hook_event_name", "PreToolUse"},
          {"tool_name", "Read"},
          {"tool_input", {{"AbsolutePath", 3}, {"file_path", "/x/y.txt"}}},
          {"message", "reading"}},
         "reading"},
        {"read trailing slash", tool("read_file", {{"file_path", "/x/dir/"}}), "dir"},
        {"read root", tool("read_file", {{"file_path", "/"}}), "/"},
        {"bash both", tool("Bash", {{"description", "List files"}, {"command", "ls -la"}}),
         "List files\nCommand:\nls -la"},
        {"bash contains", tool("Bash", {{"description", "Run ls -la now"}, {"command", "ls -la"}}),
         "Run ls -la now"},
        {"bash equal", tool("run_command", {{"description", "ls"}, {"CommandLine", " ls "}}), "ls"},
        {"bash blank description", tool("Bash", {{"description", "  "}, {"command", "ls -la"}}), "ls -la"},
        {"bash multi-line", tool("Bash", {{"command", "\n a\nb \n"}}), "a\nb"},
        {"bash long command never cut", tool("Bash", {{"command", longCommand}}), longCommand},
        {"bash command line wins even when not text",
         tool("execute_command", {{"CommandLine", 1}, {"command", "ls"}, {"description", "d"}}), "d"},
        {"bash nothing", tool("Bash", {{"timeout", 5}}), std::nullopt},
        {"edit", tool("Edit", {{"file_path", "/p/q.cpp"}}), "q.cpp"},
        {"write target", tool("write_to_file", {{"TargetFile", "/p/r.md"}, {"file_path", "/p/q.cpp"}}),
         "r.md"},
        {"grep with path", tool("Grep", {{"pattern", "needle"}, {"path", "/src/app"}}), "needle in app"},
        {"grep without path", tool("Grep", {{"pattern", "needle"}}), "needle"},
        {"grep bad search path", tool("grep_search", {{"Query", "q"}, {"SearchPath", 1}, {"path", "/a"}}),
         "q"},
        {"glob", tool("Glob", {{"pattern", " **/*.h"}}), " **/*.h"},
        {"web search", tool("WebSearch", {{"query", "icu graphemes"}}), "icu graphemes"},
        {"web fetch", tool("WebFetch", {{"url", "https://user@docs.example.org:8443/a?b#c"}}),
         "docs.example.org"},
        {"web fetch not a url",
         tool("WebFetch", {{"url", "this is certainly not a url but a long sentence of words"}}),
         "this is certainly not a url but a long s"},
        {"task description", tool("Task", {{"description", " x "}, {"prompt", "p"}}), " x "},
        {"task prompt", tool("Agent", {{"description", ""}, {"prompt", std::string(50, 'p')}}),
         std::string(40, 'p')},
        {"todo", tool("TodoWrite", {{"todos", JSONValue::array()}}), "Updating tasks"},
        {"other file", tool("mcp__x", {{"file_path", "/a/b"}, {"command", "c"}}), "b"},
        {"other skips non-text", tool("mcp__x", {{"file_path", 1}, {"pattern", 2}, {"command", longCommand}}),
         std::string(60, 'c')},
        {"no tool name", {{"hook_event_name", "PreToolUse"}, {"tool_input", {{"prompt", "hello"}}}}, "hello"},
        {"payload message", {{"hook_event_name", "Notification"}, {"message", "  done  "}}, "done"},
        {"payload data status", {{"hook_event_name", "Notification"}, {"data", {{"status", "ok"}}}}, "ok"},
        {"payload empty agent type", {{"hook_event_name", "SubagentStart"}, {"agent_type", ""}}, ""},
        {"payload after a failed rule",
         {{"hook_event_name", "PreToolUse"},
          {"tool_name", "Read"},
          {"tool_input", {{"offset", 1}}},
          {"summary", "s"}},
         "s"},
        {"nothing", {{"hook_event_name", "Stop"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse(c.payload).toolDescription(), c.expected) << c.name;
}

TEST(HookEventTests, CutDescriptionsNeverSplitACharacter) {
    // Every place a description is cut, with the last character kept being a flag (two code points) or a
    // letter with combining marks: the cut keeps it whole and counts it as one.
    const std::string flag = "\U0001F1EB\U0001F1F7";
    const std::string marked = "e\u0301\u0323";
    const std::string tail = flag + marked + std::string(40, 'z');
    const auto command = [](const std::string& text) { return tool("Custom", {{"command", text}}); };
    const auto prompt = [](const std::string& text) { return tool("Custom", {{"prompt", text}}); };
    const auto taskPrompt = [](const std::string& text) {
        return tool("Task", {{"description", ""}, {"prompt", text}});
    };
    const auto url = [](const std::string& text) { return tool("WebFetch", {{"url", text}}); };
    const auto payloadPrompt = [](const std::string& text) {
        return JSONValue{{"hook_event_name", "UserPromptSubmit"}, {"prompt", text}};
    };
    struct CutCase {
        const char* name;
        std::size_t limit;
        std::string lastKept;
        std::function<JSONValue(const std::string&)> payload;
    };
    const CutCase cases[] = {
        {"unlisted tool's command", 60, flag, command}, {"unlisted tool's command", 60, marked, command},
        {"unlisted tool's prompt", 40, flag, prompt},   {"task prompt", 40, marked, taskPrompt},
        {"web fetch of no URL", 40, flag, url},         {"payload prompt", 40, marked, payloadPrompt},
    };
    for (const auto& c : cases) {
        const std::string kept = std::string(c.limit - 1, 'a') + c.lastKept;
        EXPECT_EQ(parse(c.payload(kept + tail)).toolDescription(), kept) << c.name << ", " << c.lastKept;
        // A text no longer than the limit comes back whole.
        EXPECT_EQ(parse(c.payload(kept)).toolDescription(), kept) << c.name << ", " << c.lastKept;
    }
}

TEST(HookEventTests, NormalizedMultilineString) {
    const JSONValue text = " a\nb \n";
    const JSONValue blank = " \n";
    const JSONValue number = 3;
    EXPECT_EQ(HookEvent::normalizedMultilineString(&text), "a\nb");
    EXPECT_EQ(HookEvent::normalizedMultilineString(&blank), std::nullopt);
    EXPECT_EQ(HookEvent::normalizedMultilineString(&number), std::nullopt);
    EXPECT_EQ(HookEvent::normalizedMultilineString(nullptr), std::nullopt);
}

} // namespace
} // namespace vidav
