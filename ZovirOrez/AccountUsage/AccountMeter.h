// One account's usage meter, as the panel shows it in a meter row.
#pragma once

#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// Whose account a meter reads.
enum class MeterProvider { claude, codex };

/// The fields the panel's chrome and the bridge offer read so far; the meter grows with the usage meters.
struct AccountMeter {
    std::string accountKey; ///< a stable key of the account
    std::optional<std::string> email;
    std::optional<RateWindows> windows; ///< absent while no rate limits are known for the account
    std::optional<TimePoint> fetchedAt; ///< when the reading was taken; absent when never
    MeterProvider provider = MeterProvider::claude;
    std::optional<std::string> tierLabel;      ///< the account's plan ("Pro", "Max 5x" …), when known
    std::vector<std::int64_t> hourlySparkline; ///< token counts of today's hours, oldest first
    bool isSignedOut = false;                  ///< no account is logged in to the folder any more

    bool operator==(const AccountMeter&) const = default;
};

} // namespace vidav
