// The line scan over files the real agents wrote: Claude Code's transcripts of a good turn and of two failed
// ones, and Codex rollouts of a plain turn, a question call and two permission calls.
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Event = CodexQuestionLifecycleEvent;

std::string ownFixture(std::string_view relative) {
    return testing::readFile(std::filesystem::path(testing::paths::ownFixtures) / relative);
}

std::vector<std::string_view> fixtureLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0, end = 0; (end = bytes.find('\n', start)) != std::string_view::npos;
         start = end + 1)
        lines.push_back(bytes.substr(start, end - start + 1));
    return lines;
}

TEST(TranscriptFixtureScanTest, ClaudeTurnGivesItsPromptAndRealReply) {
    const std::string transcript =
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl"));
    const auto scan = JSONLTailer::scanLines(transcript, std::nullopt, {});
    EXPECT_EQ(scan.delta.lastUserPrompt, "say hello using bash");
    EXPECT_EQ(scan.delta.lastAssistantMessage, "Done: the command ran.");
    EXPECT_TRUE(scan.delta.lastAssistantMessageIsRealReply);
    EXPECT_FALSE(scan.delta.tailError);
    EXPECT_FALSE(scan.delta.claudeInterrupt);
    EXPECT_TRUE(scan.delta.backgroundCompletions.empty());
    EXPECT_TRUE(scan.trailingFragment.empty());
    EXPECT_EQ(scan.delta.turnStatus, std::nullopt);

    // How much of a real transcript the prefilter lets through to the JSON parser.
    std::size_t parsedLines = 0, parsedBytes = 0;
    const auto lines = fixtureLines(transcript);
    for (const std::string_view line : lines)
        if (JSONLTailer::quickTypeProbe(line.substr(0, line.size() - 1)) !=
            JSONLTailer::QuickTypeKind::noMarker) {
            ++parsedLines;
            parsedBytes += line.size();
        }
    std::cout << "prefilter: " << parsedLines << " of " << lines.size() << " lines parsed (" << parsedBytes
              << " of " << transcript.size() << " bytes)\n";
    EXPECT_LT(parsedLines, lines.size());
}

TEST(TranscriptFixtureScanTest, ClaudeFailedTurnsGiveTheFailureTheyRecorded) {
    const std::string limited = ownFixture("claude-code/rate-limit-429.jsonl");
    const auto limit = JSONLTailer::scanLines(limited, std::nullopt, {}).delta;
    EXPECT_EQ(limit.lastUserPrompt, "say hello using bash");
    EXPECT_EQ(limit.lastAssistantMessage, std::nullopt);
    const std::string sentence = "API Error: Request rejected (429) \u00B7 This request would exceed your "
                                 "account's rate limit. Please try "
                                 "again later.";
    EXPECT_EQ(
        limit.tailError,
        (TailErrorRecord{.reason = "rate limit",
                         .isRateLimit = true,
                         .recoveryHint =
                             "This request would exceed your account's rate limit. Please try again later.",
                         .sentence = sentence,
                         .occurredAt = parseISO8601("2026-12-17T20:06:35.190Z")}));
    EXPECT_EQ(JSONLTailer::scanForStatusSignals(limited).error, limit.tailError);

    const auto server =
        JSONLTailer::scanLines(ownFixture("claude-code/server-error-500.jsonl"), std::nullopt, {}).delta;
    ASSERT_TRUE(server.tailError);
    EXPECT_EQ(server.tailError->reason, "server error");
    EXPECT_FALSE(server.tailError->isRateLimit);
    EXPECT_EQ(server.tailError->recoveryHint, server.tailError->sentence);
    EXPECT_TRUE(server.tailError->sentence->starts_with("API Error: 500 Internal server error."));
    EXPECT_EQ(server.tailError->occurredAt, parseISO8601("2026-12-17T20:06:42.330Z"));
}

struct RolloutCase {
    std::string file;
    std::string turn;
    std::vector<Event> events;
    std::optional<CodexQuestionSignal> question;
    std::optional<CodexPermissionAskSignal> permission;
    std::string askedAfterCall; ///< a call id whose line, scanned as the first half, leaves an ask open
};

std::vector<RolloutCase> rolloutCases() {
    const CodexQuestion colour{.id = "color",
                               .header = "Colour",
                               .question = "Which colour should the button be?",
                               .options = {{"Red", "Warm"}, {"Blue", "Cool"}}};
    const std::string askTurn = "01a2859d-7b9d-7c93-bf1c-59efcae7afc5";
    return {
        {"codex/plain.jsonl",
         "01a2859d-8312-7fe0-999d-7f82c64c01f8",
         {Event::turnEnded("01a2859d-8312-7fe0-999d-7f82c64c01f8")},
         CodexQuestionSignal::cleared(),
         std::nullopt,
         ""},
        // Codex refused the call in its default mode ("request_user_input is unavailable in Default mode"),
        // an output without answers: the question stays pending until the turn ends.
        {"codex/user-input.jsonl",
         askTurn,
         {Event::pending("call_76a090157f40", {colour}, askTurn), Event::turnEnded(askTurn)},
         CodexQuestionSignal::cleared(),
         std::nullopt,
         ""},
        {"codex/permissions.jsonl",
         "01a2859d-8940-7b92-a47a-86469800d826",
         {Event::turnEnded("01a2859d-8940-7b92-a47a-86469800d826")},
         CodexQuestionSignal::cleared(),
         CodexPermissionAskSignal::answered({"call_84689e093a30"}),
         "call_84689e093a30"},
        {"codex/exec-permissions.jsonl",
         "01a2859d-8431-7762-98ae-0a87986b516e",
         {Event::turnEnded("01a2859d-8431-7762-98ae-0a87986b516e")},
         CodexQuestionSignal::cleared(),
         CodexPermissionAskSignal::answered({"call_1adad11ceca8"}),
         "call_1adad11ceca8"},
    };
}

