// The byte check that passes over user records and attachments no rule can act on, held to the full parse.
#include "TestPaths.h"
#include "TestSupport.h"
#include "Tests/Common/TranscriptMix.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/JSONLTailerPrefilter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vidav {
namespace {

struct CannotActState {
    JSONLTailer::ScanResult::Delta delta;
    std::optional<std::string> turn;
    JSONLTailer::PermissionScan permission;

    bool operator==(const CannotActState& other) const {
        return delta == other.delta && turn == other.turn &&
               permission.reachesPerson == other.permission.reachesPerson &&
               permission.pendingAsks == other.permission.pendingAsks &&
               permission.sawAsk == other.permission.sawAsk &&
               permission.answeredCallIds == other.permission.answeredCallIds &&
               permission.asksCleared == other.permission.asksCleared;
    }
};

TEST(CannotActCheckTest, ThePassedOverLinesChangeNothingOnRealTranscriptsAndTheGeneratedMix) {
    const auto own = [](const char* relative) {
        return testing::readFile(std::filesystem::path(testing::paths::ownFixtures) / relative);
    };
    const std::string claude =
        testing::readFile(testing::sharedFixture("claude-code/bash-turn/transcript.jsonl"));
    std::string corpus = claude + own("claude-code/rate-limit-429.jsonl") +
                         own("claude-code/server-error-500.jsonl") + own("codex/permissions.jsonl") +
                         own("codex/user-input.jsonl") + own("codex/exec-permissions.jsonl");
    testing::writeTranscriptMix(claude, own("codex/permissions.jsonl"), 6 << 20, 71,
                                [&](std::string_view bytes) { corpus += bytes; });

    CannotActState state;
    state.permission.reachesPerson = true;
    CannotActState fresh;
    fresh.turn = "turn";
    fresh.permission.reachesPerson = true;
    fresh.permission.pendingAsks = {{"call_84689e093a30", {CodexPermissionKind::network}}};
    std::size_t passedOver = 0, lines = 0;
    for (std::size_t start = 0, end = 0; (end = corpus.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string_view line = std::string_view(corpus).substr(start, end - start);
        ++lines;
        const auto kind = JSONLTailer::quickTypeProbe(line);
        const bool cannotAct =
            (kind == JSONLTailer::QuickTypeKind::user || kind == JSONLTailer::QuickTypeKind::attachment) &&
            JSONLTailer::cannotAct(line);
        // The scan's one pass over the line says what the probe and the check say apart.
        const JSONLTailerPrefilter verdict = prefilterLine(line);
        ASSERT_EQ(verdict.kind, kind) << line.substr(0, 300);
        ASSERT_EQ(verdict.cannotAct, cannotAct) << line.substr(0, 300);
        if (cannotAct) {
            ++passedOver;
            // Neither from where the scan is nor from a fresh start.
            for (const CannotActState& before : {state, fresh}) {
                CannotActState parsed = before;
                JSONLTailer::applyParsed(line, parsed.delta, parsed.turn, parsed.permission);
                ASSERT_TRUE(parsed == before) << line.substr(0, 300);
            }
        }
        JSONLTailer::apply(line, state.delta, state.turn, state.permission);
    }
    std::cout << "byte check: " << passedOver << " of " << lines << " lines passed over unparsed\n";
    EXPECT_GT(passedOver, lines / 4);
}

TEST(CannotActCheckTest, LinesThatMayActAreParsed) {
    struct Case {
        std::string line;
        bool cannotAct;
    };
    const std::vector<Case> cases{
        {R"({"type":"user","message":{"role":"user","content":[{"type":"tool_result","content":"<task-notification>"}]}})",
         true},
        {R"({"type":"attachment","attachment":{"type":"prompt_snapshot","tools":"a <task-notification> arrives"}})",
         true},
        {R"({"type":"user","message":{"role":"user","content":"a prompt"}})", false},
        {R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"typed"}]}})", false},
        {R"({"type":"user","content":[{"type":"tool_result","content":"ok"}]})", false},
        {R"({"type":"attachment","attachment":{"type":"queued_command","prompt":"<task-notification>"}})",
         false},
        {R"({"type":"attachment","attachment":{"prompt":"\n <task-notification>"}})", false},
        {R"({"role":"user","message":{"content":[{"type":"user"}]}})", false},
        {R"({"type":"assistant","message":{"content":[{"type":"user"}]}})", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JSONLTailer::cannotAct(c.line), c.cannotAct) << c.line;
}

} // namespace
} // namespace vidav
