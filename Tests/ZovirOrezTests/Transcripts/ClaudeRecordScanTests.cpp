// How Claude Code's and Cursor's transcript lines change the scan record.
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using Delta = JSONLTailer::ScanResult::Delta;

Delta claudeScan(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\n";
    return JSONLTailer::scanLines(bytes, std::nullopt, {}).delta;
}

std::string claudeUser(std::string_view contentJSON, std::string_view extra = "") {
    return R"({"type":"user",)" + std::string(extra) + R"("message":{"role":"user","content":)" +
           std::string(contentJSON) + "}}";
}

std::string claudeAssistant(std::string_view text, std::string_view extra = "",
                            std::string_view model = "m") {
    return R"({"type":"assistant",)" + std::string(extra) + R"("message":{"model":")" + std::string(model) +
           R"(","content":[{"type":"text","text":")" + std::string(text) + R"("}]}})";
}

TEST(ClaudeRecordScanTest, PromptsSkipMechanicalTextAndMetaRecords) {
    EXPECT_EQ(claudeScan({claudeUser(R"("  <USER_REQUEST>\n  fix the build \n</USER_REQUEST> trailing")")})
                  .lastUserPrompt,
              "fix the build");
    EXPECT_EQ(claudeScan({claudeUser(R"("<USER_REQUEST> no closing marker")")}).lastUserPrompt, std::nullopt);
    EXPECT_EQ(claudeScan({claudeUser(R"("real")"), claudeUser(R"("<command-name>/clear</command-name>")")})
                  .lastUserPrompt,
              "real");
    EXPECT_TRUE(claudeScan({claudeUser(R"("hidden")", R"("isMeta":true,)")}).isEmpty());
    EXPECT_EQ(claudeScan({claudeUser(R"("shown")", R"("isMeta":false,)")}).lastUserPrompt, "shown");
    EXPECT_EQ(
        claudeScan(
            {claudeUser(R"([{"type":"text","text":" a "},{"type":"image"},{"type":"text","text":"b"}])")})
            .lastUserPrompt,
        "a\nb");
    EXPECT_EQ(claudeScan({claudeUser(R"([{"type":"text","text":"a"},"loose"])")}).lastUserPrompt,
              std::nullopt);
}

TEST(ClaudeRecordScanTest, InterruptsOnlyFromThePersonsOwnContentList) {
    const std::string marker = R"([{"type":"text","text":"[Request interrupted by user]"}])";
    const std::string toolMarker = R"([{"type":"text","text":"[Request interrupted by user for tool use]"}])";
    const std::string stamp = R"("timestamp":"2026-12-17T10:00:00Z","promptId":"p1",)";
    struct Case {
        std::string line;
        std::optional<ClaudeTranscriptInterrupt> interrupt;
    };
    const std::vector<Case> cases{
        {claudeUser(marker, stamp),
         ClaudeTranscriptInterrupt{"p1", parseISO8601("2026-12-17T10:00:00Z"), false}},
        {claudeUser(toolMarker), ClaudeTranscriptInterrupt{std::nullopt, std::nullopt, true}},
        {claudeUser(R"("[Request interrupted by user]")"), std::nullopt},
        {claudeUser(marker, R"("isSidechain":true,)"), std::nullopt},
        {claudeUser(marker, R"("origin":null,)"), std::nullopt},
        {claudeUser(marker, R"("promptSource":"x",)"), std::nullopt},
        {claudeUser(marker, R"("promptId":"",)"), ClaudeTranscriptInterrupt{}},
    };
    for (const Case& c : cases) {
        const Delta delta = claudeScan({c.line});
        EXPECT_EQ(delta.claudeInterrupt, c.interrupt) << c.line;
        EXPECT_EQ(delta.lastUserPrompt, std::nullopt) << c.line;
    }
    const Delta cleared = claudeScan({claudeUser(marker), claudeUser(R"("go on")")});
    EXPECT_EQ(cleared.claudeInterrupt, std::nullopt);
    EXPECT_EQ(cleared.lastUserPrompt, "go on");
}

