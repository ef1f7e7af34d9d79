// The meter rows from signals, token snapshots and session evidence, the choice of a row's windows, and the
// panel's filters over the finished rows.
#include "ZovirOrez/AccountUsage/MeterAssembly.h"

#include "ZovirOrez/AccountUsage/AccountUsageReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
namespace reader = AccountUsageReader;
using reader::UsageReading;

const TimePoint assemblyNow{std::chrono::seconds{1'800'000'000}};

UsageDirSignals signedIn(std::string dir, std::string account, std::string email,
                         std::optional<std::string> tier = std::nullopt) {
    UsageDirSignals signals;
    signals.dir = std::move(dir);
    signals.identity = AccountIdentity{std::move(email), std::move(account), std::move(tier)};
    signals.identityState = reader::ReadState::present;
    return signals;
}

ClaudeUsageScanner::Snapshot tokensOf(std::int64_t messages, std::int64_t output, std::size_t hours = 12) {
    ClaudeUsageScanner::Snapshot snapshot;
    snapshot.last5h = {10 * messages, output, 0, 0, messages};
    snapshot.today = {20 * messages, 2 * output, 0, 0, 2 * messages};
    snapshot.hourlyOutputTokens.assign(hours, 1);
    return snapshot;
}

UsageReading limitsReading(std::string dir, std::optional<RateWindow> fiveHour,
                           std::optional<RateWindow> week, LimitsSource source, TimePoint fetched) {
    UsageReading reading;
    reading.dir = std::move(dir);
    reading.windows = {fiveHour, week};
    reading.fetchedAt = fetched;
    reading.source = source;
    return reading;
}

std::vector<std::string> rowKeys(const std::vector<AccountMeter>& rows) {
    std::vector<std::string> keys;
    for (const AccountMeter& row : rows)
        keys.push_back(row.accountKey);
    return keys;
}

TEST(MeterAssembly, FoldersOfOneAccountMakeOneRowWithTheirTokensSummed) {
    UsageDirSignals work = signedIn("/w/.claude-work", "A", "ada@example.com", "default_claude_max_5x");
    UsageDirSignals home = signedIn("/w/.claude", "A", "ada@example.com", "default_claude_max_5x");
    home.windows = RateWindows{RateWindow{30, assemblyNow + 1h, 300}, std::nullopt};
    home.fetchedAt = assemblyNow - 30s;
    home.limitsSource = LimitsSource::herdr;
    const auto rows = reader::meters(
        {work, home}, {{"/w/.claude-work", tokensOf(1, 5, 15)}, {"/w/.claude", tokensOf(2, 7)}}, {}, {},
        assemblyNow);
    ASSERT_EQ(rows.size(), 1U);
    const AccountMeter& row = rows[0];
    EXPECT_EQ(row.accountKey, "A");
    EXPECT_EQ(row.sourceDirs, (std::vector<std::string>{"/w/.claude", "/w/.claude-work"}));
    EXPECT_EQ(row.fiveHourTokens, (ClaudeUsageTotals{30, 12, 0, 0, 3}));
    EXPECT_EQ(row.todayTokens, (ClaudeUsageTotals{60, 24, 0, 0, 6}));
    EXPECT_EQ(row.hourlySparkline, std::vector<std::int64_t>(12, 2)) << "fifteen hourly entries give twelve";
    EXPECT_TRUE(row.tokensCounted);
    EXPECT_EQ(row.email, "ada@example.com");
    EXPECT_EQ(row.tierLabel, AccountUsageParser::tierLabel("default_claude_max_5x"));
    EXPECT_EQ(row.windows, home.windows);
    EXPECT_EQ(row.limitsSource, LimitsSource::herdr);
}

TEST(MeterAssembly, WhichFoldersAndHomesGiveRows) {
    // A Codex home whose readings went to a Claude account by a session's vote joins that account's row.
    UsageDirSignals codex;
    codex.dir = "/h/.codex";
    codex.provider = MeterProvider::codex;
    codex.cacheState = reader::ReadState::present;
    UsageReading rollout = limitsReading("/h/.codex", RateWindow{5, assemblyNow + 1h, 300}, std::nullopt,
                                         LimitsSource::codexRollout, assemblyNow - 10s);
    rollout.sessionId = "codex-session";
    rollout.planRaw = "plus";
    codex.readings = {rollout};
    reader::MeterSessionEvidence evidence;
    evidence.accounts = {{"codex-session", "A"}};
    const auto folded = reader::meters({signedIn("/h/.claude", "A", "ada@example.com"), codex}, {}, {},
                                       evidence, assemblyNow);
    ASSERT_EQ(folded.size(), 1U);
    EXPECT_EQ(folded[0].provider, MeterProvider::codex);
    EXPECT_EQ(folded[0].sourceDirs, (std::vector<std::string>{"/h/.claude", "/h/.codex"}));
    EXPECT_EQ(folded[0].tierLabel, AccountUsageParser::codexPlanLabel("plus"));

    // Signed out: no row without tokens, a signed-out row with them.
    UsageDirSignals out;
    out.dir = "/h/.claude-old";
    out.identityState = reader::ReadState::loggedOut;
    EXPECT_TRUE(reader::meters({out}, {}, {}, {}, assemblyNow).empty());
    const auto signedOut = reader::meters({out}, {{"/h/.claude-old", tokensOf(1, 1)}}, {}, {}, assemblyNow);
    ASSERT_EQ(signedOut.size(), 1U);
    EXPECT_TRUE(signedOut[0].isSignedOut);
    EXPECT_FALSE(signedOut[0].windows);

    // A Codex home whose rollouts were seen keeps its row, empty as it is; a bare one does not.
    UsageDirSignals seen;
    seen.dir = "/h/.codex-b";
    seen.provider = MeterProvider::codex;
    seen.cacheState = reader::ReadState::present;
    UsageDirSignals bare = seen;
    bare.dir = "/h/.codex-c";
    bare.cacheState = reader::ReadState::absent;
    const auto homes = reader::meters({seen, bare}, {}, {}, {}, assemblyNow);
    EXPECT_EQ(rowKeys(homes), std::vector<std::string>{"/h/.codex-b"});
    EXPECT_EQ(homes[0].hourlySparkline, std::vector<std::int64_t>(12, 0));
    EXPECT_FALSE(homes[0].tokensCounted);

    // Rows by label, case-sensitive: "Codex", then upper case before lower case.
    const auto sorted = reader::meters(
        {signedIn("/a", "K1", "zed@x"), signedIn("/b", "K2", "Zed@x"), signedIn("/c", "K3", "amy@x"), seen},
        {}, {}, {}, assemblyNow);
    std::vector<std::string> labels;
    for (const AccountMeter& row : sorted)
        labels.push_back(reader::label(row));
    EXPECT_EQ(labels, (std::vector<std::string>{"Codex \u00b7 .codex-b", "Zed", "amy", "zed"}));
}

TEST(MeterAssembly, MergePicksTheLatestResetAndTheFullerRecentReading) {
    const auto week = [](int used, TimePoint reset) { return RateWindow{used, reset, 10080}; };
    const TimePoint reset = assemblyNow + 50h;
    struct Case {
        const char* what;
        std::vector<UsageReading> readings;
        std::int64_t weekUsed;
    };
    UsageReading datedBridge =
        limitsReading("/c", std::nullopt, week(10, reset), LimitsSource::quillmereBridge, assemblyNow - 300s);
    datedBridge.datedByActivity = true;
    const Case cases[] = {
        {"a later reset wins whatever its use",
         {limitsReading("/c", std::nullopt, week(90, reset), LimitsSource::herdr, assemblyNow),
          limitsReading("/c", std::nullopt, week(5, reset + 1h), LimitsSource::herdr, assemblyNow - 500s)},
         5},
        {"a live bridge reading shuts out herdr",
         {limitsReading("/c", RateWindow{1, assemblyNow + 1h, 300}, week(10, reset),
                        LimitsSource::quillmereBridge, assemblyNow - 300s),
          limitsReading("/c", std::nullopt, week(90, reset), LimitsSource::herdr, assemblyNow)},
         10},
        {"so does one dated by its session's activity",
         {datedBridge, limitsReading("/c", std::nullopt, week(90, reset), LimitsSource::herdr, assemblyNow)},
         10},
        {"the fuller within 600 s of the newest",
         {limitsReading("/c", std::nullopt, week(70, reset), LimitsSource::herdr, assemblyNow - 600s),
          limitsReading("/c", std::nullopt, week(20, reset), LimitsSource::herdr, assemblyNow)},
         70},
        {"601 s older is out of the band",
         {limitsReading("/c", std::nullopt, week(70, reset), LimitsSource::herdr, assemblyNow - 601s),
          limitsReading("/c", std::nullopt, week(20, reset), LimitsSource::herdr, assemblyNow)},
         20},
        {"resets rounding to one second are one reset",
         {limitsReading("/c", std::nullopt, week(70, reset + 100ms), LimitsSource::herdr, assemblyNow),
          limitsReading("/c", std::nullopt, week(20, reset + 400ms), LimitsSource::herdr, assemblyNow)},
         70},
        {"a fifth of a second around a half second is two",
         {limitsReading("/c", std::nullopt, week(70, reset + 400ms), LimitsSource::herdr, assemblyNow),
          limitsReading("/c", std::nullopt, week(20, reset + 600ms), LimitsSource::herdr, assemblyNow)},
         20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto merged = reader::merge(c.readings, assemblyNow);
        ASSERT_TRUE(merged);
        ASSERT_TRUE(merged->windows.sevenDay);
        EXPECT_EQ(merged->windows.sevenDay->usedPercentage, c.weekUsed);
    }

    // The five-hour window comes only from readings of the chosen week; the newest admitted reading dates it.
    const auto merged =
        reader::merge({limitsReading("/c", RateWindow{80, assemblyNow + 1h, 300}, week(10, reset - 1h),
                                     LimitsSource::herdr, assemblyNow),
                       limitsReading("/c", RateWindow{30, assemblyNow + 2h, 300}, week(10, reset),
                                     LimitsSource::herdr, assemblyNow - 60s)},
                      assemblyNow);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->windows.fiveHour->usedPercentage, 30);
    EXPECT_EQ(merged->fetchedAt, assemblyNow - 60s);
    EXPECT_FALSE(reader::merge({}, std::nullopt));
    EXPECT_FALSE(reader::merge(
        {limitsReading("/c", std::nullopt, std::nullopt, LimitsSource::herdr, assemblyNow)}, assemblyNow));
}

TEST(MeterAssembly, ThePanelFiltersRankByPressureThenKey) {
    const auto row = [](std::string key, int used) {
        AccountMeter meter;
        meter.accountKey = std::move(key);
        meter.windows = RateWindows{RateWindow{used, assemblyNow + 1h, 300}, std::nullopt};
        meter.fetchedAt = assemblyNow;
        return meter;
    };
    EXPECT_TRUE(reader::tighter(row("b", 60), row("a", 50), assemblyNow));
    EXPECT_TRUE(reader::tighter(row("a", 50), row("b", 50), assemblyNow));
    EXPECT_FALSE(reader::tighter(row("a", 50), row("a", 50), assemblyNow));
    EXPECT_EQ(reader::pressure(row("a", 150), assemblyNow), 1.0);
    EXPECT_EQ(reader::pressure(row("a", -5), assemblyNow), 0.0);
    const std::vector<AccountMeter> six{row("a", 10), row("b", 80), row("c", 30),
                                        row("d", 80), row("e", 5),  row("f", 30)};
    EXPECT_EQ(rowKeys(reader::capped(six, 4, assemblyNow)), (std::vector<std::string>{"b", "c", "d", "f"}));
    EXPECT_TRUE(reader::capped(six, 0, assemblyNow).empty());
}

} // namespace
} // namespace vidav
