// The account meters from the usage caches under the test's own home, each folder read as the usage scan
// reads it and the rows assembled: one file written by the real bridge in status-line mode and more through
// the cache's writer for other configuration folders. The state holds
// them and tells `accountMeters` on a change only; the panel's rows take the four tightest fresh ones in the
// state's order and leave out a reading 31 minutes old.
#include "ZovirOrez/AccountUsage/MeterAssembly.h"

#include "../AppState/AppStateTestSupport.h"
#include "TestSupport.h"
#include "Tests/VidavTests/HookServer/HookServerHarness.h"
#include "Tests/VidavTests/Shell/AppProcess.h"

#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

std::int64_t secondsFrom(TimePoint now, Duration offset) {
    return std::chrono::duration_cast<std::chrono::seconds>((now + offset).time_since_epoch()).count();
}

/// A status-line payload with the given week window use, live for hours yet.
std::string payload(int weekUsed, TimePoint now) {
    return R"({"session_id":"s","rate_limits":{"five_hour":{"used_percentage":5,"resets_at":)" +
           std::to_string(secondsFrom(now, 2h)) + R"(},"seven_day":{"used_percentage":)" +
           std::to_string(weekUsed) + R"(,"resets_at":)" + std::to_string(secondsFrom(now, 72h)) + "}}}";
}

TEST(UsageCacheRows, TheFourTightestFreshMetersShowInTheStatesOrderAndAStaleOneStaysOut) {
    const std::string home = VidavHome::current().standardizedPath;
    const TimePoint now = std::chrono::system_clock::now();
    // The real bridge writes the default folder's file.
    testing::BridgeChild bridge({"--statusline"}, payload(40, now));
    ASSERT_TRUE(testing::waitFor([&] { return bridge.exited(); }));
    ASSERT_EQ(bridge.exitStatus(), 0);

    struct Folder {
        std::string name;
        int weekUsed;
        Duration age;
    };
    const std::vector<Folder> folders{{"cfg-a", 90, 0s}, {"cfg-b", 10, 0s}, {"cfg-c", 70, 0s},
                                      {"cfg-d", 20, 0s}, {"cfg-e", 60, 0s}, {"cfg-stale", 99, 31min}};
    for (const Folder& folder : folders)
        ASSERT_TRUE(UsageBridgeCache::write(payload(folder.weekUsed, now), home + "/" + folder.name, home,
                                            now - folder.age, std::nullopt, std::nullopt));

    std::vector<UsageDirSignals> signals{
        AccountUsageReader::readDir(home + "/.claude", home, AccountUsageReader::readUsageFile)};
    for (const Folder& folder : folders)
        signals.push_back(
            AccountUsageReader::readDir(home + "/" + folder.name, home, AccountUsageReader::readUsageFile));
    const std::vector<AccountMeter> meters = AccountUsageReader::meters(signals, {}, {}, {}, now);
    ASSERT_EQ(meters.size(), 7U) << "one meter per folder with a cache file";
    EXPECT_TRUE(std::ranges::is_sorted(meters, {}, &AccountMeter::accountKey));

    testing::AppStateFixture fixture;
    fixture.drainTold();
    fixture.state->setAccountMeters(meters);
    EXPECT_EQ(std::ranges::count(fixture.drainTold(), AppStateField::accountMeters), 1);
    fixture.state->setAccountMeters(meters);
    EXPECT_EQ(std::ranges::count(fixture.drainTold(), AppStateField::accountMeters), 0)
        << "no change, no notice";

    const auto shown =
        AccountUsageReader::capped(AccountUsageReader::current(fixture.state->accountMeters(), now), 4, now);
    std::vector<std::string> keys;
    for (const AccountMeter& meter : shown)
        keys.push_back(meter.accountKey);
    // The tightest four of the six fresh ones (90, 70, 60 and the bridge's 40), in the state's order.
    std::vector<std::string> expected;
    for (const AccountMeter& meter : meters) {
        const std::string& key = meter.accountKey;
        if (key.ends_with("/.claude") || key.ends_with("cfg-a") || key.ends_with("cfg-c") ||
            key.ends_with("cfg-e"))
            expected.push_back(key);
    }
    EXPECT_EQ(keys, expected);

    // Only the stale one left: nothing shows.
    const std::vector<AccountMeter> staleOnly{*std::ranges::find_if(
        meters, [](const AccountMeter& meter) { return meter.accountKey.ends_with("cfg-stale"); })};
    EXPECT_TRUE(AccountUsageReader::current(staleOnly, now).empty());
}

} // namespace
} // namespace vidav