TEST(ClaudeRecordScanTest, FailureRecordsNameTheirReasonLimitAndHint) {
    struct Case {
        std::string extra;
        std::string reason;
        bool isRateLimit;
    };
    const std::vector<Case> cases{
        {R"("error":"rate_limit","isApiErrorMessage":true,)", "rate limit", true},
        {R"("error":"server_overloaded_error","apiErrorStatus":500,)", "server overloaded error", false},
        {R"("error":"too_many_requests","apiErrorStatus":429,)", "too many requests", true},
        {R"("isApiErrorMessage":true,)", "API error", false},
        {R"("error":"  ","apiErrorStatus":500,)", "API error", false},
        {R"("apiErrorStatus":429,)", "API error", true},
    };
    for (const Case& c : cases) {
        const Delta delta =
            claudeScan({claudeAssistant("Done earlier."), claudeAssistant("API Error · retry", c.extra)});
        ASSERT_TRUE(delta.tailError) << c.extra;
        EXPECT_EQ(delta.tailError->reason, c.reason) << c.extra;
        EXPECT_EQ(delta.tailError->isRateLimit, c.isRateLimit) << c.extra;
        EXPECT_EQ(delta.lastAssistantMessage, "Done earlier.") << c.extra;
    }
    const auto hintOf = [](std::string_view text) {
        return claudeScan({claudeAssistant(text, R"("isApiErrorMessage":true,)")}).tailError->recoveryHint;
    };
    EXPECT_EQ(hintOf("a · b · wait an hour "), "wait an hour");
    EXPECT_EQ(hintOf("limit reached ·"), "limit reached ·");
    EXPECT_EQ(hintOf("no dot here"), "no dot here");

    const Delta full = claudeScan({claudeAssistant(
        "Limit · resets 5pm",
        R"("error":"rate_limit","timestamp":"2026-12-17T10:00:00.250Z","quotaLimits":{"rateLimitType":"five_hour"},)")});
    EXPECT_EQ(full.tailError, (TailErrorRecord{.reason = "rate limit",
                                               .isRateLimit = true,
                                               .recoveryHint = "resets 5pm",
                                               .sentence = "Limit · resets 5pm",
                                               .window = "five_hour",
                                               .occurredAt = parseISO8601("2026-12-17T10:00:00.25Z")}));
}

TEST(ClaudeRecordScanTest, OnlyARealReplyOrPromptEndsAFailure) {
    const std::string failure = claudeAssistant("API Error", R"("error":"rate_limit",)");
    const Delta synthetic =
        claudeScan({failure, claudeAssistant("No response requested.", "", "<synthetic>")});
    EXPECT_TRUE(synthetic.tailError);
    EXPECT_EQ(synthetic.lastAssistantMessage, "No response requested.");
    EXPECT_FALSE(synthetic.lastAssistantMessageIsRealReply);

    const Delta replied = claudeScan({failure, claudeAssistant("Fixed.")});
    EXPECT_FALSE(replied.tailError);
    EXPECT_TRUE(replied.lastAssistantMessageIsRealReply);

    const Delta prompted = claudeScan({failure, claudeUser(R"("again")")});
    EXPECT_FALSE(prompted.tailError);

    const Delta thinking = claudeScan(
        {R"({"type":"assistant","message":{"model":"m","content":[{"type":"thinking","thinking":"hm"}]}})"});
    EXPECT_TRUE(thinking.isEmpty());
    EXPECT_EQ(
        claudeScan({R"({"type":"assistant","message":{"model":"m","content":[],"thinking":" deep \n"}})"})
            .lastAssistantMessage,
        "deep");
}

std::string taskNotice(std::string_view status, std::string_view task = "t1") {
    return "<task-notification>\\n<task-id>" + std::string(task) +
           "</task-id>\\n<tool-use-id>u1</tool-use-id>\\n<status>" + std::string(status) +
           "</status>\\n</task-notification>";
}

std::string queueLine(std::string_view operation, std::string_view content = "") {
    std::string line = R"({"type":"queue-operation","operation":")" + std::string(operation) + "\"";
    if (!content.empty())
        line += R"(,"content":")" + std::string(content) + "\"";
    return line + "}";
}

TEST(ClaudeRecordScanTest, CompletionsOnlyForFinishedTasksAndDeliveredOnce) {
    using Delivery = BackgroundCompletion::Delivery;
    EXPECT_TRUE(claudeScan({queueLine("enqueue", taskNotice("running"))}).backgroundCompletions.empty());

    const Delta delivered = claudeScan({queueLine("enqueue", taskNotice("completed")), queueLine("dequeue"),
                                        queueLine("remove", taskNotice("completed")), queueLine("dequeue")});
    ASSERT_EQ(delivered.backgroundCompletions.size(), 1U);
    EXPECT_EQ(delivered.backgroundCompletions[0],
              (BackgroundCompletion{"t1", "u1", "completed", Delivery::inline_}));

    const Delta removed = claudeScan({queueLine("enqueue", taskNotice("failed", "t2")),
                                      queueLine("remove", taskNotice("failed", "t2")),
                                      claudeUser("\"" + taskNotice("failed", "t2") + "\"")});
    ASSERT_EQ(removed.backgroundCompletions.size(), 1U);
    EXPECT_EQ(removed.backgroundCompletions[0].delivery, Delivery::removed);

    const Delta attached =
        claudeScan({R"({"type":"attachment","attachment":{"type":"queued_command","prompt":")" +
                    taskNotice("completed") + "\"}}"});
    ASSERT_EQ(attached.backgroundCompletions.size(), 1U);
    EXPECT_EQ(attached.backgroundCompletions[0].delivery, Delivery::removed);

    const auto signals = JSONLTailer::scanForStatusSignals(claudeUser("\"" + taskNotice("completed") + "\""));
    EXPECT_EQ(signals.completedTaskIds, (std::vector<std::string>{"t1", "u1"}));
}

