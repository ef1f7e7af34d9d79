// A Claude configuration folder's signals from real files under a temporary home: identity files, herdr's
// usage-bar file and the usage caches the real bridge writes in status-line mode.
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace vidav::testing {
namespace {

using namespace std::chrono_literals;
using AccountUsageReader::ReadState;
namespace fs = std::filesystem;

std::int64_t folderSecondsFromNow(std::chrono::seconds offset) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               (std::chrono::system_clock::now() + offset).time_since_epoch())
        .count();
}

std::string identityFileText(std::string_view uuid) {
    return R"({"numStartups":3,"oauthAccount":{"emailAddress":")" + std::string(uuid) +
           R"(@example.com","accountUuid":")" + std::string(uuid) + R"("}})";
}

struct UsageFolder {
    TemporaryDirectory root{"vidav-usage-folder"};
    std::string home = root.path().string();
    /// The seven-day window's reset stays put across reports, as Claude's does within a week.
    std::int64_t weekResets = folderSecondsFromNow(72h);

    /// Runs the real bridge as Claude Code's status-line command for `dir`, with "rate_limits" at `used`.
    void statusLine(const std::string& dir, const std::string& sessionId, int used) const {
        const std::string payload =
            R"({"session_id":")" + sessionId + R"(","rate_limits":{"five_hour":{"used_percentage":)" +
            std::to_string(used) + R"(,"resets_at":)" + std::to_string(folderSecondsFromNow(2h)) +
            R"(},"seven_day":{"used_percentage":40,"resets_at":)" + std::to_string(weekResets) + "}}}";
        const fs::path input = root.path() / "payload.json";
        writeFile(input, payload);
        const auto output = ProcessRunner::run(
            "/bin/sh", {"-c", "exec \"$0\" --statusline < \"$1\"", paths::bridge, input.string()},
            std::map<std::string, std::string>{{"HOME", home}, {"CLAUDE_CONFIG_DIR", dir}}, 30);
        ASSERT_TRUE(output.has_value()) << "the bridge did not run";
        ASSERT_TRUE(fs::exists(UsageBridgeCache::path(dir, home))) << "no cache for " << dir;
    }
    UsageDirSignals read(const std::string& dir) const {
        return AccountUsageReader::readDir(dir, home, AccountUsageReader::readUsageFile);
    }
    void herdr(const std::string& dir, std::int64_t fetchedAtMs, int used) const {
        fs::create_directories(dir + "/herdr-usagebar");
        writeFile(dir + "/herdr-usagebar/claude-limits-latest.json",
                  R"({"fetchedAtMs":)" + std::to_string(fetchedAtMs) + R"(,"fiveHour":{"usedPercentage":)" +
                      std::to_string(used) + R"(,"resetsAt":)" + std::to_string(folderSecondsFromNow(3h)) +
                      R"(,"windowMinutes":300}})");
    }
};

TEST(UsageFolderRead, TheDefaultFolderTakesTheHomesIdentityFileFirstInAnySpelling) {
    UsageFolder f;
    const std::string dir = f.home + "/.claude";
    fs::create_directories(dir);
    writeFile(dir + "/.claude.json", identityFileText("folder"));
    EXPECT_EQ(f.read(dir).identity->accountUuid, "folder") << "the folder's file while the home has none";
    writeFile(f.home + "/.claude.json", identityFileText("home"));
    EXPECT_EQ(f.read(dir).identity->accountUuid, "home");
    EXPECT_EQ(f.read(dir + "/").identity->accountUuid, "folder") << "another folder by its spelling";

    // A home whose name was typed with a combining accent is still the same home.
    const fs::path accented = f.root.path() / "j\u00f6";
    fs::create_directories(accented / ".claude");
    writeFile(accented / ".claude.json", identityFileText("accented"));
    const auto signals =
        AccountUsageReader::readDir(f.root.path().string() + "/jo\u0308/.claude",
                                    f.root.path().string() + "/jo\u0308", AccountUsageReader::readUsageFile);
    EXPECT_EQ(signals.dir, accented.string() + "/.claude");
    ASSERT_TRUE(signals.identity);
    EXPECT_EQ(signals.identity->accountUuid, "accented");

    // A truncated identity file is unreadable, not an account.
    writeFile(f.home + "/.claude.json", identityFileText("home").substr(0, 30));
    EXPECT_EQ(f.read(dir).identityState, ReadState::unreadable);
}

