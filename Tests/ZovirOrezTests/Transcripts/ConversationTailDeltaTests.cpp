#include "ZovirOrez/Transcripts/ConversationTailDelta.h"

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Delta = JSONLTailer::ScanResult::Delta;

TEST(ConversationTailDeltaTest, EmptinessIgnoresTheSessionAndTheRealReplyFlag) {
    Delta onlyFlag;
    onlyFlag.lastAssistantMessageIsRealReply = false;
    EXPECT_TRUE(onlyFlag.isEmpty());
    EXPECT_TRUE(ConversationTailDelta::fromScan("s1", onlyFlag).isEmpty());

    const std::vector<std::pair<std::string, std::function<void(Delta&)>>> contents{
        {"prompt", [](Delta& d) { d.lastUserPrompt = "hi"; }},
        {"activity", [](Delta& d) { d.hasActivity = true; }},
        {"empty ask state", [](Delta& d) { d.codexPermissionAskState = CodexPermissionAskState{}; }},
        {"asks cleared", [](Delta& d) { d.codexAsyncAsksCleared = true; }},
        {"async events",
         [](Delta& d) { d.codexAsyncQuestionEvents.push_back(CodexAsyncQuestionSignal::cleared()); }},
        {"completion",
         [](Delta& d) {
             d.backgroundCompletions.push_back({"t", "u", "completed"});
         }},
        {"failure", [](Delta& d) { d.tailError = TailErrorRecord{.reason = "x"}; }},
        {"interrupt", [](Delta& d) { d.claudeInterrupt = ClaudeTranscriptInterrupt{}; }},
    };
    for (const auto& [name, fill] : contents) {
        Delta delta;
        fill(delta);
        EXPECT_FALSE(delta.isEmpty()) << name;
        EXPECT_FALSE(ConversationTailDelta::fromScan("s1", delta).isEmpty()) << name;
    }

    Delta prompt;
    prompt.lastUserPrompt = "hi";
    EXPECT_NE(ConversationTailDelta::fromScan("a", prompt), ConversationTailDelta::fromScan("b", prompt));
}

TEST(ConversationTailDeltaTest, CompletionsFlattenToTaskThenToolUseIdsWithDuplicatesKept) {
    Delta delta;
    delta.backgroundCompletions = {
        {.taskId = "a", .toolUseId = "x", .status = "completed"},
        {.taskId = "b",
         .toolUseId = "y",
         .status = "failed",
         .delivery = BackgroundCompletion::Delivery::removed},
        {.taskId = "s", .toolUseId = "s", .status = "completed"},
    };
    const auto record = ConversationTailDelta::fromScan("session", delta);
    EXPECT_EQ(record.completedBackgroundTaskIds, (std::vector<std::string>{"a", "x", "b", "y", "s", "s"}));
    EXPECT_EQ(record.sessionId, "session");
}

TEST(ConversationTailDeltaTest, QuestionDisplayTextAndPermissionKindNames) {
    EXPECT_EQ((CodexQuestion{.header = "Colour", .question = "Which?"}.displayText()), "Colour");
    EXPECT_EQ((CodexQuestion{.header = "", .question = "Which?"}.displayText()), "Which?");
    EXPECT_EQ((CodexQuestion{.header = " ", .question = "Which?"}.displayText()), " ");
    EXPECT_EQ((CodexQuestion{.header = "", .question = ""}.displayText()), std::nullopt);

    EXPECT_EQ(enumFromRaw<CodexPermissionKind>("fileSystem"), CodexPermissionKind::fileSystem);
    EXPECT_EQ(enumFromRaw<CodexPermissionKind>("filesystem"), std::nullopt);
    EXPECT_EQ(rawValue(CodexPermissionKind::network), "network");
}

TEST(ConversationTailDeltaTest, TailErrorRecordCodesExactlyItsFields) {
    const TailErrorRecord bare{.reason = "API error"};
    EXPECT_EQ(compactJSON(bare.toJSON()), R"({"reason":"API error","isRateLimit":false})");

    const TailErrorRecord full{.reason = "rate limit",
                               .isRateLimit = true,
                               .recoveryHint = "try later",
                               .sentence = "Limit reached · try later",
                               .window = "five_hour",
                               .occurredAt = parseISO8601("2026-12-17T10:00:00.5Z")};
    EXPECT_EQ(
        compactJSON(full.toJSON()),
        R"({"reason":"rate limit","isRateLimit":true,"recoveryHint":"try later",)"
        R"("sentence":"Limit reached · try later","window":"five_hour","occurredAt":"2026-12-17T10:00:00.5Z"})");
    EXPECT_EQ(TailErrorRecord::fromJSON(full.toJSON()), full);

    const auto decode = [](std::string_view text) { return TailErrorRecord::fromJSON(*parseJSON(text)); };
    EXPECT_EQ(decode(R"({"reason":"x","isRateLimit":true,"other":1})"),
              (TailErrorRecord{.reason = "x", .isRateLimit = true}));
    EXPECT_FALSE(decode(R"({"reason":"x"})").has_value());
    EXPECT_FALSE(decode(R"({"reason":"x","isRateLimit":"yes"})").has_value());
    EXPECT_FALSE(decode(R"({"Reason":"x","isRateLimit":false})").has_value());
}

} // namespace
} // namespace vidav