std::string cursorAssistant(std::string_view blocks) {
    return R"({"role":"assistant","message":{"content":)" + std::string(blocks) + "}}";
}

TEST(ClaudeRecordScanTest, CursorAskQuestionCalls) {
    struct Case {
        std::string blocks;
        std::optional<CursorQuestionSignal> signal;
    };
    const std::vector<Case> cases{
        {R"([{"type":"tool_use","name":"Ask_Question","input":{"title":"Pick one"}}])",
         CursorQuestionSignal::pending("Pick one")},
        {R"([{"type":"tool_use","name":"AskFollowupQuestion","input":{"question":" Why? "}}])",
         CursorQuestionSignal::pending("Why?")},
        {R"([{"type":"tool_use","name":"ask-question","input":{"questions":[{"prompt":"first"},{"question":"second"},{"prompt":"third"}]}}])",
         CursorQuestionSignal::pending("first (+2)")},
        {R"([{"type":"tool_use","name":"ask_question","input":{"runAsync":true,"title":"later"}},{"type":"tool_use","name":"ask_question","input":{"title":"now"}}])",
         CursorQuestionSignal::pending("now")},
        {R"([{"type":"tool_use","name":"ask_question","input":{"run_async":true,"title":"later"}}])",
         CursorQuestionSignal::cleared()},
        {R"([{"type":"tool_use","name":"ask_question"}])", CursorQuestionSignal::pending("")},
        {R"([{"type":"tool_use","name":"ask_question","input":{"questions":[],"title":" ","prompt":" p "}}])",
         CursorQuestionSignal::pending("p")},
        {R"([{"type":"text","text":"plain reply"}])", CursorQuestionSignal::cleared()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(claudeScan({cursorAssistant(c.blocks)}).cursorQuestion, c.signal) << c.blocks;

    const std::string asking = cursorAssistant(cases[0].blocks);
    EXPECT_EQ(claudeScan({asking, R"({"role":"user","message":{"content":[]}})"}).cursorQuestion,
              CursorQuestionSignal::cleared());
    EXPECT_EQ(JSONLTailer::latestCursorQuestion(asking + "\n" +
                                                R"({"role":"system","message":{"content":[]}})" + "\n"),
              CursorQuestionSignal::pending("Pick one"));
}

TEST(ClaudeRecordScanTest, LinesAndFragments) {
    const std::string prompt = claudeUser(R"("hello")");
    const auto scan = JSONLTailer::scanLines(prompt + "\r\n\n" + prompt.substr(0, 10), "", {});
    EXPECT_EQ(scan.delta.lastUserPrompt, "hello");
    EXPECT_EQ(scan.trailingFragment, prompt.substr(0, 10));
    EXPECT_EQ(scan.finalCodexTurnID, std::nullopt);

    const auto empty = JSONLTailer::scanLines("", "turn-1", {.reachesPerson = true, .standing = {{"c", {}}}});
    EXPECT_TRUE(empty.delta.isEmpty());
    EXPECT_TRUE(empty.delta.lastAssistantMessageIsRealReply);
    EXPECT_EQ(empty.finalCodexTurnID, "turn-1");
    EXPECT_EQ(empty.finalPermissionCarry,
              (CodexPermissionAskCarry{.reachesPerson = true, .standing = {{"c", {}}}}));

    const std::string failure = claudeAssistant("API Error", R"("error":"rate_limit",)");
    EXPECT_TRUE(JSONLTailer::scanForStatusSignals(failure).error);
    EXPECT_FALSE(JSONLTailer::scanLines(failure, std::nullopt, {}).delta.tailError);
    EXPECT_TRUE(claudeScan({"not json", "{\"type\":\"user\"", failure}).tailError);
}

TEST(ClaudeRecordScanTest, ATornLineSaysNothingAndTheLinesAroundItStillRead) {
    // A write cut short and the next record appended after it: one line, the record at its end.
    const std::string notice = queueLine("enqueue", taskNotice("completed"));
    const std::vector<std::string> tornHeads{
        "plain text of a tool output cut short \\n with an escape ",
        std::string(600, '[') + "{",
        R"({"type":"user","message":{"role":"user","content":"cut)",
        "{\"a\":\"\\ud83d",
    };
    for (const std::string& head : tornHeads) {
        SCOPED_TRACE(head.substr(0, 40));
        EXPECT_TRUE(claudeScan({head + notice}).isEmpty());
        const Delta around = claudeScan({claudeUser(R"("before")"), head + notice, notice});
        EXPECT_EQ(around.lastUserPrompt, "before");
        EXPECT_EQ(around.backgroundCompletions.size(), 1u);
    }
}

} // namespace
} // namespace vidav
