#include "ZovirOrez/Status/StatusReplies.h"

#include "ZovirOrez/Hooks/HookEvent.h"

#include "HookEventParsing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

HookEvent parse(const JSONValue& payload) {
    return testing::parseHookEvent(payload);
}

HookEvent askUserQuestion(const JSONValue& toolInput) {
    return parse({{"hook_event_name", "PermissionRequest"},
                  {"tool_name", "AskUserQuestion"},
                  {"tool_input", toolInput}});
}

TEST(StatusRepliesTests, FixedBodiesAreByteExact) {
    EXPECT_EQ(
        StatusReplies::allow,
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow"}}})");
    EXPECT_EQ(StatusReplies::allow.size(), 92U);
    EXPECT_EQ(
        StatusReplies::deny,
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"deny"}}})");
    EXPECT_EQ(StatusReplies::deny.size(), 91U);
    EXPECT_EQ(StatusReplies::notificationSkipped,
              R"({"hookSpecificOutput":{"hookEventName":"Notification"}})");
    EXPECT_EQ(StatusReplies::notificationSkipped.size(), 55U);
    EXPECT_EQ(StatusReplies::noDecision, "{}");
}

TEST(StatusRepliesTests, ClaudeAlwaysAllowKeepsTheToolForTheSession) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"Bash",
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
         R"("updatedPermissions":[{"type":"addRules","rules":[{"toolName":"Bash","ruleContent":"*"}],)"
         R"("behavior":"allow","destination":"session"}]}}})"},
        {std::nullopt,
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
         R"("updatedPermissions":[{"type":"addRules","rules":[{"toolName":"","ruleContent":"*"}],)"
         R"("behavior":"allow","destination":"session"}]}}})"},
        // An MCP tool is allowed as a whole: its rule has no content.
        {"mcp__github__create_issue",
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
         R"("updatedPermissions":[{"type":"addRules","rules":[{"toolName":"mcp__github__create_issue"}],)"
         R"("behavior":"allow","destination":"session"}]}}})"},
        // Only the prefix "mcp__" marks one.
        {"mcp_Tool",
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
         R"("updatedPermissions":[{"type":"addRules","rules":[{"toolName":"mcp_Tool","ruleContent":"*"}],)"
         R"("behavior":"allow","destination":"session"}]}}})"},
        {"Write \"quoted\"",
         R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
         R"("updatedPermissions":[{"type":"addRules","rules":[{"toolName":"Write \"quoted\"","ruleContent":"*"}],)"
         R"("behavior":"allow","destination":"session"}]}}})"},
    };
    for (const auto& [tool, body] : cases)
        EXPECT_EQ(StatusReplies::claudeAlwaysAllow(tool), body) << tool.value_or("<none>");
}

TEST(StatusRepliesTests, ZcodeAlwaysAllowNamesTheToolOrFallsBackToAllow) {
    EXPECT_EQ(
        StatusReplies::zcodeAlwaysAllow("Bash"),
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
        R"("permissionUpdates":[{"type":"addRules","behavior":"allow","rules":[{"toolName":"Bash"}]}]}}})");
    EXPECT_EQ(
        StatusReplies::zcodeAlwaysAllow("mcp__x__y"),
        R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
        R"("permissionUpdates":[{"type":"addRules","behavior":"allow","rules":[{"toolName":"mcp__x__y"}]}]}}})");
    EXPECT_EQ(StatusReplies::zcodeAlwaysAllow(""), StatusReplies::allow);
    EXPECT_EQ(StatusReplies::zcodeAlwaysAllow(std::nullopt), StatusReplies::allow);
}

TEST(StatusRepliesTests, ZcodeEventsAreKnownByTheirNormalisedSource) {
    EXPECT_TRUE(
        StatusReplies::isZcodeEvent(parse({{"hook_event_name", "PermissionRequest"}, {"_source", "zcode"}})));
    EXPECT_TRUE(StatusReplies::isZcodeEvent(
        parse({{"hook_event_name", "PermissionRequest"}, {"_source", " Z-Code"}})));
    EXPECT_FALSE(StatusReplies::isZcodeEvent(
        parse({{"hook_event_name", "PermissionRequest"}, {"_source", "claude"}})));
    EXPECT_FALSE(
        StatusReplies::isZcodeEvent(parse({{"hook_event_name", "PermissionRequest"}, {"_source", 1}})));
    EXPECT_FALSE(StatusReplies::isZcodeEvent(parse({{"hook_event_name", "PermissionRequest"}})));
}

