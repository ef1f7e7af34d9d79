// Which meters are fresh, how pressing each one is, and which ones the limit keeps.
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"

#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace vidav {
namespace {

const TimePoint now{std::chrono::seconds{1'800'000'000}};
const TimePoint later = now + std::chrono::hours{1};

AccountMeter meter(std::string key, std::optional<std::int64_t> fiveHour,
                   std::optional<std::int64_t> sevenDay, TimePoint resetsAt = later) {
    RateWindows windows;
    if (fiveHour)
        windows.fiveHour = RateWindow{*fiveHour, resetsAt, 300};
    if (sevenDay)
        windows.sevenDay = RateWindow{*sevenDay, resetsAt, 10080};
    return {std::move(key), std::nullopt, windows, now};
}

std::vector<std::string> keys(const std::vector<AccountMeter>& meters) {
    std::vector<std::string> result;
    for (const AccountMeter& m : meters)
        result.push_back(m.accountKey);
    return result;
}

TEST(AccountUsageReaderTests, CurrentKeepsMetersFetchedRecently) {
    const auto fetched = [](std::string key, std::optional<TimePoint> at) {
        return AccountMeter{std::move(key), std::nullopt, std::nullopt, at};
    };
    const std::vector<AccountMeter> meters{
        fetched("edge", now - std::chrono::seconds{1800}), fetched("old", now - std::chrono::seconds{1801}),
        fetched("never", std::nullopt), fetched("future", now + std::chrono::hours{5}), fetched("now", now)};
    EXPECT_EQ(keys(AccountUsageReader::current(meters, now)),
              (std::vector<std::string>{"edge", "future", "now"}));
}

TEST(AccountUsageReaderTests, PressureIsTheFullerLiveWindow) {
    struct Case {
        const char* what;
        AccountMeter meter;
        double pressure;
    };
    const Case cases[] = {
        {"the larger window", meter("a", 30, 70), 0.7},
        {"five hours larger", meter("a", 90, 10), 0.9},
        {"clamped above", meter("a", 250, std::nullopt), 1.0},
        {"clamped below", meter("a", -20, std::nullopt), 0.0},
        {"windows already reset", meter("a", 80, 80, now), 0.0},
        {"no windows", AccountMeter{"a"}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(AccountUsageReader::pressure(c.meter, now), c.pressure);
    }
}

TEST(AccountUsageReaderTests, CappedKeepsTheMostPressingInTheirOrder) {
    const std::vector<AccountMeter> meters{meter("a", 10, 10), meter("b", 90, 0), meter("c", 50, 50),
                                           meter("d", 50, 0), meter("e", 0, 95)};
    // c and d press equally: the smaller key stays.
    EXPECT_EQ(keys(AccountUsageReader::capped(meters, 3, now)), (std::vector<std::string>{"b", "c", "e"}));
    EXPECT_EQ(keys(AccountUsageReader::capped(meters, 4, now)),
              (std::vector<std::string>{"b", "c", "d", "e"}));
    EXPECT_EQ(keys(AccountUsageReader::capped(meters, 5, now)), keys(meters));
    EXPECT_TRUE(AccountUsageReader::capped(meters, 0, now).empty());

    // Of equal pressure the smaller key wins wherever it stands, as in the header echo, which therefore
    // always echoes an account the rows show.
    const std::vector<AccountMeter> tied{meter("z", 40, 0), meter("y", 40, 0), meter("m", 40, 0)};
    EXPECT_EQ(keys(AccountUsageReader::capped(tied, 2, now)), (std::vector<std::string>{"y", "m"}));
}

} // namespace
} // namespace vidav

namespace vidav {
namespace {

using namespace std::chrono_literals;
using AccountUsageReader::ReadState;
using AccountUsageReader::UsageReading;

TEST(AccountMeterTests, CurrentUpToHalfAnHourAndTokensByMessageCountsOnly) {
    AccountMeter meter;
    EXPECT_FALSE(meter.isCurrent(now));
    for (const auto& [age, current] : {std::pair{1800s, true}, {1801s, false}, {-3600s, true}}) {
        meter.fetchedAt = now - age;
        EXPECT_EQ(meter.isCurrent(now), current) << age.count();
    }
    meter.fiveHourTokens.outputTokens = 900;
    meter.todayTokens.inputTokens = 5;
    EXPECT_FALSE(meter.hasTokens());
    meter.todayTokens.messageCount = 1;
    EXPECT_TRUE(meter.hasTokens());
}

/// Signals of a folder with chosen limits `used` fetched at `at`, and one reading of each given source.
UsageDirSignals claudeDirAt(std::optional<TimePoint> at, std::int64_t used = 10,
                            std::vector<std::pair<LimitsSource, TimePoint>> readings = {}) {
    UsageDirSignals signals{.dir = "/h/.claude",
                            .identity = AccountIdentity{"a@b.c", "acct-1", std::nullopt},
                            .identityState = ReadState::present};
    if (at) {
        signals.windows = RateWindows{RateWindow{used, later, 300}, std::nullopt};
        signals.fetchedAt = at;
        signals.cacheState = ReadState::present;
        signals.limitsSource = LimitsSource::quillmereBridge;
    }
    for (const auto& [source, time] : readings)
        signals.readings.push_back({.dir = signals.dir,
                                    .windows = RateWindows{RateWindow{used, later, 300}, std::nullopt},
                                    .fetchedAt = time,
                                    .source = source});
    return signals;
}

TEST(AccountUsageReconcile, KeepsTheLastGoodIdentityAndLimitsAcrossABadOrOlderRead) {
    const auto reconciled = [](const UsageDirSignals& fresh, const UsageDirSignals& previous,
                               std::optional<TimePoint> at = now) {
        const auto out = AccountUsageReader::reconcile({fresh}, {previous}, at);
        EXPECT_EQ(out.size(), 1U);
        return out.empty() ? UsageDirSignals{} : out.front();
    };

    // Nothing before: the fresh entries pass through; a previous folder no longer read disappears.
    const UsageDirSignals fresh = claudeDirAt(now - 60s);
    UsageDirSignals elsewhere = claudeDirAt(now);
    elsewhere.dir = "/h/.claude-2";
    EXPECT_EQ(AccountUsageReader::reconcile({fresh}, {}, now), std::vector{fresh});
    EXPECT_EQ(AccountUsageReader::reconcile({fresh}, {elsewhere}, now), std::vector{fresh});

    // A sign-out shows at once, whatever came before.
    UsageDirSignals signedOut = claudeDirAt(std::nullopt);
    signedOut.identity.reset();
    signedOut.identityState = ReadState::loggedOut;
    EXPECT_EQ(reconciled(signedOut, claudeDirAt(now, 80)), signedOut);

    // An older fresh reading takes the previous limits, unless the previous lies too far ahead of now.
    const UsageDirSignals newer = claudeDirAt(now - 10s, 70, {{LimitsSource::quillmereBridge, now - 10s}});
    UsageDirSignals held = reconciled(claudeDirAt(now - 60s, 20), newer);
    EXPECT_EQ(held.windows, newer.windows);
    EXPECT_EQ(held.fetchedAt, newer.fetchedAt);
    EXPECT_EQ(held.readings, newer.readings);
    EXPECT_EQ(held.cacheState, ReadState::present);
    EXPECT_EQ(reconciled(claudeDirAt(now - 60s, 20), claudeDirAt(now + 121s, 70)).fetchedAt, now - 60s);
    EXPECT_EQ(reconciled(claudeDirAt(now - 60s, 20), claudeDirAt(now + 120s, 70)).fetchedAt, now + 120s);
    EXPECT_EQ(reconciled(claudeDirAt(now - 60s, 20), claudeDirAt(now + 121s, 70), std::nullopt).fetchedAt,
              now + 121s)
        << "without a time the clock cannot have gone back";
    // A missing cache is not held over: its limits went away.
    EXPECT_EQ(reconciled(claudeDirAt(std::nullopt), newer).windows, std::nullopt);

    // An unreadable identity keeps the previous account, and a previous sign-out.
    UsageDirSignals unreadable = claudeDirAt(now);
    unreadable.identity.reset();
    unreadable.identityState = ReadState::unreadable;
    const UsageDirSignals kept = reconciled(unreadable, claudeDirAt(now - 5s));
    EXPECT_EQ(kept.identity, claudeDirAt(now).identity);
    EXPECT_EQ(kept.identityState, ReadState::unreadable);
    UsageDirSignals wasOut = signedOut;
    wasOut.dir = unreadable.dir;
    EXPECT_EQ(reconciled(unreadable, wasOut).identityState, ReadState::loggedOut);

    // An unreadable herdr file keeps the previous limits and readings, but not after a sign-out.
    UsageDirSignals broken = claudeDirAt(std::nullopt);
    broken.cacheState = ReadState::unreadable;
    const UsageDirSignals afterBroken = reconciled(broken, newer);
    EXPECT_EQ(afterBroken.windows, newer.windows);
    EXPECT_EQ(afterBroken.readings, newer.readings);
    EXPECT_EQ(afterBroken.cacheState, ReadState::unreadable);
    UsageDirSignals outWithLimits = claudeDirAt(now, 70);
    outWithLimits.identityState = ReadState::loggedOut;
    EXPECT_EQ(reconciled(broken, outWithLimits).windows, std::nullopt);
}

TEST(AccountUsageReconcile, AnOlderHerdrReadingStaysBesideTheNewestForTenMinutes) {
    const UsageDirSignals fresh = claudeDirAt(now, 30, {{LimitsSource::herdr, now}});
    struct Case {
        Duration olderBy;
        std::int64_t used;
        LimitsSource source;
        bool carried;
    };
    for (const Case& c :
         {Case{600s, 55, LimitsSource::herdr, true}, Case{601s, 55, LimitsSource::herdr, false},
          Case{-30s, 55, LimitsSource::herdr, true},
          Case{60s, 30, LimitsSource::herdr, false}, // the same windows as the fresh one
          Case{60s, 55, LimitsSource::quillmereBridge, false}}) {
        // The previous limits are older than the fresh ones, so only the herdr history can come across.
        UsageDirSignals previous = claudeDirAt(now - 700s, c.used, {{c.source, now - c.olderBy}});
        const auto out = AccountUsageReader::reconcile({fresh}, {previous}, now);
        ASSERT_EQ(out.size(), 1U);
        EXPECT_EQ(out[0].readings.size(), c.carried ? 2U : 1U) << c.olderBy.count() << " " << c.used;
        if (c.carried) {
            EXPECT_EQ(out[0].readings[1], previous.readings[0]);
        }
        EXPECT_EQ(out[0].windows, fresh.windows);
    }
}

/// A reader over files held in memory.
struct FolderFilesInMemory {
    std::map<std::string, std::string> files;
    std::vector<std::string> asked;

    UsageBridgeCache::ReadFile reader() {
        return [this](const std::string& path) -> std::optional<std::string> {
            asked.push_back(path);
            const auto found = files.find(path);
            return found == files.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

std::string identityJSONOf(std::string_view uuid) {
    return R"({"oauthAccount":{"emailAddress":"a@b.c","accountUuid":")" + std::string(uuid) +
           R"(","organizationRateLimitTier":"default_claude_pro"}})";
}

TEST(AccountUsageReadDir, TheDefaultFolderReadsTheHomesIdentityFirstAndOtherFoldersOnlyTheirOwn) {
    const std::string home = "/home/j\u00f6";
    const std::string decomposedHome = "/home/jo\u0308";
    struct Case {
        std::string dir;
        bool homeFile;
        bool folderFile;
        std::optional<std::string> account;
    };
    for (const Case& c :
         {Case{home + "/.claude", true, true, "home"}, Case{home + "/.claude", false, true, "folder"},
          Case{decomposedHome + "/.claude", true, true, "home"},
          Case{home + "/.claude-work", true, false, std::nullopt},
          Case{home + "/.claude-work", true, true, "folder"}}) {
        FolderFilesInMemory files;
        const std::string folder = precomposed(c.dir);
        if (c.homeFile)
            files.files[home + "/.claude.json"] = identityJSONOf("home");
        if (c.folderFile)
            files.files[folder + "/.claude.json"] = identityJSONOf("folder");
        const UsageDirSignals signals = AccountUsageReader::readDir(c.dir, decomposedHome, files.reader());
        EXPECT_EQ(signals.dir, folder);
        EXPECT_EQ(signals.identity ? std::optional(signals.identity->accountUuid) : std::nullopt, c.account)
            << c.dir << " " << c.homeFile << c.folderFile;
        EXPECT_LE(files.asked.size(), 4U);
        if (c.dir.ends_with("-work")) {
            EXPECT_EQ(std::ranges::count(files.asked, home + "/.claude.json"), 0)
                << "another folder's identity";
        }
    }
}

TEST(AccountUsageReadDir, IdentityAndHerdrFilesThatDoNotParseReadAsUnreadable) {
    const std::string dir = "/h/.claude-x";
    const std::string herdr = dir + "/herdr-usagebar/claude-limits-latest.json";
    struct Case {
        std::optional<std::string> identity;
        std::optional<std::string> herdr;
        ReadState identityState;
        ReadState cacheState;
    };
    const std::string limits =
        R"({"fetchedAtMs":1800000000000,"fiveHour":{"usedPercentage":5,"resetsAt":1800003600,"windowMinutes":300}})";
    for (const Case& c :
         {Case{std::nullopt, std::nullopt, ReadState::absent, ReadState::absent},
          Case{"{}", "[1]", ReadState::loggedOut, ReadState::unreadable},
          Case{R"({"oauthAccount":"x"})", "{\"fetchedAtMs\":1", ReadState::unreadable, ReadState::unreadable},
          Case{identityJSONOf("u"), limits, ReadState::present, ReadState::present}}) {
        FolderFilesInMemory files;
        if (c.identity)
            files.files[dir + "/.claude.json"] = *c.identity;
        if (c.herdr)
            files.files[herdr] = *c.herdr;
        const UsageDirSignals signals = AccountUsageReader::readDir(dir, "/h", files.reader());
        EXPECT_EQ(signals.identityState, c.identityState) << c.identity.value_or("-");
        EXPECT_EQ(signals.cacheState, c.cacheState) << c.herdr.value_or("-");
        EXPECT_EQ(signals.limitsSource,
                  c.cacheState == ReadState::present ? std::optional(LimitsSource::herdr) : std::nullopt);
        EXPECT_EQ(signals.readings.size(), c.cacheState == ReadState::present ? 1U : 0U);
        EXPECT_EQ(signals.provider, MeterProvider::claude);
    }
}

} // namespace
} // namespace vidav