TEST(TranscriptFixtureScanTest, CodexRolloutsGiveTheSignalsTheirCallsImply) {
    for (const RolloutCase& c : rolloutCases()) {
        const auto scan = JSONLTailer::scanLines(ownFixture(c.file), std::nullopt, {});
        EXPECT_EQ(scan.delta.turnStatus, ConversationTurnStatus::idle) << c.file;
        EXPECT_EQ(scan.finalCodexTurnID, std::nullopt) << c.file;
        EXPECT_EQ(scan.delta.codexQuestionEvents, c.events) << c.file;
        EXPECT_EQ(scan.delta.codexQuestion, c.question) << c.file;
        EXPECT_EQ(scan.delta.codexPermissionAsk, c.permission) << c.file;
        EXPECT_EQ(scan.finalPermissionCarry, (CodexPermissionAskCarry{.reachesPerson = true, .standing = {}}))
            << c.file;
        EXPECT_EQ(scan.delta.lastUserPrompt, std::nullopt) << c.file;
        EXPECT_TRUE(scan.delta.codexAsyncAsksCleared) << c.file;
        EXPECT_EQ(JSONLTailer::latestCodexQuestion(ownFixture(c.file)), c.question) << c.file;
    }
}

TEST(TranscriptFixtureScanTest, CodexRolloutsScannedInTwoHalvesCarryTheirTurnAndAsks) {
    for (const RolloutCase& c : rolloutCases()) {
        const std::string rollout = ownFixture(c.file);
        const auto whole = JSONLTailer::scanLines(rollout, std::nullopt, {});
        const auto lines = fixtureLines(rollout);
        std::size_t cut = 0;
        int askSplits = 0;
        for (std::size_t k = 0; k + 1 < lines.size(); ++k) {
            cut += lines[k].size();
            const std::string_view first = std::string_view(rollout).substr(0, cut - 1);
            const auto head = JSONLTailer::scanLines(first, std::nullopt, {});
            ASSERT_EQ(head.trailingFragment, lines[k].substr(0, lines[k].size() - 1))
                << c.file << " line " << k;
            const auto tail =
                JSONLTailer::scanLines(head.trailingFragment + std::string(rollout.substr(cut - 1)),
                                       head.finalCodexTurnID, head.finalPermissionCarry);
            auto events = head.delta.codexQuestionEvents;
            events.insert(events.end(), tail.delta.codexQuestionEvents.begin(),
                          tail.delta.codexQuestionEvents.end());
            EXPECT_EQ(events, whole.delta.codexQuestionEvents) << c.file << " line " << k;
            EXPECT_EQ(tail.finalCodexTurnID, whole.finalCodexTurnID) << c.file << " line " << k;
            EXPECT_EQ(tail.finalPermissionCarry, whole.finalPermissionCarry) << c.file << " line " << k;
            EXPECT_EQ(tail.delta.turnStatus, ConversationTurnStatus::idle) << c.file << " line " << k;
            const std::string callKey = "\"call_id\":\"" + c.askedAfterCall + "\"";
            if (!c.askedAfterCall.empty() && k > 0 && lines[k - 1].contains(callKey) &&
                !lines[k - 1].contains("_output\"")) {
                // The call ends the first half: the ask stands over to the second, which sees it answered.
                ++askSplits;
                EXPECT_EQ(head.delta.codexPermissionAsk,
                          CodexPermissionAskSignal::asked(c.askedAfterCall, {CodexPermissionKind::network}));
                EXPECT_EQ(head.finalCodexTurnID, c.turn);
                EXPECT_EQ(head.finalPermissionCarry.standing.size(), 1U);
                EXPECT_EQ(tail.delta.codexPermissionAsk,
                          CodexPermissionAskSignal::answered({c.askedAfterCall}));
            }
        }
        EXPECT_EQ(askSplits, c.askedAfterCall.empty() ? 0 : 1) << c.file;
    }
}

// Lines of real files with bytes overwritten, cut short or doubled read as whatever they still say, quietly.
TEST(TranscriptFixtureScanTest, DamagedRealLinesAreReadQuietly) {
    std::string corpus;
    for (const std::string_view file :
         {"codex/user-input.jsonl", "codex/exec-permissions.jsonl", "claude-code/rate-limit-429.jsonl"})
        corpus += ownFixture(file);
    const auto lines = fixtureLines(corpus);
    std::mt19937 random(70);
    const std::string alphabet = "{}[]\":,\\ \n(/*`'nul0";
    for (int round = 0; round < 400; ++round) {
        std::string line(lines[random() % lines.size()]);
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits && !line.empty(); ++e) {
            const std::size_t at = random() % line.size();
            switch (random() % 3) {
            case 0:
                line[at] = alphabet[random() % alphabet.size()];
                break;
            case 1:
                line.resize(at);
                break;
            default:
                line.insert(at, line.substr(at, random() % 64));
                break;
            }
        }
        const CodexPermissionAskCarry carry{.reachesPerson = true, .standing = {{"call_1adad11ceca8", {}}}};
        const auto scan = JSONLTailer::scanLines(line + "\n" + line, "turn", carry);
        EXPECT_LE(scan.trailingFragment.size(), line.size());
        (void)JSONLTailer::codexPermissionKindsFromCodeModeSource(line);
    }
}

} // namespace
} // namespace vidav
