#include "ZovirOrez/AccountUsage/DiscoveryEventPolicy.h"
#include "ZovirOrez/AccountUsage/UsageRefreshPolicy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using Decision = DiscoveryEventPolicy::Decision;

const TimePoint base = TimePoint(1'800'000'000s);

TEST(UsageRefreshPolicy, UsagePathsAreThoseUnderEitherFolderCaseSensitively) {
    const std::pair<std::string, bool> cases[] = {
        {"/home/u/.vidav/usage", true},
        {"/home/u/.vidav/usage/0123456789abcdef.json", true},
        {"/home/u/.claude/herdr-usagebar", true},
        {"/home/u/.claude/herdr-usagebar/claude-limits-latest.json", true},
        {"/home/u/.claude/herdr-UsageBar", false},
        {"/home/u/.claude/Herdr-usagebar/x", false},
        {"/home/u/.vidav/Usage", false},
        {"/home/u/.vidav/usagex", true}, // a plain substring test, no path parsing
        {"/home/u/.claude/projects/p/s.jsonl", false},
        {".vidav/usage", false},
        {"", false},
    };
    for (const auto& [path, usage] : cases)
        EXPECT_EQ(UsageRefreshPolicy::isUsageEventPath(path), usage) << path;
}

TEST(UsageRefreshPolicy, LimitsRefreshIsDueAfterTheIntervalOrWhenTheClockWentBack) {
    const Duration interval = UsageRefreshPolicy::limitsInterval;
    struct Case {
        bool expanded;
        std::optional<TimePoint> last;
        bool due;
    };
    const Case cases[] = {
        {true, base - 29900ms, false},
        {true, base - 30000ms, true},
        {true, base - 1h, true},
        {true, base, false},
        {true, base + 5s, true}, // last refresh in the future: the clock went
                                 // back
        {true, std::nullopt, true},
        {false, std::nullopt, false},
        {false, base - 1h, false},
        {false, base + 5s, false},
    };
    for (const Case& item : cases)
        EXPECT_EQ(UsageRefreshPolicy::limitsRefreshDue(item.expanded, item.last, base, interval), item.due)
            << item.expanded << " " << (item.last ? (base - *item.last).count() : -1);
}

TEST(DiscoveryEventPolicy, EachActionFiresOnlyForItsPathsAndStrictlyAfterItsQuietTime) {
    const std::vector<std::string> usage = {"/h/.vidav/usage/0123456789abcdef.json"};
    const std::vector<std::string> transcript = {"/h/.claude/projects/p/s.jsonl"};
    const std::vector<std::string> both = {usage[0], transcript[0]};
    const std::vector<std::string> none;
    struct Case {
        const std::vector<std::string>* paths;
        Duration sinceUsage;
        Duration sinceScan;
        Decision expected;
    };
    const Case cases[] = {
        {&none, 100s, 3500ms, {false, true}},    {&none, 100s, 3s, {false, false}},
        {&usage, 2s, 0s, {true, false}},         {&usage, 1s, 100s, {false, false}},
        {&usage, 1001ms, 100s, {true, false}},   {&usage, 500ms, 100s, {false, false}},
        {&transcript, 100s, 3s, {false, false}}, {&transcript, 100s, 3001ms, {false, true}},
        {&transcript, 0s, 100s, {false, true}},  {&both, 2s, 4s, {true, true}},
        {&both, 2s, 1s, {true, false}},          {&both, 0s, 4s, {false, true}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(
            DiscoveryEventPolicy::decide(*item.paths, base - item.sinceUsage, base - item.sinceScan, base),
            item.expected)
            << item.paths->size() << " " << item.sinceUsage.count() << " " << item.sinceScan.count();
    EXPECT_TRUE(Decision{}.isEmpty());
    EXPECT_FALSE((Decision{false, true}).isEmpty());
}

TEST(DiscoveryEventDebounce, ThrottlesOnTheLeadingEdgeAndDropsWhatFallsInsideTheQuietTime) {
    const std::vector<std::string> usage = {"/h/.vidav/usage"};
    const std::vector<std::string> both = {"/h/.vidav/usage/k.json", "/h/.claude/projects/p/s.jsonl"};
    DiscoveryEventDebounce debounce;
    // Both times start in the distant past: the first batch fires both at once.
    EXPECT_EQ(debounce.decide(both, base), (Decision{true, true}));
    EXPECT_EQ(debounce.decide(usage, base + 500ms), Decision{});
    EXPECT_EQ(debounce.decide(usage, base + 1100ms), (Decision{true, false}));
    // The scan's quiet time counts from the first batch, the usage refresh's from the last one that fired.
    EXPECT_EQ(debounce.decide(both, base + 2s), Decision{});
    EXPECT_EQ(debounce.decide(both, base + 3100ms), (Decision{true, true}));
    // A time before a stored one suppresses until it is past the quiet time.
    EXPECT_EQ(debounce.decide(both, base), Decision{});
}

TEST(DiscoveryEventDebounce, AChangeDroppedInsideTheQuietTimeOwesOneScanAtItsEnd) {
    const std::vector<std::string> transcript = {"/h/.claude/projects/p/s.jsonl"};
    const std::vector<std::string> usage = {"/h/.vidav/usage/k.json"};
    DiscoveryEventDebounce debounce;
    EXPECT_EQ(debounce.decide(transcript, base), (Decision{false, true}));
    EXPECT_EQ(debounce.takeNewlyOwedScanAt(), std::nullopt) << "a granted scan owes nothing";
    EXPECT_EQ(debounce.decide(usage, base + 1s), (Decision{true, false}));
    EXPECT_EQ(debounce.takeNewlyOwedScanAt(), std::nullopt) << "a usage change owes no scan";

    EXPECT_EQ(debounce.decide(transcript, base + 2s), Decision{});
    const auto due = debounce.takeNewlyOwedScanAt();
    ASSERT_TRUE(due.has_value());
    EXPECT_GT(*due, base + 3s);
    EXPECT_LE(*due, base + 3s + 10ms);
    EXPECT_EQ(debounce.decide(transcript, base + 2500ms), Decision{});
    EXPECT_EQ(debounce.takeNewlyOwedScanAt(), std::nullopt) << "later drops ride on the one owed scan";

    EXPECT_FALSE(debounce.claimOwedScan(base + 3s)) << "still inside the quiet time";
    EXPECT_TRUE(debounce.claimOwedScan(*due));
    EXPECT_FALSE(debounce.claimOwedScan(*due + 1s)) << "owed once";
    EXPECT_EQ(debounce.decide(transcript, *due + 1s), Decision{}) << "the owed scan starts a quiet time";

    // A batch granted before the owed time arrives pays the debt.
    DiscoveryEventDebounce paid;
    paid.decide(transcript, base);
    paid.decide(transcript, base + 1s);
    const auto paidDue = paid.takeNewlyOwedScanAt();
    ASSERT_TRUE(paidDue.has_value());
    EXPECT_EQ(paid.decide(transcript, base + 3100ms), (Decision{false, true}));
    EXPECT_FALSE(paid.claimOwedScan(*paidDue + 1s));
}

TEST(DiscoveryEventDebounce, ConcurrentCallersFireEachActionOnceForOneQuietTime) {
    const std::vector<std::string> both = {"/h/.vidav/usage/k.json", "/h/.claude/projects/p/s.jsonl"};
    DiscoveryEventDebounce debounce;
    std::atomic<int> refreshes = 0;
    std::atomic<int> scans = 0;
    std::vector<std::thread> callers;
    for (int index = 0; index < 8; ++index)
        callers.emplace_back([&] {
            for (int round = 0; round < 100; ++round) {
                const auto decision = debounce.decide(both, base);
                refreshes += decision.refreshUsage;
                scans += decision.requestScan;
            }
        });
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(refreshes.load(), 1);
    EXPECT_EQ(scans.load(), 1);
}

} // namespace
} // namespace vidav
