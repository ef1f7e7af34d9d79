// Which meters are fresh, how pressing each one is, and which ones the limit keeps.
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"

#include <gtest/gtest.h>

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