TEST(StatusRepliesTests, ApprovalTakesTheAgentsOwnAlwaysAllowForm) {
    const auto event = [](const char* source) {
        return parse({{"hook_event_name", "PermissionRequest"}, {"tool_name", "Bash"}, {"_source", source}});
    };
    struct Case {
        HookEvent event;
        bool always;
        std::string body;
    };
    const Case cases[] = {
        {event("claude"), false, std::string(StatusReplies::allow)},
        {event("zcode"), false, std::string(StatusReplies::allow)},
        {event("claude"), true, StatusReplies::claudeAlwaysAllow("Bash")},
        {event("gemini"), true, StatusReplies::claudeAlwaysAllow("Bash")},
        {parse({{"hook_event_name", "PermissionRequest"}, {"tool_name", "Bash"}}), true,
         StatusReplies::claudeAlwaysAllow("Bash")},
        {event("Z-Code"), true, StatusReplies::zcodeAlwaysAllow("Bash")},
        {parse({{"hook_event_name", "PermissionRequest"}, {"_source", "zcode"}}), true,
         std::string(StatusReplies::allow)},
        // Codex refuses an "updatedPermissions" it does not know.
        {event("codex"), true, std::string(StatusReplies::allow)},
        {event(" CODEX "), true, std::string(StatusReplies::allow)},
    };
    for (const auto& [hookEvent, always, body] : cases)
        EXPECT_EQ(StatusReplies::approval(hookEvent, always), body)
            << hookEvent.rawJSON.dump() << " " << always;
}

TEST(StatusRepliesTests, AnswerBodiesCarryTheirContentInAFixedOrder) {
    EXPECT_EQ(StatusReplies::notificationAnswer("yes"),
              R"({"hookSpecificOutput":{"hookEventName":"Notification","answer":"yes"}})");
    EXPECT_EQ(StatusReplies::notificationAnswer(""),
              R"({"hookSpecificOutput":{"hookEventName":"Notification","answer":""}})");
    EXPECT_EQ(
        StatusReplies::notificationAnswer("line\n\"two\" é"),
        "{\"hookSpecificOutput\":{\"hookEventName\":\"Notification\",\"answer\":\"line\\n\\\"two\\\" é\"}}");

    // The updated input's own keys keep the order they came in, even where a sorted writer would move them.
    const JSONValue updated = {{"zeta", 1}, {"answers", {{"Q", "A"}}}, {"alpha", true}};
    EXPECT_EQ(StatusReplies::askUserQuestionAllow(updated),
              R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
              R"("updatedInput":{"zeta":1,"answers":{"Q":"A"},"alpha":true}}}})");
}

