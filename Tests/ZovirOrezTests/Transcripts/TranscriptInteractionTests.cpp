#include "ZovirOrez/Transcripts/TranscriptInteraction.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;
using TranscriptInteraction::Found;
using TranscriptInteraction::OlderThan;
using TranscriptInteraction::Unknown;
using Newest = TranscriptInteraction::Newest;

TimePoint at(int minute) {
    return time_point_cast<Duration>(sys_days{2026y / December / 16}) + hours{18} + minutes{minute};
}

std::string stamp(int minute) {
    return formatISO8601(at(minute));
}

std::string typed(int minute, std::string_view text, std::string_view extra = "") {
    return R"({"type":"user",)" + std::string(extra) + R"("timestamp":")" + stamp(minute) +
           R"(","message":{"role":"user","content":")" + std::string(text) + "\"}}\n";
}

std::string toolResult(int minute) {
    return R"({"type":"user","timestamp":")" + stamp(minute) +
           R"(","message":{"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"ok"}]}})"
           "\n";
}

std::string reply(int minute, std::string_view model, std::string_view content, std::string_view extra = "") {
    return R"({"type":"assistant",)" + std::string(extra) + R"("timestamp":")" + stamp(minute) +
           R"(","message":{"type":"message","role":"assistant","model":")" + std::string(model) +
           R"(","content":)" + std::string(content) + "}}\n";
}

std::string other(int minute) {
    return R"({"type":"system","subtype":"turn_duration","timestamp":")" + stamp(minute) + "\"}\n";
}

TranscriptInteraction::Newest newest(const std::string& tail,
                                     std::optional<int> horizonMinute = std::nullopt) {
    return TranscriptInteraction::newestRealInteraction(
        tail, horizonMinute ? std::optional<TimePoint>(at(*horizonMinute)) : std::nullopt);
}

TEST(TranscriptInteraction, NewestRealInteractionWalksBackToTheFirstAnswer) {
    struct Case {
        const char* what;
        std::string tail;
        std::optional<int> horizon;
        TranscriptInteraction::Newest expected;
    };
    const std::vector<Case> cases{
        {"empty tail", "", 0, Unknown{}},
        {"blank lines", "\n\n\n", 0, Unknown{}},
        {"typed prompt", typed(1, "fix the tests"), std::nullopt, Found{at(1)}},
        {"tool result is no prompt", typed(1, "fix the tests") + toolResult(5), std::nullopt, Found{at(1)}},
        {"last line without a line feed", typed(1, "a") + typed(2, "b").substr(0, typed(2, "b").size() - 1),
         std::nullopt, Found{at(2)}},
        {"sidechain prompt skipped", typed(1, "a") + typed(3, "sub", R"("isSidechain":true,)"), std::nullopt,
         Found{at(1)}},
        {"sidechain reply skipped",
         typed(1, "a") + reply(3, "claude-opus", R"("done")", R"("isSidechain":true,)"), std::nullopt,
         Found{at(1)}},
        {"meta skipped", typed(1, "a") + typed(3, "caveat", R"("isMeta":true,)"), std::nullopt, Found{at(1)}},
        {"compact summary skipped", typed(1, "a") + typed(3, "summary", R"("isCompactSummary":true,)"),
         std::nullopt, Found{at(1)}},
        {"task notification skipped", typed(1, "a") + typed(3, "  <task-notification>done"), std::nullopt,
         Found{at(1)}},
        {"command echo skipped", typed(1, "a") + typed(3, "<local-command-stdout>x"), std::nullopt,
         Found{at(1)}},
        {"synthetic reply skipped", typed(1, "a") + reply(3, " <synthetic> ", R"("No response")"),
         std::nullopt, Found{at(1)}},
        {"empty text reply skipped",
         typed(1, "a") + reply(3, "claude-opus", R"([{"type":"text","text":"  "},{"type":"text"}])"),
         std::nullopt, Found{at(1)}},
        {"blank model skipped", typed(1, "a") + reply(3, " \t", R"("hi")"), std::nullopt, Found{at(1)}},
        {"tool call is a turn", typed(1, "a") + reply(3, "claude-opus", R"([{"type":"tool_use","id":"t"}])"),
         std::nullopt, Found{at(3)}},
        {"other records only date the tail", typed(1, "a") + other(4), 3, Found{at(1)}},
        {"older non-user record", typed(1, "a") + other(2), 3, OlderThan{at(2)}},
        {"older tool result", typed(1, "a") + toolResult(2), 3, OlderThan{at(2)}},
        {"no horizon, no interaction", toolResult(1) + other(2), std::nullopt, Unknown{}},
        {"nothing older than the horizon", toolResult(5) + other(6), 3, Unknown{}},
        {"unclosed timestamp passed over",
         typed(1, "a") + R"({"type":"system","timestamp":"2026-12-16)"
                         "\n",
         3, Found{at(1)}},
        {"unreadable timestamp passed over",
         typed(1, "a") +
             R"({"type":"system","timestamp":"yesterday"})"
             "\n" +
             R"({"type":"user","timestamp":"soon","message":{"role":"user","content":"b"}})"
             "\n",
         3, Found{at(1)}},
        {"invalid UTF-8 timestamp passed over", typed(1, "a") + "{\"type\":\"x\",\"timestamp\":\"\xff\"}\n",
         3, Found{at(1)}},
        {"broken JSON passed over", typed(1, "a") + R"({"type":"user","timestamp":")" + stamp(2) + "\",", 3,
         Found{at(1)}},
        {"planner records never qualify but date the tail",
         R"({"type":"PLANNER_RESPONSE","timestamp":")" + stamp(2) +
             R"(","message":{"role":"assistant","model":"m","content":"x"}})"
             "\n",
         3, OlderThan{at(2)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(newest(c.tail, c.horizon), c.expected) << c.what;
}

