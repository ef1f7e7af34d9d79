// Which account each limits reading goes to: live windows, dating by activity, families and their votes,
// contested and leftover families, the usage cache files folded into their folders, and the maps of
// transcripts and session activity the dating uses.
#include "ZovirOrez/AccountUsage/UsageAttribution.h"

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

const TimePoint attributionNow{std::chrono::seconds{1'800'000'000}};

RateWindow fiveHourWindow(int used, Duration resetIn) {
    return {used, attributionNow + resetIn, 300};
}
RateWindow weekWindow(int used, Duration resetIn) {
    return {used, attributionNow + resetIn, 10080};
}

UsageReading attributionReading(std::string dir, std::optional<RateWindow> fiveHour,
                                std::optional<RateWindow> sevenDay,
                                std::optional<LimitsSource> source = LimitsSource::quillmereBridge,
                                std::optional<std::string> session = std::nullopt,
                                std::optional<std::string> hint = std::nullopt) {
    UsageReading reading;
    reading.dir = std::move(dir);
    reading.windows = {fiveHour, sevenDay};
    reading.fetchedAt = attributionNow - 60s;
    reading.source = source;
    reading.sessionId = std::move(session);
    reading.accountHint = std::move(hint);
    return reading;
}

/// Account key → the sessions (or, for readings without one, the folders) of its readings, in order.
std::map<std::string, std::vector<std::string>>
whereTheyWent(const std::map<std::string, std::vector<UsageReading>>& result) {
    std::map<std::string, std::vector<std::string>> summary;
    for (const auto& [key, list] : result)
        for (const UsageReading& reading : list)
            summary[key].push_back(reading.sessionId.value_or(reading.dir));
    return summary;
}

struct Evidence {
    std::map<std::string, std::string> storeKey;
    std::map<std::string, std::string> first;
    std::map<std::string, std::string> latest;
    std::map<std::string, TimePoint> activity;

    std::map<std::string, std::vector<std::string>> run(const std::vector<UsageReading>& readings,
                                                        std::optional<TimePoint> now = attributionNow) const {
        return whereTheyWent(reader::attribute(readings, storeKey, first, latest, activity, now));
    }
};

TEST(UsageAttribution, WindowsThatHaveResetAreDroppedBeforeGrouping) {
    const Evidence none;
    const auto readings = std::vector<UsageReading>{
        attributionReading("/gone", fiveHourWindow(10, -1s), weekWindow(10, 0s)),
        attributionReading("/week-reset", fiveHourWindow(10, 1h), weekWindow(10, 0s)),
    };
    const auto result = reader::attribute(readings, {}, {}, {}, {}, attributionNow);
    ASSERT_EQ(result.size(), 1U);
    const auto& kept = result.at("/week-reset");
    ASSERT_EQ(kept.size(), 1U);
    EXPECT_FALSE(kept[0].windows.sevenDay) << "a reset equal to now counts as reset";
    EXPECT_TRUE(kept[0].windows.fiveHour);
    // Without now nothing is filtered, but a reading without windows has no family.
    EXPECT_EQ(none.run({readings[0], attributionReading("/empty", std::nullopt, std::nullopt)}, std::nullopt),
              (std::map<std::string, std::vector<std::string>>{{"/gone", {"/gone"}}}));
}

TEST(UsageAttribution, DatingTiesASessionReadingToItsActivityAndDropsHerdrRepeats) {
    const RateWindows windows{fiveHourWindow(20, 1h), weekWindow(30, 50h)};
    UsageReading cached =
        attributionReading("/c", windows.fiveHour, windows.sevenDay, LimitsSource::quillmereBridge, "s");
    cached.fetchedAt = attributionNow - 40min; // "10:20"
    const UsageReading herdrSame =
        attributionReading("/c", windows.fiveHour, windows.sevenDay, LimitsSource::herdr);
    const UsageReading herdrOther =
        attributionReading("/c", fiveHourWindow(21, 1h), windows.sevenDay, LimitsSource::herdr);
    const UsageReading herdrElsewhere =
        attributionReading("/d", windows.fiveHour, windows.sevenDay, LimitsSource::herdr);

    struct Case {
        const char* what;
        TimePoint activity;
        TimePoint fetched;
    };
    for (const Case& c : {Case{"active long before", attributionNow - 60min, attributionNow - 58min},
                          Case{"active just before", attributionNow - 41min, attributionNow - 40min}}) {
        SCOPED_TRACE(c.what);
        const auto out = reader::dated({herdrSame, cached, herdrOther, herdrElsewhere},
                                       {{"s", c.activity}, {"x", attributionNow}});
        ASSERT_EQ(out.size(), 3U);
        EXPECT_EQ(out[0].fetchedAt, c.fetched);
        EXPECT_TRUE(out[0].datedByActivity);
        EXPECT_EQ(out[1], herdrOther) << "one percent apart is another reading";
        EXPECT_EQ(out[2], herdrElsewhere) << "another folder's";
    }
}

TEST(UsageAttribution, SessionsVoteForTheirAccounts) {
    using Summary = std::map<std::string, std::vector<std::string>>;
    Evidence evidence;
    evidence.storeKey = {{"/c", "folder-account"}};
    evidence.first = {{"s1", "A"}, {"s2", "B"}, {"s3", "A"}, {"s4", "B"}};

    // Two sessions of one folder on different weekly resets: each its own account.
    EXPECT_EQ(evidence.run({attributionReading("/c", fiveHourWindow(1, 1h), weekWindow(1, 50h),
                                               LimitsSource::quillmereBridge, "s1"),
                            attributionReading("/c", fiveHourWindow(2, 1h), weekWindow(2, 70h),
                                               LimitsSource::quillmereBridge, "s2")}),
              (Summary{{"A", {"s1"}}, {"B", {"s2"}}}));

    // One weekly reset, two votes each: the account more readings fall back to, then the smaller key.
    const auto family = [](std::vector<std::string> sessions, std::vector<std::optional<std::string>> hints) {
        std::vector<UsageReading> readings;
        for (std::size_t i = 0; i < sessions.size(); ++i)
            readings.push_back(attributionReading("/c", std::nullopt, weekWindow(5, 50h),
                                                  LimitsSource::quillmereBridge, sessions[i], hints[i]));
        return readings;
    };
    EXPECT_EQ(evidence.run(family({"s1", "s2", "s3", "s4"}, {std::nullopt, "B", std::nullopt, std::nullopt})),
              (Summary{{"B", {"s1", "s2", "s3", "s4"}}}));
    EXPECT_EQ(evidence.run(
                  family({"s1", "s2", "s3", "s4"}, {std::nullopt, std::nullopt, std::nullopt, std::nullopt})),
              (Summary{{"A", {"s1", "s2", "s3", "s4"}}}));

    // A held reading votes for the account it was held for, whatever the session's latest account.
    Evidence moved = evidence;
    moved.latest = {{"s1", "B"}};
    UsageReading held =
        attributionReading("/c", std::nullopt, weekWindow(5, 50h), LimitsSource::quillmereBridge, "s1", "A");
    held.accountHeld = true;
    EXPECT_EQ(moved.run({held}), (Summary{{"A", {"s1"}}}));
}

TEST(UsageAttribution, AContestedFamilyGoesToTheLatestAccountUnlessThatOneHasItsWeek) {
    using Summary = std::map<std::string, std::vector<std::string>>;
    Evidence evidence;
    evidence.first = {{"moved", "A"}, {"b-own", "B"}, {"moved2", "A"}};
    evidence.latest = {{"moved", "B"}, {"b-own", "B"}, {"moved2", "B"}};
    const UsageReading switched =
        attributionReading("/c", std::nullopt, weekWindow(5, 50h), LimitsSource::quillmereBridge, "moved");
    EXPECT_EQ(evidence.run({switched}), (Summary{{"B", {"moved"}}}))
        << "nothing puts B among the weekly accounts";
    const UsageReading bWeek =
        attributionReading("/c", std::nullopt, weekWindow(7, 90h), LimitsSource::quillmereBridge, "b-own");
    EXPECT_EQ(evidence.run({switched, bWeek}), (Summary{{"A", {"moved"}}, {"B", {"b-own"}}}));

    // Two contested families, the later reset first: its winner B then holds a week, so the second goes to A.
    const UsageReading later =
        attributionReading("/c", std::nullopt, weekWindow(5, 90h), LimitsSource::quillmereBridge, "moved");
    const UsageReading earlier =
        attributionReading("/c", std::nullopt, weekWindow(5, 50h), LimitsSource::quillmereBridge, "moved2");
    EXPECT_EQ(evidence.run({earlier, later}), (Summary{{"A", {"moved2"}}, {"B", {"moved"}}}));
}

TEST(UsageAttribution, LeftoversGoToTheirFallbackWithinItsWeek) {
    using Summary = std::map<std::string, std::vector<std::string>>;
    Evidence evidence;
    evidence.storeKey = {{"/c", "K"}, {"/h/.codex", "/h/.codex"}, {"/h/.codex-b", "/h/.codex-b"}};
    evidence.first = {{"s", "K"}};

    EXPECT_EQ(evidence.run(
                  {attributionReading("/c", fiveHourWindow(1, 1h), std::nullopt, LimitsSource::herdr,
                                      std::nullopt, "H"),
                   attributionReading("/c", fiveHourWindow(1, 2h), std::nullopt, LimitsSource::herdr),
                   attributionReading("/loose", fiveHourWindow(1, 3h), std::nullopt, LimitsSource::herdr)}),
              (Summary{{"/loose", {"/loose"}}, {"H", {"/c"}}, {"K", {"/c"}}}))
        << "the hint, the folder's key, the folder";

    // Codex homes on one weekly reset: the default home's row, without it the smallest key.
    const auto codex = [](std::string home, int used) {
        return attributionReading(std::move(home), fiveHourWindow(used, 1h), weekWindow(used, 50h),
                                  LimitsSource::codexRollout);
    };
    EXPECT_EQ(evidence.run({codex("/h/.codex-b", 1), codex("/h/.codex", 2)}),
              (Summary{{"/h/.codex", {"/h/.codex-b", "/h/.codex"}}}));
    EXPECT_EQ(evidence.run({codex("/h/.codex-b", 1), codex("/h/.codex-c", 2)}),
              (Summary{{"/h/.codex-b", {"/h/.codex-b", "/h/.codex-c"}}}));

    // K already holds a week (reset minute M): a leftover of /c joins it only with that same week.
    const UsageReading voted =
        attributionReading("/c", std::nullopt, weekWindow(1, 50h), LimitsSource::quillmereBridge, "s");
    EXPECT_EQ(
        evidence.run(
            {voted, attributionReading("/c", fiveHourWindow(1, 1h), weekWindow(2, 70h), LimitsSource::herdr),
             attributionReading("/c", fiveHourWindow(1, 1h), std::nullopt, LimitsSource::herdr)}),
        (Summary{{"K", {"s"}}}));
    EXPECT_EQ(
        evidence.run({attributionReading("/c", fiveHourWindow(1, 1h), std::nullopt, LimitsSource::herdr)}),
        (Summary{{"K", {"/c"}}}))
        << "kept when the account has no week";
}

UsageDirSignals folderSignals(std::string dir, std::optional<std::string> account) {
    UsageDirSignals signals;
    signals.dir = std::move(dir);
    if (account) {
        signals.identity = AccountIdentity{"someone@example.com", *account, std::nullopt};
        signals.identityState = reader::ReadState::present;
    }
    return signals;
}

TEST(UsageAttribution, OrphanCachesFoldIntoTheFoldersTheyName) {
    UsageBridgeCache::Reading cache;
    cache.dir = "/c";
    cache.windows = {fiveHourWindow(40, 1h), weekWindow(50, 50h)};
    cache.fetchedAt = attributionNow - 10s;
    cache.accountUuid = "A";
    UsageBridgeCache::Reading withSessions = cache;
    withSessions.sessions = {{"s1", cache.windows, attributionNow - 20s, "A", std::nullopt},
                             {"s2", cache.windows, attributionNow - 30s, "A", "B"}};

    UsageDirSignals own = folderSignals("/c", "A");
    own.windows = RateWindows{fiveHourWindow(10, 1h), std::nullopt};
    own.fetchedAt = attributionNow - 100s;
    own.limitsSource = LimitsSource::herdr;

    {
        SCOPED_TRACE("the same account: newer windows taken, the old ones kept as a reading, the folder's");
        const auto out = reader::apply({{"/c", cache}}, {own})[0];
        EXPECT_EQ(out.windows, cache.windows);
        EXPECT_EQ(out.limitsSource, LimitsSource::quillmereBridge);
        EXPECT_EQ(out.cacheState, reader::ReadState::present);
        ASSERT_EQ(out.readings.size(), 2U);
        EXPECT_EQ(out.readings[0].windows, *own.windows);
        EXPECT_EQ(out.readings[0].source, LimitsSource::herdr);
        EXPECT_EQ(out.readings[1].accountHint, "A");
    }
    {
        SCOPED_TRACE("another account: only the session readings");
        UsageDirSignals other = folderSignals("/c", "Z");
        const auto out = reader::apply({{"/c", withSessions}}, {other})[0];
        EXPECT_FALSE(out.windows);
        ASSERT_EQ(out.readings.size(), 2U);
        EXPECT_EQ(out.readings[0].sessionId, "s1");
        EXPECT_FALSE(out.readings[0].accountHeld);
        EXPECT_TRUE(out.readings[1].accountHeld);
        EXPECT_EQ(reader::apply({{"/c", cache}}, {other})[0], other)
            << "no folder reading from another account";
    }
    {
        SCOPED_TRACE("logged out, no entry, a cache reading already there");
        UsageDirSignals out = own;
        out.identityState = reader::ReadState::loggedOut;
        EXPECT_EQ(reader::apply({{"/c", cache}}, {out})[0], out);
        EXPECT_EQ(reader::apply({{"/elsewhere", cache}}, {own})[0], own);
        UsageDirSignals bridged = own;
        bridged.readings = {attributionReading("/c", fiveHourWindow(1, 1h), std::nullopt)};
        const auto adopted = reader::apply({{"/c", withSessions}}, {bridged})[0];
        EXPECT_EQ(adopted.readings, bridged.readings);
        EXPECT_EQ(adopted.windows, cache.windows) << "the newer windows still";
    }
}

TEST(UsageAttribution, TranscriptIndexAndSessionActivity) {
    ClaudeUsageScanner::Snapshot a;
    a.transcripts = {{"s", "/a/projects/p/s.jsonl"}, {"old", "/a/projects/p/old.jsonl"}};
    ClaudeUsageScanner::Snapshot b;
    b.transcripts = {{"s", "/b/projects/p/s.jsonl"},
                     {"recent", "/b/projects/p/recent.jsonl"},
                     {"known", "/b/projects/p/known.jsonl"}};
    const auto transcripts = reader::transcriptIndex({{"/b", b}, {"/a", a}});
    EXPECT_EQ(transcripts.at("s"), "/a/projects/p/s.jsonl") << "the folder that sorts first";
    EXPECT_EQ(transcripts.size(), 4U);

    UsageDirSignals signals = folderSignals("/a", "A");
    signals.readings = {
        attributionReading("/a", fiveHourWindow(1, 1h), std::nullopt, LimitsSource::quillmereBridge, "old"),
        attributionReading("/a", fiveHourWindow(1, 1h), std::nullopt, LimitsSource::herdr, "s"),
        attributionReading("/a", fiveHourWindow(1, 1h), std::nullopt, LimitsSource::quillmereBridge,
                           "known")};
    UsageBridgeCache::Reading orphan;
    orphan.sessions = {{"recent", {}, attributionNow, std::nullopt, std::nullopt}};
    const std::map<std::string, TimePoint> written{{"/a/projects/p/old.jsonl", attributionNow - 800s},
                                                   {"/b/projects/p/recent.jsonl", attributionNow - 700s},
                                                   {"/b/projects/p/known.jsonl", attributionNow}};
    const auto lastWrite = [&](const std::string& path) -> std::optional<TimePoint> {
        const auto found = written.find(path);
        return found == written.end() ? std::nullopt : std::optional(found->second);
    };
    const auto activity = reader::sessionActivity({{"known", attributionNow - 1h}}, {signals},
                                                  {{"/x", orphan}}, transcripts, attributionNow, lastWrite);
    EXPECT_EQ(activity, (std::map<std::string, TimePoint>{{"known", attributionNow - 1h},
                                                          {"old", attributionNow - 800s}}))
        << "700 s ago may still be running; herdr readings name no session to date";
}

} // namespace
} // namespace vidav