TEST(StatusRepliesTests, StructuredQuestionsBecomeItemsWithUniqueAnswerKeys) {
    const JSONValue questions = JSONValue::array({
        {{"question", "Which colour?"},
         {"header", "Colour"},
         {"multiSelect", true},
         {"options", JSONValue::array({{{"label", "Red"}, {"description", "warm"}},
                                       {{"label", "Blue"}},
                                       {{"label", ""}, {"description", "no label"}},
                                       {{"description", 5}}})}},
        {{"question", "Which colour?"},
         {"multiSelect", "yes"},
         {"options", JSONValue::array({"Red", "Blue"})}},
        {{"question", "Which colour?"}, {"header", 3}, {"options", JSONValue::array()}},
        {{"header", "No text"}},
        {{"question", "Which colour?_2"}},
    });
    const auto items = StatusReplies::askUserQuestionItems(askUserQuestion({{"questions", questions}}));
    ASSERT_EQ(items.size(), 5U);

    EXPECT_EQ(items[0].payload, (QuestionPayload{"Which colour?", std::vector<std::string>{"Red", "Blue"},
                                                 std::vector<std::string>{"warm", ""}, "Colour", false}));
    EXPECT_EQ(items[0].answerKey, "Which colour?");
    EXPECT_TRUE(items[0].multiSelect);
    EXPECT_TRUE(items[0].allowsOther);

    // Options that are text, not objects, give no options at all; an empty list gives none either.
    EXPECT_EQ(items[1].payload,
              (QuestionPayload{"Which colour?", std::nullopt, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(items[1].answerKey, "Which colour?_2");
    EXPECT_FALSE(items[1].multiSelect);
    EXPECT_EQ(items[2].payload,
              (QuestionPayload{"Which colour?", std::nullopt, std::nullopt, std::nullopt, false}));
    EXPECT_EQ(items[2].answerKey, "Which colour?_3");

    EXPECT_EQ(items[3].payload.question, "Question");
    EXPECT_EQ(items[3].payload.header, "No text");
    EXPECT_EQ(items[3].answerKey, "Question");
    // A question whose own text is an earlier generated key moves on to the next free one.
    EXPECT_EQ(items[4].answerKey, "Which colour?_2_2");
    for (const auto& item : items) {
        EXPECT_FALSE(item.payload.isSecret);
        EXPECT_TRUE(item.allowsOther);
    }
}

// A description belongs to its option: an option without one leaves a gap, never its neighbour's text, and a
// description of an option that is not shown is not shown either.
TEST(StatusRepliesTests, DescriptionsStayWithTheirOptions) {
    using Texts = std::optional<std::vector<std::string>>;
    struct Case {
        const char* name;
        JSONValue options;
        Texts labels;
        Texts descriptions;
    };
    const std::vector<Case> cases = {
        {"the first has none",
         JSONValue::array({{{"label", "staging"}},
                           {{"label", "production"}, {"description", "Customers see it at once"}}}),
         std::vector<std::string>{"staging", "production"},
         std::vector<std::string>{"", "Customers see it at once"}},
        {"the middle one has a blank one",
         JSONValue::array({{{"label", "a"}, {"description", "first"}},
                           {{"label", "b"}, {"description", ""}},
                           {{"label", "c"}, {"description", "third"}}}),
         std::vector<std::string>{"a", "b", "c"}, std::vector<std::string>{"first", "", "third"}},
        {"one that is not text",
         JSONValue::array(
             {{{"label", "a"}, {"description", 7}}, {{"label", "b"}, {"description", "second"}}}),
         std::vector<std::string>{"a", "b"}, std::vector<std::string>{"", "second"}},
        {"an unlabelled option's goes with it",
         JSONValue::array(
             {{{"description", "lost"}}, {{"label", "b"}}, {{"label", "c"}, {"description", "mine"}}}),
         std::vector<std::string>{"b", "c"}, std::vector<std::string>{"", "mine"}},
        {"none has one", JSONValue::array({{{"label", "a"}}, {{"label", "b"}, {"description", ""}}}),
         std::vector<std::string>{"a", "b"}, std::nullopt},
        {"only unlabelled options", JSONValue::array({{{"label", ""}, {"description", "x"}}}), std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue asked = JSONValue::array({{{"question", "Deploy where?"}, {"options", c.options}}});
        const auto items = StatusReplies::askUserQuestionItems(askUserQuestion({{"questions", asked}}));
        ASSERT_EQ(items.size(), 1U);
        EXPECT_EQ(items[0].payload.options, c.labels);
        EXPECT_EQ(items[0].payload.descriptions, c.descriptions);
    }
}

TEST(StatusRepliesTests, WithoutStructuredQuestionsTheFlatFormIsRead) {
    const QuestionPayload question{"Question", std::nullopt, std::nullopt, std::nullopt, false};
    struct Case {
        std::optional<JSONValue> toolInput;
        std::vector<AskUserQuestionItem> items;
    };
    const Case cases[] = {
        {std::nullopt, {{question, "answer", false, true}}},
        {JSONValue::object(), {{question, "answer", false, true}}},
        // A mixed array is not read as questions at all.
        {JSONValue(
             {{"questions", JSONValue::array({{{"question", "Real?"}}, "stray"})}, {"question", "Flat?"}}),
         {{{"Flat?", std::nullopt, std::nullopt, std::nullopt, false}, "answer", false, true}}},
        {JSONValue({{"questions", JSONValue::array()},
                    {"question", "Flat?"},
                    {"options", JSONValue::array({"a", "b"})}}),
         {{{"Flat?", std::vector<std::string>{"a", "b"}, std::nullopt, std::nullopt, false},
           "answer",
           false,
           true}}},
        {JSONValue(
             {{"question", "Pick"},
              {"header", "ignored"},
              {"multiSelect", true},
              {"options", JSONValue::array({{{"label", "x"}, {"description", "d"}}, {{"label", ""}}})}}),
         {{{"Pick", std::vector<std::string>{"x"}, std::nullopt, std::nullopt, false},
           "answer",
           false,
           true}}},
        {JSONValue({{"question", "Pick"}, {"options", JSONValue::array({{{"label", ""}}})}}),
         {{{"Pick", std::vector<std::string>{}, std::nullopt, std::nullopt, false}, "answer", false, true}}},
        {JSONValue({{"question", "Pick"}, {"options", JSONValue::array({"a", {{"label", "b"}}})}}),
         {{{"Pick", std::nullopt, std::nullopt, std::nullopt, false}, "answer", false, true}}},
        {JSONValue({{"question", 4}}), {{question, "answer", false, true}}},
        {JSONValue({{"question", ""}, {"options", JSONValue::array({"a"})}}), {}},
    };
    for (const auto& [toolInput, items] : cases) {
        HookEvent event = parse({{"hook_event_name", "PermissionRequest"}, {"tool_name", "AskUserQuestion"}});
        event.toolInput = toolInput;
        EXPECT_EQ(StatusReplies::askUserQuestionItems(event), items) << toolInput.value_or("<none>").dump();
    }
}

TEST(StatusRepliesTests, UpdatedInputKeepsTheCallsKeysAndSetsTheAnswers) {
    const JSONValue asked = JSONValue::array({{{"question", "Q"}}, {{"question", "Q"}}});
    const HookEvent event =
        askUserQuestion({{"questions", asked}, {"metadata", {{"source", "cli"}}}, {"answer", "old"}});
    const AskUserQuestionAnswers answers = {{"Q", "A1"}, {"Q_2", "A2"}};

    EXPECT_EQ(StatusReplies::askUserQuestionUpdatedInput(event, answers, std::nullopt, std::nullopt),
              JSONValue({{"questions", asked},
                         {"metadata", {{"source", "cli"}}},
                         {"answer", "old"},
                         {"answers", {{"Q", "A1"}, {"Q_2", "A2"}}}}));

    const std::vector<JSONValue> original = {{{"question", "Q"}, {"header", "H"}}};
    const JSONValue replaced = StatusReplies::askUserQuestionUpdatedInput(event, answers, "A1", original);
    EXPECT_EQ(replaced, JSONValue({{"questions", JSONValue::array({{{"question", "Q"}, {"header", "H"}}})},
                                   {"metadata", {{"source", "cli"}}},
                                   {"answer", "A1"},
                                   {"answers", {{"Q", "A1"}, {"Q_2", "A2"}}}}));
    EXPECT_EQ(compactJSON(replaced),
              R"({"questions":[{"question":"Q","header":"H"}],"metadata":{"source":"cli"},"answer":"A1",)"
              R"("answers":{"Q":"A1","Q_2":"A2"}})");

    // Without a tool input: an empty question list, an empty answers object, no answer.
    HookEvent bare = parse({{"hook_event_name", "PermissionRequest"}, {"tool_name", "AskUserQuestion"}});
    EXPECT_EQ(StatusReplies::askUserQuestionAllow(
                  StatusReplies::askUserQuestionUpdatedInput(bare, {}, std::nullopt, std::nullopt)),
              R"({"hookSpecificOutput":{"hookEventName":"PermissionRequest","decision":{"behavior":"allow",)"
              R"("updatedInput":{"questions":[],"answers":{}}}}})");
    // A "questions" value of another type stays as the call sent it.
    EXPECT_EQ(StatusReplies::askUserQuestionUpdatedInput(askUserQuestion({{"questions", "free text"}}), {},
                                                         "a", std::nullopt),
              JSONValue({{"questions", "free text"}, {"answers", JSONValue::object()}, {"answer", "a"}}));
}

} // namespace
} // namespace vidav
