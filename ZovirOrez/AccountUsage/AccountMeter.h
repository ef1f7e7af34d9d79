// One account's usage meter, as the panel shows it in a meter row.
#pragma once

#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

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

    bool operator==(const AccountMeter&) const = default;
};

} // namespace vidav
