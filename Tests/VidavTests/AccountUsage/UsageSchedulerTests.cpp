#include "Vidav/AccountUsage/UsageScheduler.h"

#include "TestClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vidav::testing {
namespace {

using namespace std::chrono;

/// The scheduler with background work that waits until the test finishes it.
struct UsageSchedulerFixture {
    TestClock clock{sys_days{year{2026} / 12 / 17}};
    ManualMainQueue queue;
    InMemorySettingsBackend settings;
    std::vector<UsageScheduler::Done> scans;
    std::vector<std::pair<bool, UsageScheduler::Done>> refreshes;
    /// What the applied results wrote, in order.
    std::vector<std::string> applied;
    UsageScheduler scheduler{
        clock.clock(), queue, settings,
        UsageScheduler::Work{[this](UsageScheduler::Done done) { scans.push_back(std::move(done)); },
                             [this](bool force, UsageScheduler::Done done) {
                                 refreshes.emplace_back(force, std::move(done));
                             }}};

    void finishScan() {
        auto done = scans.back();
        done([this] { applied.push_back("scan"); });
        queue.runPending();
    }
    void finishRefresh() {
        auto done = refreshes.back().second;
        done([this] { applied.push_back("refresh"); });
        queue.runPending();
    }
    /// A first scan has landed and the zidize is open.
    void scannedAndOpen() {
        scheduler.refreshClaudeUsageIfStale();
        finishScan();
        scheduler.updateLimitsTimer(true);
    }
};

TEST(UsageScheduler, NothingStartsWithUsageStatsOff) {
    UsageSchedulerFixture fixture;
    fixture.scannedAndOpen();
    fixture.settings.setValue("showUsageStats", false);
    fixture.clock.advance(hours(1));
    fixture.scheduler.refreshClaudeUsageIfStale();
    fixture.scheduler.refreshLimitsIfDue(false);
    fixture.scheduler.refreshLimitsIfDue(true);
    EXPECT_EQ(fixture.scans.size(), 1u);
    EXPECT_TRUE(fixture.refreshes.empty());
}

TEST(UsageScheduler, AScanRunsOnceAndNotAgainWithinTwoMinutes) {
    UsageSchedulerFixture fixture;
    fixture.scheduler.refreshClaudeUsageIfStale();
    fixture.scheduler.refreshClaudeUsageIfStale();
    EXPECT_EQ(fixture.scans.size(), 1u) << "one scan at a time";
    EXPECT_TRUE(fixture.scheduler.usageScanInFlight());
    fixture.finishScan();
    EXPECT_FALSE(fixture.scheduler.usageScanInFlight());
    EXPECT_EQ(fixture.scheduler.accountMetersScannedAt(), fixture.clock.now());
    EXPECT_EQ(fixture.scheduler.lastLimitsRefreshAt(), fixture.clock.now()) << "a scan reads the limits too";

    fixture.clock.advance(seconds(119));
    fixture.scheduler.refreshClaudeUsageIfStale();
    EXPECT_EQ(fixture.scans.size(), 1u);
    fixture.clock.advance(seconds(1));
    fixture.scheduler.refreshClaudeUsageIfStale();
    EXPECT_EQ(fixture.scans.size(), 2u);
}

TEST(UsageScheduler, RefreshesRunThirtySecondsApartWhileTheMetersShow) {
    struct Case {
        const char* name;
        Duration sinceLast;
        bool runs;
    };
    const Case cases[] = {
        {"10 s after", seconds(10), false},
        {"29.999 s after", milliseconds(29'999), false},
        {"30 s after", seconds(30), true},
        {"the clock went back", -seconds(5), true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        UsageSchedulerFixture fixture;
        fixture.scannedAndOpen();
        fixture.clock.advance(each.sinceLast);
        fixture.scheduler.refreshLimitsIfDue(false);
        EXPECT_EQ(fixture.refreshes.size(), each.runs ? 1u : 0u);
        if (each.runs) {
            fixture.finishRefresh();
            EXPECT_EQ(fixture.scheduler.lastLimitsRefreshAt(), fixture.clock.now());
            fixture.scheduler.refreshLimitsIfDue(false);
            EXPECT_EQ(fixture.refreshes.size(), 1u) << "the new stamp holds the next one off";
        }
    }
}

TEST(UsageScheduler, NoRefreshBeforeTheFirstScanOrWhileOneRuns) {
    UsageSchedulerFixture fixture;
    fixture.scheduler.updateLimitsTimer(true);
    fixture.scheduler.refreshLimitsIfDue(true);
    EXPECT_TRUE(fixture.refreshes.empty()) << "no scan has finished";
    fixture.scheduler.refreshClaudeUsageIfStale();
    fixture.scheduler.refreshLimitsIfDue(true);
    EXPECT_TRUE(fixture.refreshes.empty()) << "a scan runs";
    fixture.finishScan();
    fixture.clock.advance(minutes(1));
    fixture.scheduler.refreshLimitsIfDue(false);
    fixture.scheduler.refreshLimitsIfDue(false);
    EXPECT_EQ(fixture.refreshes.size(), 1u) << "one refresh at a time";
}

TEST(UsageScheduler, AForcedRefreshRunsUnseenAndLeavesTheStamp) {
    UsageSchedulerFixture fixture;
    fixture.scannedAndOpen();
    fixture.scheduler.updateLimitsTimer(false);
    const auto stamp = fixture.scheduler.lastLimitsRefreshAt();
    fixture.clock.advance(seconds(5));
    fixture.scheduler.refreshLimitsIfDue(false);
    EXPECT_TRUE(fixture.refreshes.empty()) << "nobody sees the meters";
    fixture.scheduler.refreshLimitsIfDue(true);
    ASSERT_EQ(fixture.refreshes.size(), 1u);
    EXPECT_TRUE(fixture.refreshes[0].first) << "the body is told, so it reuses the Codex homes' signals";
    fixture.finishRefresh();
    EXPECT_EQ(fixture.applied, (std::vector<std::string>{"scan", "refresh"}));
    EXPECT_EQ(fixture.scheduler.lastLimitsRefreshAt(), stamp);
}

TEST(UsageScheduler, ARefreshThatLandsAfterAScanIsDropped) {
    UsageSchedulerFixture fixture;
    fixture.scannedAndOpen();
    fixture.clock.advance(minutes(3));
    fixture.scheduler.refreshLimitsIfDue(false);
    fixture.scheduler.refreshClaudeUsageIfStale();
    ASSERT_EQ(fixture.scans.size(), 2u);
    fixture.finishScan();
    fixture.finishRefresh();
    EXPECT_EQ(fixture.applied, (std::vector<std::string>{"scan", "scan"}));
    EXPECT_FALSE(fixture.scheduler.limitsRefreshInFlight());

    // Landing while a scan still runs drops it too.
    fixture.clock.advance(minutes(3));
    fixture.scheduler.refreshLimitsIfDue(false);
    fixture.scheduler.refreshClaudeUsageIfStale();
    fixture.finishRefresh();
    EXPECT_EQ(fixture.applied.size(), 2u);
    EXPECT_FALSE(fixture.scheduler.limitsRefreshInFlight());
}

TEST(UsageScheduler, TheTimerRunsWhileTheZidizeIsOpenOrThePageShows) {
    UsageSchedulerFixture fixture;
    fixture.scannedAndOpen();
    EXPECT_TRUE(fixture.scheduler.limitsTimerRunning());
    fixture.queue.advance(seconds(30));
    EXPECT_TRUE(fixture.refreshes.empty()) << "the first tick comes after 30 s, here with no clock moved";
    fixture.clock.advance(seconds(30));
    fixture.queue.advance(seconds(30));
    EXPECT_EQ(fixture.refreshes.size(), 1u);
    fixture.finishRefresh();

    fixture.scheduler.updateLimitsTimer(false);
    EXPECT_FALSE(fixture.scheduler.limitsTimerRunning());
    fixture.clock.advance(minutes(5));
    fixture.queue.advance(minutes(5));
    EXPECT_EQ(fixture.refreshes.size(), 1u);

    fixture.scheduler.setUsagePageVisible(true);
    fixture.scheduler.updateLimitsTimer(false);
    EXPECT_TRUE(fixture.scheduler.limitsTimerRunning()) << "the usage page shows the meters";
    fixture.queue.advance(seconds(30));
    EXPECT_EQ(fixture.refreshes.size(), 2u);
}

TEST(UsageScheduler, ResultsAfterTheSchedulerIsGoneAreDropped) {
    UsageSchedulerFixture fixture;
    auto scheduler = std::make_unique<UsageScheduler>(
        fixture.clock.clock(), fixture.queue, fixture.settings,
        UsageScheduler::Work{[&](UsageScheduler::Done done) { fixture.scans.push_back(std::move(done)); },
                             {}});
    scheduler->refreshClaudeUsageIfStale();
    scheduler.reset();
    fixture.finishScan();
    EXPECT_TRUE(fixture.applied.empty());
}

} // namespace
} // namespace vidav::testing
