#include "Vidav/Panel/HeaderUsageEcho.h"

#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/SessionList/PanelStrings.h"

#include <algorithm>

namespace vidav {

namespace {

/// A window's figure, or a dash when it is missing or has reset.
std::string windowText(const std::optional<RateWindow>& window, TimePoint now,
                       UsageDisplayValue displayValue) {
    if (!window || window->resetsAt <= now)
        return "-";
    const auto used = std::clamp<std::int64_t>(window->usedPercentage, 0, 100);
    return std::to_string(displayValue == UsageDisplayValue::used ? used : 100 - used) + "%";
}

std::optional<std::string> windowHue(const std::optional<RateWindow>& window, TimePoint now) {
    if (!window || window->resetsAt <= now || window->usedPercentage < 90)
        return std::nullopt;
    return "hot";
}

} // namespace

AccountMeterDisplay::AccountMeterDisplay(const AccountMeter& meter, TimePoint now,
                                         const PanelStrings& strings, UsageDisplayValue displayValue) {
    const auto& windows = meter.windows;
    const std::optional<RateWindow> fiveHour = windows ? windows->fiveHour : std::nullopt;
    const std::optional<RateWindow> sevenDay = windows ? windows->sevenDay : std::nullopt;
    fiveHourLabel = strings.meterFiveHourLabel();
    sevenDayLabel = strings.meterWeekLabel();
    fiveHourText = windowText(fiveHour, now, displayValue);
    sevenDayText = windowText(sevenDay, now, displayValue);
    fiveHourHue = windowHue(fiveHour, now);
    sevenDayHue = windowHue(sevenDay, now);
    isStale = !meter.fetchedAt || now - *meter.fetchedAt > staleAfter;
    tooltip = meter.email.value_or(meter.accountKey) + ": " + fiveHourLabel + " " + fiveHourText + " · " +
              sevenDayLabel + " " + sevenDayText;
}

namespace HeaderUsageEcho {

std::optional<AccountMeterDisplay> tightest(const std::vector<AccountMeter>& meters,
                                            UsageDisplayValue displayValue, TimePoint now,
                                            const PanelStrings& strings) {
    auto current = AccountUsageReader::current(meters, now);
    if (current.empty())
        return std::nullopt;
    const auto first = std::ranges::min_element(current, [now](const AccountMeter& a, const AccountMeter& b) {
        const double pressureA = AccountUsageReader::pressure(a, now);
        const double pressureB = AccountUsageReader::pressure(b, now);
        if (pressureA != pressureB)
            return pressureA > pressureB;
        return a.accountKey < b.accountKey;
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
    Layout layout{*display, base, display->fiveHourHue ? display->hueAlphaFor(display->fiveHourHue) : base,
                  display->sevenDayHue ? display->hueAlphaFor(display->sevenDayHue) : base};
    return layout;
}

} // namespace HeaderUsageEcho

} // namespace vidav
