// The limits the real Codex (0.177.3, from npm) records in its rollout when the Responses API stand-in sends
// Codex's rate-limit headers, read back through the usage meters' Codex readers under a temporary CODEX_HOME.
#include "Vidav/AccountUsage/CodexUsageSignals.h"

#include "CodexTurn.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

TEST(CodexRolloutUsageReal, ARealTurnsRolloutGivesTheWindowsTheServerSent) {
    const fs::path home = testHome();
    const fs::path codexHome = home / "codex-usage";
    const auto before = std::chrono::system_clock::now();
    const auto failure = runCodexTurn(home, home / "work", "rate_limits", "say hello", codexHome);
    ASSERT_EQ(failure, std::nullopt) << *failure;
    const auto after = std::chrono::system_clock::now();

    const auto rollouts = CodexUsageSignals::codexRollouts(codexHome.string());
    ASSERT_EQ(rollouts.size(), 1U);
    CodexUsageSignals::Sources sources = CodexUsageSignals::Sources::system();
    CodexHomesMemo memo;
    sources.memo = &memo;
    sources.codexPids = [] { return std::vector<std::int32_t>{}; };
    sources.homeDir = home.string();
    sources.ownEnvironment = [&] { return EnvironmentVariables{{"CODEX_HOME", codexHome.string()}}; };
    const auto signals = CodexUsageSignals::codexSignals(after, sources);
    ASSERT_EQ(signals.size(), 2U);
    const UsageDirSignals& codex = signals[1];
    EXPECT_EQ(codex.dir, codexHome.string());
    ASSERT_EQ(codex.readings.size(), 1U) << readFile(rollouts[0].path);
    EXPECT_EQ(codex.readings[0].sessionId, CodexUsageReader::sessionId(rollouts[0].path));
    ASSERT_TRUE(codex.windows);
    ASSERT_TRUE(codex.windows->fiveHour);
    ASSERT_TRUE(codex.windows->sevenDay);
    EXPECT_EQ(codex.windows->fiveHour->usedPercentage, 43) << "42.5 rounded";
    EXPECT_EQ(codex.windows->fiveHour->windowMinutes, 300);
    EXPECT_EQ(codex.windows->sevenDay->usedPercentage, 7);
    EXPECT_EQ(codex.windows->sevenDay->windowMinutes, 10080);
    // The stand-in says the windows reset an hour and five days after it answered.
    EXPECT_GE(codex.windows->fiveHour->resetsAt, std::chrono::floor<std::chrono::seconds>(before) + 1h);
    EXPECT_LE(codex.windows->fiveHour->resetsAt, after + 1h + 1s);
    EXPECT_GE(codex.windows->sevenDay->resetsAt, std::chrono::floor<std::chrono::seconds>(before) + 5 * 24h);
    ASSERT_TRUE(codex.fetchedAt);
    EXPECT_GE(*codex.fetchedAt, before - 1s);
    EXPECT_LE(*codex.fetchedAt, after + 1s);
    EXPECT_EQ(codex.limitsSource, LimitsSource::codexRollout);
}

} // namespace
} // namespace vidav::testing
