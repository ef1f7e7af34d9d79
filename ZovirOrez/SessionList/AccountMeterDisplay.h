// What one account meter row draws, worked out from the meter: its name, each window's percentage, bar fill,
// load colour and glow, the plan, the hourly sparkline, the short note after the bars, whether the reading is
// stale, and the tooltip. Pure; built afresh on every draw.
#pragma once

#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class PanelStrings;

/// Whether meters show the used or the remaining share of a window.
enum class UsageDisplayValue { used, remaining };

/// The load colours of a used percentage: green below 50, amber from 50 to 80, red above 80.
namespace UsageMeterLoad {
inline constexpr std::int64_t amberAtOrAbove = 50;
inline constexpr std::int64_t redAbove = 80;
ThemeColor hue(std::int64_t usedPercentage);
} // namespace UsageMeterLoad

struct AccountMeterDisplay {
    /// A reading older than this is drawn dimmed.
    static constexpr Duration staleAfter = std::chrono::seconds(600);

    std::string label;
    std::string fiveHourLabel;
    std::string sevenDayLabel;
    /// The percentage ("42%"), or "—" when the window is missing or has already reset.
    std::string fiveHourText;
    std::string sevenDayText;
    /// The bar's filled share, 0 to 1; absent with the dash.
    std::optional<double> fiveHourFill;
    std::optional<double> sevenDayFill;
    std::optional<ThemeColor> fiveHourHue;
    std::optional<ThemeColor> sevenDayHue;
    /// The opacity of the hues: 0.9 while the reading is fresh, 0.8 when stale.
    double hueAlpha = 0.9;
    /// Above 80 % used: the bar glows.
    bool fiveHourHot = false;
    bool sevenDayHot = false;
    std::optional<std::string> tierText;
    MeterProvider provider = MeterProvider::claude;
    /// The hourly sparkline; empty when no hour counted a token.
    std::string activityText;
    /// "no signal" without windows, else "resets 2d" and the like while the week window runs, else empty.
    std::string trailingText;
    bool isStale = true;
    std::string tooltip;

    bool operator==(const AccountMeterDisplay&) const = default;

    AccountMeterDisplay(const AccountMeter& meter, TimePoint now, const PanelStrings& strings,
                        UsageDisplayValue displayValue);

    /// The opacity a hue is drawn at: the red of a window near its limit stays at 0.9 even when the
    /// reading is stale; every other hue at `hueAlpha`.
    double hueAlphaFor(const std::optional<ThemeColor>& hue) const;

    /// One block glyph per hour, from "▁" to "█", scaled to the busiest hour.
    static std::string sparklineText(const std::vector<std::int64_t>& hourly);
    /// The meter's tooltip, its lines joined by line feeds: the account and its plan, the windows' reset
    /// times (or why there are none), the token totals and activity when a message was counted, and how
    /// long ago the reading was taken.
    static std::string tooltipFor(const AccountMeter& meter, TimePoint now, const PanelStrings& strings);
    /// How long ago `then` was: whole minutes below an hour, hours below two days, else days.
    static std::string ageString(TimePoint then, TimePoint now, const PanelStrings& strings);
};

} // namespace vidav