TEST(UsageFolderRead, TheBridgesCacheAgainstHerdrsFileTheNewerWinsTheCacheOnATie) {
    UsageFolder f;
    const std::string dir = f.home + "/.claude-work";
    fs::create_directories(dir);
    writeFile(dir + "/.claude.json", identityFileText("acct-a"));
    f.statusLine(dir, "s-1", 12);
    const auto cache = UsageBridgeCache::readDetailed(dir, f.home, UsageBridgeCache::readCacheFile);
    ASSERT_TRUE(cache);
    EXPECT_EQ(cache->accountUuid, "acct-a");
    const std::int64_t cachedAt = AccountUsageParser::millisecondsSince1970(cache->fetchedAt);

    UsageDirSignals signals = f.read(dir);
    EXPECT_EQ(signals.limitsSource, LimitsSource::quillmereBridge);
    EXPECT_EQ(signals.windows->fiveHour->usedPercentage, 12);
    EXPECT_EQ(signals.identityState, ReadState::present);
    ASSERT_EQ(signals.readings.size(), 1U) << "the session entry stands for the folder's limits";
    EXPECT_EQ(signals.readings[0].sessionId, "s-1");
    EXPECT_EQ(signals.readings[0].accountHint, "acct-a");

    f.herdr(dir, cachedAt, 77);
    signals = f.read(dir);
    EXPECT_EQ(signals.limitsSource, LimitsSource::quillmereBridge);
    ASSERT_EQ(signals.readings.size(), 2U);
    EXPECT_EQ(signals.readings[0].source, LimitsSource::herdr) << "herdr's reading first";
    f.herdr(dir, cachedAt + 1, 77);
    signals = f.read(dir);
    EXPECT_EQ(signals.limitsSource, LimitsSource::herdr);
    EXPECT_EQ(signals.windows->fiveHour->usedPercentage, 77);
    EXPECT_EQ(signals.cacheState, ReadState::present);

    // A cache of the wrong shape reads as none; herdr's file still gives the limits.
    writeFile(UsageBridgeCache::path(dir, f.home), R"({"dir":5,"sessions":[]})");
    signals = f.read(dir);
    EXPECT_EQ(signals.limitsSource, LimitsSource::herdr);
    EXPECT_EQ(signals.readings.size(), 1U);
}

TEST(UsageFolderRead, ACacheOfAnotherAccountGivesOnlyItsSessionReadings) {
    UsageFolder f;
    const std::string dir = f.home + "/.claude-two";
    fs::create_directories(dir);
    writeFile(dir + "/.claude.json", identityFileText("acct-a"));
    f.statusLine(dir, "s-1", 12);
    // Another account signs in; the cache still names the first.
    writeFile(dir + "/.claude.json", identityFileText("acct-b"));
    UsageDirSignals signals = f.read(dir);
    EXPECT_EQ(signals.windows, std::nullopt);
    EXPECT_EQ(signals.cacheState, ReadState::absent);
    ASSERT_EQ(signals.readings.size(), 1U);
    EXPECT_EQ(signals.readings[0].accountHint, "acct-a");
    EXPECT_FALSE(signals.readings[0].accountHeld) << "no store account recorded";

    // The same session reports again under the new login: the bridge holds it on the account it began with.
    f.statusLine(dir, "s-1", 14);
    f.statusLine(dir, "s-2", 15);
    signals = f.read(dir);
    EXPECT_EQ(signals.limitsSource, LimitsSource::quillmereBridge);
    ASSERT_EQ(signals.readings.size(), 2U);
    EXPECT_EQ(signals.readings[0].sessionId, "s-1");
    EXPECT_EQ(signals.readings[0].accountHint, "acct-a");
    EXPECT_TRUE(signals.readings[0].accountHeld);
    EXPECT_EQ(signals.readings[1].accountHint, "acct-b");
    EXPECT_FALSE(signals.readings[1].accountHeld);
}

} // namespace
} // namespace vidav::testing
