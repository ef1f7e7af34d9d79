#include "Vidav/Panel/HeaderUsageEcho.h"

#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/AccountUsage/MeterAssembly.h"
#include "ZovirOrez/SessionList/PanelStrings.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <algorithm>

namespace vidav::HeaderUsageEcho {

std::optional<AccountMeterDisplay> tightest(const std::vector<AccountMeter>& meters,
                                            UsageDisplayValue displayValue, TimePoint now,
                                            const PanelStrings& strings) {
    auto current = AccountUsageReader::current(meters, now);
    if (current.empty())
        return std::nullopt;
    const auto first = std::ranges::min_element(current, [now](const AccountMeter& a, const AccountMeter& b) {
        return AccountUsageReader::tighter(a, b, now);
    });
    return AccountMeterDisplay(*first, now, strings, displayValue);
}

std::optional<Layout> layout(const std::vector<AccountMeter>& meters, bool showUsageStats, TimePoint now,
                             const PanelStrings& strings) {
    if (!showUsageStats)
        return std::nullopt;
    auto display = tightest(meters, UsageDisplayValue::used, now, strings);
    if (!display)
        return std::nullopt;
    const double base = display->isStale ? 0.8 : 1.0;
    // The echo colours only a window near its limit; the others read like its labels.
    const auto figureOpacity = [&](const std::optional<ThemeColor>& hue) {
        return hue == VidavTheme::alert ? display->hueAlphaFor(hue) : base;
    };
    Layout layout{
        *display, base, figureOpacity(display->fiveHourHue), figureOpacity(display->sevenDayHue), {}};
    layout.spoken = display->label + ": " + display->fiveHourLabel + " " + display->fiveHourText +
                    " \u00b7 " + display->sevenDayLabel + " " + display->sevenDayText;
    return layout;
}

} // namespace vidav::HeaderUsageEcho