TEST(TranscriptInteraction, HumanTextOfContentBlocks) {
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases{
        {R"("  hi  ")", "hi"},
        {R"("   ")", std::nullopt},
        {R"([])", std::nullopt},
        {R"([{"type":"image"},{"text":"untyped"},{"type":"text","text":" "},{"type":"text","text":" b "}])",
         "b"},
        {R"([{"type":"text","text":"look"},{"type":"tool_result","content":"x"}])", std::nullopt},
        {R"(42)", std::nullopt},
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(TranscriptInteraction::humanText(*parseJSON(content)), expected) << content;

    EXPECT_TRUE(TranscriptInteraction::hasContent(*parseJSON(R"([{"type":"thinking"}])")));
    EXPECT_FALSE(TranscriptInteraction::hasContent(*parseJSON(R"([{"text":"untyped"}])")));
    EXPECT_FALSE(
        TranscriptInteraction::qualifies(*parseJSON(R"({"message":{"role":"user","content":"hi"}})")));
}

TEST(TranscriptInteraction, RealClaudeTranscriptEndsWithTheAgentsReply) {
    const std::string transcript =
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl"));
    // Claude writes the message's own "type":"message" before the record's type on assistant lines.
    EXPECT_EQ(newest(transcript), Newest(Found{*parseISO8601("2026-12-16T18:53:03.120Z")}));

    // Only the prompt, the tool call and the tool result: the tool call is the newest interaction.
    const auto cut = transcript.find("Done: the command ran.");
    ASSERT_NE(cut, std::string::npos);
    const std::string earlier = transcript.substr(0, transcript.rfind('\n', cut) + 1);
    EXPECT_EQ(newest(earlier), Newest(Found{*parseISO8601("2026-12-16T18:53:02.976Z")}));
}

TEST(TranscriptInteraction, QuickTypeProbe) {
    using QuickType = JSONLTailer::QuickTypeKind;
    EXPECT_EQ(JSONLTailer::quickTypeProbe(R"({"type":")"), QuickType::noMarker);
    EXPECT_EQ(JSONLTailer::quickTypeProbe(R"({"type":"user","x":1})"), QuickType::user);
    EXPECT_EQ(JSONLTailer::quickTypeProbe(R"({"type":"USER_INPUT"})"), QuickType::user);
    EXPECT_EQ(JSONLTailer::quickTypeProbe(R"({"message":{"type":"message"},"type":"assistant"})"),
              QuickType::assistant);
    EXPECT_EQ(JSONLTailer::quickTypeProbe(R"({"userType":"external","type":"system"})"), QuickType::noMarker);
    EXPECT_EQ(JSONLTailer::recordTimestamp(std::nullopt), std::nullopt);
    EXPECT_EQ(JSONLTailer::recordTimestamp(""), std::nullopt);
    EXPECT_EQ(JSONLTailer::recordTimestamp("2026-12-16T18:53:03Z"),
              *parseISO8601("2026-12-16T18:53:03.000Z"));
}

TEST(TranscriptInteraction, FileReaderGrowsItsWindowUntilItKnows) {
    testing::TemporaryDirectory folder("vidav-interaction");
    const auto path = folder.path() / "t.jsonl";
    // A typed prompt, then more than the first window of tool results that are all newer than the horizon.
    std::string contents = typed(1, "start");
    const std::string filler = toolResult(30);
    while (contents.size() < TranscriptInteraction::firstTailWindowBytes * 2)
        contents += filler;
    testing::writeFile(path, contents);
    EXPECT_EQ(TranscriptInteraction::newestRealInteractionInFile(path.c_str(), at(10)), Newest(Found{at(1)}));

    // Past the largest window the reader gives up rather than read the whole file.
    std::string huge = typed(1, "start");
    while (huge.size() < TranscriptInteraction::maxTailWindowBytes + filler.size() * 2)
        huge += filler;
    testing::writeFile(path, huge);
    EXPECT_EQ(TranscriptInteraction::newestRealInteractionInFile(path.c_str(), at(10)), Newest(Unknown{}));
}

TEST(TranscriptInteraction, FileReaderReadsOnlyRegularFiles) {
    testing::TemporaryDirectory folder("vidav-interaction");
    const auto fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO with no writer would block an ordinary open for ever.
    EXPECT_EQ(TranscriptInteraction::newestRealInteractionInFile(fifo.c_str(), std::nullopt),
              Newest(Unknown{}));
    EXPECT_EQ(TranscriptInteraction::newestRealInteractionInFile(folder.path().c_str(), std::nullopt),
              Newest(Unknown{}));
    EXPECT_EQ(
        TranscriptInteraction::newestRealInteractionInFile((folder.path() / "missing").c_str(), std::nullopt),
        Newest(Unknown{}));
}

} // namespace
} // namespace vidav
