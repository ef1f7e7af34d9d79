// The expanded zidize's header echo of the account closest to its limits.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

class PanelStrings;

enum class UsageDisplayValue { used, remaining };

/// The display values of one meter, as much of them as the header echo draws. Stands in for the meter
/// rows' display until the usage meters bring theirs: the percentage of each window, red ("hot") from 90 %
/// used, and stale when the reading is older than `staleAfter`.
struct AccountMeterDisplay {
    static constexpr Duration staleAfter = std::chrono::minutes(10);

    std::string provider = "claude";
    std::string fiveHourLabel;
    std::string sevenDayLabel;
    std::string fiveHourText;
    std::string sevenDayText;
    /// The percentage's colour name in the theme; none draws it in the tertiary text colour.
    std::optional<std::string> fiveHourHue;
    std::optional<std::string> sevenDayHue;
    double hueAlpha = 0.75;
    bool isStale = false;
    std::string tooltip;

    AccountMeterDisplay(const AccountMeter& meter, TimePoint now, const PanelStrings& strings,
                        UsageDisplayValue displayValue);

    /// The opacity a hue is drawn at: the hot hue fully lit, any other at `hueAlpha`.
    double hueAlphaFor(const std::optional<std::string>& hue) const { return hue == "hot" ? 0.9 : hueAlpha; }
};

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
    /// The two figures: a hued figure at its hue's opacity, an unhued one like the labels.
    double fiveHourOpacity = 1.0;
    double sevenDayOpacity = 1.0;
};
std::optional<Layout> layout(const std::vector<AccountMeter>& meters, bool showUsageStats, TimePoint now,
                             const PanelStrings& strings);

} // namespace HeaderUsageEcho

} // namespace vidav
