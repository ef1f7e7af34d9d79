// The expanded zidize's header echo of the account closest to its limits.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/SessionList/AccountMeterDisplay.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

class PanelStrings;

namespace HeaderUsageEcho {

/// The display of the current meter under the most pressure (the smaller account key on a tie); none when no
/// meter is current.
std::optional<AccountMeterDisplay> tightest(const std::vector<AccountMeter>& meters,
                                            UsageDisplayValue displayValue, TimePoint now,
                                            const PanelStrings& strings);

/// What the header draws: nothing while "showUsageStats" is off or no meter is current.
struct Layout {
    AccountMeterDisplay display;
    /// The provider mark and the two labels: dimmed to 0.8 while the reading is stale.
    double markAndLabelOpacity = 1.0;
    /// The two figures: red near its limit at the red's opacity, any other like the labels.
    double fiveHourOpacity = 1.0;
    double sevenDayOpacity = 1.0;
    /// What the echo speaks: the account and both windows' figures.
    std::string spoken;
};
std::optional<Layout> layout(const std::vector<AccountMeter>& meters, bool showUsageStats, TimePoint now,
                             const PanelStrings& strings);

} // namespace HeaderUsageEcho

} // namespace vidav
