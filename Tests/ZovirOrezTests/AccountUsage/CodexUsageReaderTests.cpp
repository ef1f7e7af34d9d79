// What the Codex rollout reader makes of rollout names and tails: the session id, the scan window, each
// window object, the newest usable token-count line, a home's readings and its signals.
#include "ZovirOrez/AccountUsage/CodexUsageReader.h"

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using AccountUsageReader::ReadState;

const TimePoint kRolloutNow{std::chrono::seconds{1'800'000'000}};
const std::string kRolloutUuid = "019b2c3d-4e5f-7a8b-9cad-bedf01234567";

TimePoint rolloutSecond(std::int64_t seconds) {
    return TimePoint{std::chrono::seconds{seconds}};
}

/// A token-count line with the given window objects (JSON texts, or absent), "limit_id" and time.
std::string rolloutTokenLine(std::optional<std::string> primary, std::optional<std::string> secondary = {},
                             std::string extra = {}, std::string timestamp = "2027-01-15T08:00:00.123Z") {
    std::string limits = R"({"limit_id":"codex")" + extra;
    if (primary)
        limits += R"(,"primary":)" + *primary;
    if (secondary)
        limits += R"(,"secondary":)" + *secondary;
    limits += R"(,"plan_type":"plus"})";
    return R"({"timestamp":")" + timestamp +
           R"(","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":)" + limits +
           "}}\n";
}

std::string rolloutWindowJSON(double minutes, double used, double resetsAt = 1800003600) {
    const JSONValue value = {{"window_minutes", minutes}, {"used_percent", used}, {"resets_at", resetsAt}};
    return compactJSON(value);
}

TEST(CodexUsageReader, ASessionIdIsTheUUIDThatEndsARolloutName) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"/c/sessions/2027/01/15/rollout-2027-01-15T08-00-00-" + kRolloutUuid + ".jsonl", kRolloutUuid},
        {"rollout-2027-01-15T08-00-00-019B2C3D-4E5F-7A8B-9CAD-BEDF01234567.jsonl", kRolloutUuid},
        {"rollout-" + kRolloutUuid + ".jsonl", kRolloutUuid},
        {"/c/sessions/session-" + kRolloutUuid + ".jsonl", std::nullopt},
        {"/c/sessions/rollout-2027-" + kRolloutUuid + ".json", std::nullopt},
        {"/c/sessions/rollout-2027-019b2c3d-4e5f-7a8b-9cad-bedf0123456z.jsonl", std::nullopt},
        {"/c/sessions/rollout-" + kRolloutUuid.substr(1) + ".jsonl", std::nullopt},
    };
    for (const auto& [path, id] : cases)
        EXPECT_EQ(CodexUsageReader::sessionId(path), id) << path;
}

TEST(CodexUsageReader, TheScanWindowIsSevenDaysInclusiveAndKeepsLaterFiles) {
    const std::vector<CodexUsageReader::Rollout> rollouts{{"a", kRolloutNow - 604800s},
                                                          {"b", kRolloutNow - 604801s},
                                                          {"c", kRolloutNow + 1h},
                                                          {"d", kRolloutNow}};
    const std::vector<CodexUsageReader::Rollout> kept{rollouts[0], rollouts[2], rollouts[3]};
    EXPECT_EQ(CodexUsageReader::inWindow(rollouts, kRolloutNow), kept);
}

