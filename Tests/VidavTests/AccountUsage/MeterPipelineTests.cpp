// The meter rows the usage scan publishes, over real files: a transcript written by a real Claude Code turn
// against the loopback model stand-in, usage caches written by the real bridge in status-line mode for two
// folders and several sessions, the folders' identity files and a Codex home's signals, run through the
// scan bodies with their standard readers on a real background queue.
#include "Vidav/AccountUsage/UsageBodies.h"

#include "ClaudeTurn.h"
#include "MeterPipeline.h"
#include "TestSupport.h"
#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/AccountUsage/CodexUsageReader.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

/// python3's sum over a folder's transcripts: each message id once per file.
ClaudeUsageTotals pythonTotals(const fs::path& claudeHome) {
    const fs::path out = claudeHome.parent_path() / "python-totals.txt";
    const std::string script = R"(
import glob, json, sys
totals = [0, 0, 0, 0, 0]
for path in glob.glob(sys.argv[1] + "/projects/*/*.jsonl"):
    seen = set()
    for line in open(path, encoding="utf-8"):
        try:
            record = json.loads(line)
        except ValueError:
            continue
        message = record.get("message") if isinstance(record, dict) else None
        if record.get("type") != "assistant" or not isinstance(message, dict) or "usage" not in message:
            continue
        if message.get("id") in seen:
            continue
        seen.add(message.get("id"))
        usage = message["usage"]
        for i, key in enumerate(["input_tokens", "output_tokens", "cache_creation_input_tokens",
                                 "cache_read_input_tokens"]):
            totals[i] += usage.get(key) or 0
        totals[4] += 1
print(*totals)
)";
    const fs::path scriptPath = claudeHome.parent_path() / "sum.py";
    writeFile(scriptPath, script);
    const std::string command =
        "python3 '" + scriptPath.string() + "' '" + claudeHome.string() + "' > '" + out.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::istringstream numbers(readFile(out));
    ClaudeUsageTotals totals;
    numbers >> totals.inputTokens >> totals.outputTokens >> totals.cacheCreationTokens >>
        totals.cacheReadTokens >> totals.messageCount;
    return totals;
}

TEST(MeterPipeline, ARealClaudeTurnGrowsItsFoldersRowByItsTokensWithinOneScan) {
    MeterPipeline pipeline;
    const fs::path claudeHome = fs::path(pipeline.home) / ".claude";
    fs::create_directories(claudeHome);
    pipeline.liveDirs = {claudeHome.string()};
    EXPECT_TRUE(pipeline.scan().empty()) << "nothing counted, nothing to show";

    const auto failed = runClaudeTurn(pipeline.home, pipeline.root.path() / "work", "say hello using bash");
    ASSERT_FALSE(failed) << *failed;
    const ClaudeUsageTotals expected = pythonTotals(claudeHome);
    ASSERT_GT(expected.messageCount, 0) << "the turn wrote no assistant line";

    EXPECT_EQ(ClaudeUsageScanner::scan(claudeHome.string(), std::chrono::system_clock::now()).last5h,
              expected);
    const auto& rows = pipeline.scan();
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows[0].accountKey, claudeHome.string()) << "an API key names no account: the folder's row";
    EXPECT_EQ(rows[0].fiveHourTokens, expected);
    EXPECT_TRUE(rows[0].tokensCounted);
    ASSERT_EQ(pipeline.bodies->lastTokenSnapshots().size(), 1U);
    EXPECT_EQ(pipeline.bodies->lastTokenSnapshots().begin()->second.transcripts.size(), 1U);
}

