// The Codex homes the usage meters read (the default, our own CODEX_HOME, those of running Codex processes
// and how long they are remembered), each home's rollouts as the file system lists them, the tails read from
// them, and the signals of a home with more rollouts than are read.
#include "Vidav/AccountUsage/CodexUsageSignals.h"

#include "AgentStandIn.h"
#include "TestClock.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Platform/ProcessInfo.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const TimePoint kHomesNow{std::chrono::seconds{1'800'000'000}};

void setRolloutModified(const fs::path& path, TimePoint at) {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    const timespec times[2] = {{nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000},
                               {nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::string rolloutUuidOf(int index) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", index);
    return text;
}

std::string homeTokenLine(std::int64_t used) {
    return R"({"timestamp":"2027-01-15T08:00:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"limit_id":"codex","primary":{"used_percent":)" +
           std::to_string(used) + R"(,"window_minutes":300,"resets_at":1800003600}}}})" + "\n";
}

TEST(CodexUsageHomes, TheDefaultHomeFirstThenOursThenTheRememberedOnesEachOnce) {
    const std::string home = "/home/jo";
    using Homes = std::vector<std::string>;
    struct Case {
        EnvironmentVariables environment;
        Homes live;
        Homes expected;
    };
    const Case cases[] = {
        {{}, {}, {home + "/.codex"}},
        {{{"CODEX_HOME", "~/x"}}, {}, {home + "/.codex", home + "/x"}},
        {{{"CODEX_HOME", home + "/.codex/"}}, {home + "/.codex"}, {home + "/.codex"}},
        {{{"CODEX_HOME", "/ours"}}, {"/a", "/b", "/ours"}, {home + "/.codex", "/ours", "/a", "/b"}},
        {{{"CODEX_HOME", "   "}}, {"relative", "~", "/", " ~/y "}, {home + "/.codex", home, home + "/y"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexUsageSignals::codexHomes(c.environment, home, c.live), c.expected)
            << (c.environment.empty() ? "-" : c.environment.begin()->second);
}

TEST(CodexUsageHomes, TheMemoForgetsAHomeHalfAnHourAfterItWasLastSeen) {
    CodexHomesMemo memo;
    memo.note({"/b", "/a"}, kHomesNow);
    memo.note({"/b"}, kHomesNow + 600s);
    memo.note({"/future"}, kHomesNow + 5000s);
    EXPECT_EQ(memo.homes(kHomesNow + 1800s, 1800s), (std::vector<std::string>{"/a", "/b", "/future"}));
    EXPECT_EQ(memo.homes(kHomesNow + 1801s, 1800s), (std::vector<std::string>{"/b", "/future"}));
    EXPECT_EQ(memo.homes(kHomesNow + 2401s, 1800s), (std::vector<std::string>{"/future"}));
}

TEST(CodexUsageHomes, ARunningCodexsHomeIsReadUntilHalfAnHourAfterItWasLastSeen) {
    const fs::path home = testHome();
    // A copy of the stand-in where a standalone Codex release lives, so the process facts take it for Codex.
    const std::string release = (home / ".codex/packages/standalone/releases/9.9.9/bin/codex").string();
    CodexHomesMemo memo;
    CodexUsageSignals::Sources sources = CodexUsageSignals::Sources::system();
    sources.memo = &memo;
    sources.homeDir = home.string();
    sources.ownEnvironment = [] { return EnvironmentVariables{}; };
    // The real process facts, narrowed to this test's children: Codex runs of others may share the machine.
    const auto everyCodex = sources.codexPids;
    sources.codexPids = [everyCodex] {
        std::vector<std::int32_t> ours;
        for (const std::int32_t pid : everyCodex())
            if (ProcessInfo::parentPid(pid) == ::getpid())
                ours.push_back(pid);
        return ours;
    };
    const auto homesAt = [&](TimePoint at) {
        std::vector<std::string> dirs;
        for (const UsageDirSignals& signals : CodexUsageSignals::codexSignals(at, sources))
            dirs.push_back(signals.dir);
        return dirs;
    };
    const std::string codexDefault = home.string() + "/.codex";
    EXPECT_EQ(homesAt(kHomesNow), std::vector<std::string>{codexDefault});
    {
        AgentStandIn codex(paths::agentStandIn, {"wait"}, release, {{"CODEX_HOME", "~/x"}});
        ASSERT_EQ(CodexUsageSignals::Sources::system().codexHomeOf(codex.pid()), "~/x");
        EXPECT_EQ(homesAt(kHomesNow), (std::vector<std::string>{codexDefault, home.string() + "/x"}));
    }
    EXPECT_EQ(homesAt(kHomesNow + 1800s), (std::vector<std::string>{codexDefault, home.string() + "/x"}));
    EXPECT_EQ(homesAt(kHomesNow + 1801s), std::vector<std::string>{codexDefault});
}

TEST(CodexUsageRollouts, OnlyRegularRolloutFilesAtAnyDepthAreListed) {
    const fs::path codex = testHome() / "codex-list";
    const fs::path day = codex / "sessions/2027/01/15";
    fs::create_directories(day);
    const std::string id = rolloutUuidOf(1);
    writeFile(day / ("rollout-a-" + id + ".jsonl"), "x\n");
    writeFile(day / ("rollout-b-" + id + ".json"), "x\n");
    writeFile(day / ("old-rollout-c-" + id + ".jsonl"), "x\n");
    fs::create_symlink(day / ("rollout-a-" + id + ".jsonl"), day / ("rollout-link-" + id + ".jsonl"));
    fs::create_directories(codex / "sessions/deep/er/still");
    writeFile(codex / "sessions/deep/er/still/rollout-deep.jsonl", "x\n");
    fs::create_directories(codex / "sessions/rollout-folder.jsonl");
    ASSERT_EQ(::mkfifo((day / "rollout-fifo.jsonl").c_str(), 0600), 0);
    setRolloutModified(day / ("rollout-a-" + id + ".jsonl"), kHomesNow - 1h);

    std::vector<std::string> listed;
    for (const auto& rollout : CodexUsageSignals::codexRollouts(codex.string())) {
        listed.push_back(rollout.path);
        if (rollout.path.ends_with(id + ".jsonl")) {
            EXPECT_EQ(rollout.modifiedAt, kHomesNow - 1h);
        }
    }
    std::ranges::sort(listed);
    EXPECT_EQ(listed,
              (std::vector<std::string>{codex.string() + "/sessions/2027/01/15/rollout-a-" + id + ".jsonl",
                                        codex.string() + "/sessions/deep/er/still/rollout-deep.jsonl"}));
    EXPECT_TRUE(CodexUsageSignals::codexRollouts((testHome() / "no-such-home").string()).empty());
}

TEST(CodexUsageRollouts, TailsAreReadWholeOrFromTheFirstLineBreakOfTheirWindow) {
    const fs::path folder = testHome() / "tails";
    fs::create_directories(folder);
    const std::string small(100, 'a');
    std::string large;
    for (int line = 0; large.size() < 300000; ++line)
        large += std::string(99, static_cast<char>('a' + line % 26)) + "\n";
    large.resize(300000);
    writeFile(folder / "small", small);
    writeFile(folder / "large", large);
    writeFile(folder / "empty", "");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const std::string window = large.substr(large.size() - CodexUsageReader::tailBytes);
    struct Case {
        const char* name;
        std::optional<std::string> tail;
    };
    for (const Case& c :
         {Case{"small", small}, Case{"large", window.substr(window.find('\n') + 1)},
          Case{"empty", std::string()}, Case{"missing", std::nullopt}, Case{"fifo", std::nullopt}}) {
        const auto tail =
            CodexUsageSignals::readTailData((folder / c.name).string(), CodexUsageReader::tailBytes);
        EXPECT_EQ(tail.has_value(), c.tail.has_value()) << c.name;
        if (tail && c.tail) {
            EXPECT_TRUE(*tail == *c.tail) << c.name << ": " << tail->size() << " bytes";
        }
    }
}

TEST(CodexUsageRollouts, OfFortyRolloutsTheThirtyTwoNewestAreReadAndCounted) {
    const fs::path codex = testHome() / "codex-forty";
    const fs::path day = codex / "sessions/2027/01/15";
    fs::create_directories(day);
    // Rollout i is i minutes old and 10 + i % 40 per cent used; the eight oldest are eight days old.
    for (int index = 0; index < 40; ++index) {
        const fs::path file = day / ("rollout-2027-01-15T08-00-00-" + rolloutUuidOf(index) + ".jsonl");
        writeFile(file, homeTokenLine(10 + index));
        setRolloutModified(file, index < 32 ? kHomesNow - std::chrono::minutes(index)
                                            : kHomesNow - 8 * 24h - std::chrono::minutes(index));
    }
    std::vector<std::string> asked;
    CodexUsageSignals::Sources sources = CodexUsageSignals::Sources::system();
    CodexHomesMemo memo;
    sources.memo = &memo;
    sources.codexPids = [] { return std::vector<std::int32_t>{}; };
    sources.homeDir = (testHome() / "user").string();
    sources.ownEnvironment = [&] { return EnvironmentVariables{{"CODEX_HOME", codex.string()}}; };
    sources.readTail = [&](const std::string& path, std::uint64_t bytes) {
        asked.push_back(path);
        return CodexUsageSignals::readTailData(path, bytes);
    };
    const auto signals = CodexUsageSignals::codexSignals(kHomesNow, sources);
    ASSERT_EQ(signals.size(), 2U);
    EXPECT_EQ(signals[0].cacheState, AccountUsageReader::ReadState::absent) << "the default home has nothing";
    EXPECT_EQ(signals[1].dir, codex.string());
    EXPECT_EQ(asked.size(), 32U);
    EXPECT_EQ(signals[1].readings.size(), 32U);
    EXPECT_EQ(signals[1].cacheState, AccountUsageReader::ReadState::present);
    // All lines carry one time: of equal times the smallest session id, the newest file's, wins.
    ASSERT_TRUE(signals[1].windows && signals[1].windows->fiveHour);
    EXPECT_EQ(signals[1].windows->fiveHour->usedPercentage, 10);

    // With the thirty-two newest also too old, none is read; the home still reports, as without rollouts.
    const auto later = CodexUsageSignals::codexSignals(kHomesNow + 8 * 24h, sources);
    EXPECT_EQ(later[1].cacheState, AccountUsageReader::ReadState::absent);
    EXPECT_TRUE(later[1].readings.empty());
}

} // namespace
} // namespace vidav::testing