TEST(CodexUsageReader, AWindowObjectNeedsThreeNumbersAndASecondsResetTime) {
    using Decoded = std::optional<CodexUsageReader::DecodedWindow>;
    const std::pair<std::string, Decoded> cases[] = {
        {rolloutWindowJSON(299.6, 42.5),
         CodexUsageReader::DecodedWindow{300, {43, rolloutSecond(1800003600), 300}}},
        {rolloutWindowJSON(10080, 150, 1800003600.5),
         CodexUsageReader::DecodedWindow{10080, {150, rolloutSecond(1800003601), 10080}}},
        {rolloutWindowJSON(300, -3),
         CodexUsageReader::DecodedWindow{300, {-3, rolloutSecond(1800003600), 300}}},
        {rolloutWindowJSON(300, 1, 1e12), std::nullopt},
        {rolloutWindowJSON(300, 1, -1e12), std::nullopt},
        {rolloutWindowJSON(300, 1, 5e11), std::nullopt}, // beyond what a time point holds
        {rolloutWindowJSON(300, 1e300), std::nullopt},
        {R"({"window_minutes":300,"used_percent":"1","resets_at":1})", std::nullopt},
        {R"({"window_minutes":300,"used_percent":1})", std::nullopt},
        {"[300,1,1]", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& [text, decoded] : cases) {
        const auto value = parseJSON(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(CodexUsageReader::window(&*value), decoded) << text;
    }
    EXPECT_EQ(CodexUsageReader::window(nullptr), std::nullopt);
}

TEST(CodexUsageReader, TheNewestUsableLineOfATailGivesTheLimits) {
    const std::string five = rolloutWindowJSON(300, 20);
    const std::string week = rolloutWindowJSON(10080, 60);
    const TimePoint stamp =
        rolloutSecond(1800000000) + std::chrono::milliseconds(0); // stands in for the mtime
    const TimePoint written = *parseISO8601("2027-01-15T08:00:00.123Z");
    struct Case {
        const char* what;
        std::string tail;
        std::optional<RateWindows> windows;
        TimePoint fetchedAt;
    };
    const RateWindow fiveWindow{20, rolloutSecond(1800003600), 300};
    const RateWindow weekWindow{60, rolloutSecond(1800003600), 10080};
    const Case cases[] = {
        {"both windows", rolloutTokenLine(five, week), RateWindows{fiveWindow, weekWindow}, written},
        {"the week first", rolloutTokenLine(week, five), RateWindows{fiveWindow, weekWindow}, written},
        {"the newest line even with one window", rolloutTokenLine(five, week) + rolloutTokenLine(five),
         RateWindows{fiveWindow, std::nullopt}, written},
        {"two five-hour windows keep the primary", rolloutTokenLine(five, rolloutWindowJSON(300, 99)),
         RateWindows{fiveWindow, std::nullopt}, written},
        {"a line without windows is passed over",
         rolloutTokenLine(five) + rolloutTokenLine(std::nullopt) + "not json\n",
         RateWindows{fiveWindow, std::nullopt}, written},
        {"another limit is passed over",
         rolloutTokenLine(five) + rolloutTokenLine(week, {}, R"(,"limit_id":"other")"),
         RateWindows{fiveWindow, std::nullopt}, written},
        {"an unknown length is passed over", rolloutTokenLine(rolloutWindowJSON(60, 5)), std::nullopt,
         written},
        {"a cut first line", rolloutTokenLine(five).substr(40) + rolloutTokenLine(week),
         RateWindows{std::nullopt, weekWindow}, written},
        {"whole seconds", rolloutTokenLine(five, {}, {}, "2027-01-15T08:00:00Z"),
         RateWindows{fiveWindow, std::nullopt}, *parseISO8601("2027-01-15T08:00:00Z")},
        {"a bad time falls back", rolloutTokenLine(five, {}, {}, "yesterday"),
         RateWindows{fiveWindow, std::nullopt}, stamp},
        {"bytes that are no UTF-8", "\xff\xfe\n" + rolloutTokenLine(five, {}, ",\"note\":\"\xc3\""),
         RateWindows{fiveWindow, std::nullopt}, written},
        {"nothing", "", std::nullopt, written},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto limits = CodexUsageReader::parseTail(c.tail, stamp);
        ASSERT_EQ(limits.has_value(), c.windows.has_value());
        if (!limits)
            continue;
        EXPECT_EQ(limits->windows, *c.windows);
        EXPECT_EQ(limits->fetchedAt, c.fetchedAt);
        EXPECT_EQ(limits->planRaw, "plus");
    }
}

TEST(CodexUsageReader, AHomesReadingsAndSignals) {
    const std::string home = "/c/.codex";
    const std::string other = "11111111-2222-4333-8444-555555555555";
    const auto path = [&](const std::string& id) {
        return home + "/sessions/2027/01/15/rollout-2027-" + id + ".jsonl";
    };
    const std::vector<CodexUsageReader::Rollout> listed{
        {path("019B2C3D-4E5F-7A8B-9CAD-BEDF01234567"), kRolloutNow - 1h},
        {path(other), kRolloutNow - 2h},
        {home + "/sessions/rollout-no-id.jsonl", kRolloutNow},
        {path("aaaaaaaa-2222-4333-8444-555555555555"), kRolloutNow - 8 * 24h},
        {path("bbbbbbbb-2222-4333-8444-555555555555"), kRolloutNow},
    };
    std::map<std::string, std::string> tails{
        {listed[0].path, rolloutTokenLine(rolloutWindowJSON(300, 20), {}, {}, "2027-01-15T08:00:00Z")},
        {listed[1].path, rolloutTokenLine(rolloutWindowJSON(10080, 70), {}, {}, "2027-01-15T08:00:00Z")},
        {listed[2].path, rolloutTokenLine(rolloutWindowJSON(300, 1))},
        {listed[3].path, rolloutTokenLine(rolloutWindowJSON(300, 1))},
        // listed[4] cannot be read.
    };
    std::vector<std::string> asked;
    int listings = 0;
    const auto readings = CodexUsageReader::readings(
        home, kRolloutNow,
        [&](const std::string& of) {
            EXPECT_EQ(of, home);
            ++listings;
            return listed;
        },
        [&](const std::string& file, std::uint64_t bytes) -> std::optional<std::string> {
            EXPECT_EQ(bytes, CodexUsageReader::tailBytes);
            asked.push_back(file);
            const auto found = tails.find(file);
            return found == tails.end() ? std::nullopt : std::optional(found->second);
        });
    EXPECT_EQ(listings, 1);
    EXPECT_EQ(asked, (std::vector<std::string>{listed[0].path, listed[1].path, listed[4].path}));
    ASSERT_EQ(readings.size(), 2U);
    EXPECT_EQ(readings[0].sessionId, kRolloutUuid) << "ascending by id, lower case";
    EXPECT_EQ(readings[1].sessionId, other);

    // Equal times: the smaller session id's windows.
    const UsageDirSignals signals = CodexUsageReader::signals(home, readings, 4);
    EXPECT_EQ(signals.dir, home);
    EXPECT_EQ(signals.provider, MeterProvider::codex);
    EXPECT_EQ(signals.identityState, ReadState::absent);
    EXPECT_EQ(signals.windows, readings[0].windows);
    EXPECT_EQ(signals.limitsSource, LimitsSource::codexRollout);
    EXPECT_EQ(signals.cacheState, ReadState::present);
    ASSERT_EQ(signals.readings.size(), 2U);
    EXPECT_EQ(signals.readings[1], (AccountUsageReader::UsageReading{.dir = home,
                                                                     .windows = readings[1].windows,
                                                                     .fetchedAt = readings[1].fetchedAt,
                                                                     .source = LimitsSource::codexRollout,
                                                                     .sessionId = other,
                                                                     .accountHint = home,
                                                                     .planRaw = "plus"}));

    // Without readings the cache state follows the rollouts seen.
    for (const auto& [seen, state] : {std::pair{0, ReadState::absent}, {1, ReadState::present}}) {
        const UsageDirSignals empty = CodexUsageReader::signals(home, {}, seen);
        EXPECT_EQ(empty.cacheState, state);
        EXPECT_EQ(empty.windows, std::nullopt);
        EXPECT_EQ(empty.limitsSource, std::nullopt);
    }
}

TEST(CodexUsageReader, AnAutoReviewRolloutOfARealCodexHasNoWindowsToRead) {
    // Codex 0.177.3 writes token-count events whose windows are null when the server sends no limits.
    const std::string tail = testing::readFile(std::string(testing::paths::ownFixtures) +
                                               "/CodexRollouts/auto-review-rollout.jsonl");
    ASSERT_NE(tail.find("\"rate_limits\""), std::string::npos);
    EXPECT_EQ(CodexUsageReader::parseTail(tail, kRolloutNow), std::nullopt);
}

} // namespace
} // namespace vidav