TEST(MeterPipeline, BridgeCachesIdentitiesTranscriptsAndACodexHomeGiveTheRowsOnceAndThenNoChange) {
    MeterPipeline pipeline;
    const TimePoint now = pipeline.clock.now();
    const auto statusLine = [&](const std::string& dir, const std::string& session, int used) {
        pipeline.statusLine(dir, MeterPipeline::rateLimitsPayload(session, used, now + 2h, 40, now + 72h));
    };
    const auto identity = [](const std::string& account) {
        return R"({"oauthAccount":{"emailAddress":")" + account + R"(@example.com","accountUuid":")" +
               account + R"(","organizationRateLimitTier":"default_claude_max_5x"}})";
    };
    const auto transcriptLine = [&](const std::string& id, std::int64_t output) {
        return R"({"type":"assistant","timestamp":")" + formatISO8601(now - 10min) +
               R"(","message":{"id":")" + id + R"(","usage":{"input_tokens":3,"output_tokens":)" +
               std::to_string(output) + "}}}\n";
    };

    const std::string first = pipeline.home + "/.claude";
    const std::string second = pipeline.home + "/.claude-two";
    fs::create_directories(first + "/projects/p");
    fs::create_directories(second + "/projects/p");
    writeFile(pipeline.home + "/.claude.json", identity("acct-a"));
    writeFile(second + "/.claude.json", identity("acct-b"));
    writeFile(first + "/projects/p/sa1.jsonl", transcriptLine("m1", 5));
    writeFile(second + "/projects/p/sb1.jsonl", transcriptLine("m1", 7) + transcriptLine("m2", 11));
    statusLine(first, "sa1", 12);
    statusLine(first, "sa2", 30);
    statusLine(second, "sb1", 50);

    CodexUsageReader::Reading rollout;
    rollout.sessionId = "cx";
    rollout.windows.fiveHour = RateWindow{9, now + 3h, 300};
    rollout.fetchedAt = now - 1min;
    rollout.planRaw = "plus";
    pipeline.codexHomes = {CodexUsageReader::signals(pipeline.home + "/.codex", {rollout}, 1)};
    pipeline.liveDirs = {first, second};

    const std::vector<AccountMeter> rows = pipeline.scan();
    std::vector<std::string> keys;
    for (const AccountMeter& row : rows)
        keys.push_back(row.accountKey);
    ASSERT_EQ(keys, (std::vector<std::string>{pipeline.home + "/.codex", "acct-a", "acct-b"}))
        << "by label: Codex, acct-a, acct-b";

    const AccountMeter& codex = rows[0];
    EXPECT_EQ(codex.provider, MeterProvider::codex);
    EXPECT_EQ(codex.windows->fiveHour->usedPercentage, 9);

    const AccountMeter& a = rows[1];
    EXPECT_EQ(a.email, "acct-a@example.com");
    EXPECT_EQ(a.sourceDirs, std::vector<std::string>{first});
    ASSERT_TRUE(a.windows && a.windows->fiveHour && a.windows->sevenDay);
    EXPECT_EQ(a.windows->fiveHour->usedPercentage, 30) << "the fuller of the folder's two sessions";
    EXPECT_EQ(a.windows->sevenDay->usedPercentage, 40);
    EXPECT_EQ(a.limitsSource, LimitsSource::quillmereBridge);
    EXPECT_EQ(a.fiveHourTokens, (ClaudeUsageTotals{3, 5, 0, 0, 1}));
    EXPECT_EQ(a.tierLabel, AccountUsageParser::tierLabel("default_claude_max_5x"));

    const AccountMeter& b = rows[2];
    EXPECT_EQ(b.sourceDirs, std::vector<std::string>{second});
    EXPECT_EQ(b.windows->fiveHour->usedPercentage, 50);
    EXPECT_EQ(b.fiveHourTokens, (ClaudeUsageTotals{6, 18, 0, 0, 2}));

    // Nothing changed: the same signals member for member, the same rows.
    const std::vector<UsageDirSignals> signals = pipeline.bodies->lastDirSignals();
    EXPECT_EQ(pipeline.scan(), rows);
    EXPECT_EQ(pipeline.bodies->lastDirSignals(), signals);
}

} // namespace
} // namespace vidav::testing
