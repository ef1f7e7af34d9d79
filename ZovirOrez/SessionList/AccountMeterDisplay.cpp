#include "ZovirOrez/SessionList/AccountMeterDisplay.h"

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"
#include "ZovirOrez/SessionList/PanelStrings.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <memory>

namespace vidav {

namespace {

struct WindowLook {
    std::string text = "\u2014";
    std::optional<double> fill;
    std::optional<ThemeColor> hue;
    bool hot = false;
};

WindowLook windowLook(const std::optional<RateWindow>& window, TimePoint now,
                      UsageDisplayValue displayValue) {
    if (!window || window->resetsAt <= now)
        return {};
    const std::int64_t used = window->usedPercentage;
    const std::int64_t shown =
        displayValue == UsageDisplayValue::used ? used : std::max<std::int64_t>(100 - used, 0);
    return {std::to_string(shown) + "%", static_cast<double>(std::clamp<std::int64_t>(shown, 0, 100)) / 100.0,
            UsageMeterLoad::hue(used), used > UsageMeterLoad::redAbove};
}

/// `time` as a weekday and a 24-hour time ("Thu 14:00") in `locale`, in the local time zone.
std::string weekdayAndTime(TimePoint time, const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8("EEE HH:mm"), icu::Locale(locale.c_str()),
                                 status);
    if (U_FAILURE(status))
        return {};
    icu::UnicodeString formatted;
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    format.format(static_cast<UDate>(millis), formatted);
    std::string text;
    formatted.toUTF8String(text);
    return text;
}

} // namespace

ThemeColor UsageMeterLoad::hue(std::int64_t usedPercentage) {
    if (usedPercentage > redAbove)
        return VidavTheme::alert;
    if (usedPercentage < amberAtOrAbove)
        return VidavTheme::working;
    return VidavTheme::needsYou;
}

AccountMeterDisplay::AccountMeterDisplay(const AccountMeter& meter, TimePoint now,
                                         const PanelStrings& strings, UsageDisplayValue displayValue) {
    label = AccountUsageReader::label(meter);
    fiveHourLabel = strings.meterFiveHourLabel();
    sevenDayLabel = strings.meterWeekLabel();
    const bool fresh = meter.fetchedAt && now - *meter.fetchedAt <= staleAfter;
    const std::optional<RateWindow> fiveHour = meter.windows ? meter.windows->fiveHour : std::nullopt;
    const std::optional<RateWindow> sevenDay = meter.windows ? meter.windows->sevenDay : std::nullopt;
    WindowLook five = windowLook(fiveHour, now, displayValue);
    WindowLook week = windowLook(sevenDay, now, displayValue);
    fiveHourText = std::move(five.text);
    fiveHourFill = five.fill;
    fiveHourHue = five.hue;
    fiveHourHot = five.hot;
    sevenDayText = std::move(week.text);
    sevenDayFill = week.fill;
    sevenDayHue = week.hue;
    sevenDayHot = week.hot;
    tierText = meter.tierLabel;
    provider = meter.provider;
    if (std::ranges::any_of(meter.hourlySparkline, [](std::int64_t count) { return count > 0; }))
        activityText = sparklineText(meter.hourlySparkline);
    if (!meter.windows)
        trailingText = strings.meterNoSignal();
    else if (sevenDay && sevenDay->resetsAt > now)
        trailingText = strings.meterResetsShort(AccountUsageParser::resetShorthand(sevenDay->resetsAt, now));
    hueAlpha = fresh ? 0.9 : 0.8;
    isStale = !fresh;
    tooltip = tooltipFor(meter, now, strings);
}

double AccountMeterDisplay::hueAlphaFor(const std::optional<ThemeColor>& hue) const {
    return hue && *hue == VidavTheme::alert ? 0.9 : hueAlpha;
}

std::string AccountMeterDisplay::sparklineText(const std::vector<std::int64_t>& hourly) {
    static constexpr std::array<const char*, 8> glyphs{"\u2581", "\u2582", "\u2583", "\u2584",
                                                       "\u2585", "\u2586", "\u2587", "\u2588"};
    const std::int64_t peak = hourly.empty() ? 0 : std::ranges::max(hourly);
    const std::int64_t scale = peak < 2 ? 1 : std::min<std::int64_t>(peak, 1'000'000'000);
    std::string text;
    for (const std::int64_t count : hourly) {
        if (count < 1) {
            text += glyphs[0];
            continue;
        }
        const std::int64_t index = std::min<std::int64_t>(std::min(count, scale) * 8 / scale, 7);
        text += glyphs[static_cast<std::size_t>(index)];
    }
    return text;
}

std::string AccountMeterDisplay::ageString(TimePoint then, TimePoint now, const PanelStrings& strings) {
    const auto age =
        std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(now - then).count(), 0);
    if (age < 3600)
        return strings.meterAgeMinutes(static_cast<int>(age / 60));
    if (age < 172800)
        return strings.meterAgeHours(static_cast<int>(age / 3600));
    return strings.meterAgeDays(static_cast<int>(std::min<std::int64_t>(age / 86400, 999999)));
}

std::string AccountMeterDisplay::tooltipFor(const AccountMeter& meter, TimePoint now,
                                            const PanelStrings& strings) {
    std::vector<std::string> lines;
    std::string head = meter.provider == MeterProvider::codex ? AccountUsageReader::label(meter)
                       : meter.email                          ? *meter.email
                                     : AccountUsageReader::lastPathComponent(meter.accountKey);
    if (meter.tierLabel)
        head += " \u00b7 " + *meter.tierLabel;
    lines.push_back(std::move(head));
    if (!meter.windows) {
        lines.push_back(meter.isSignedOut                        ? strings.meterSignedOut()
                        : meter.provider == MeterProvider::codex ? strings.meterCodexNoCache()
                                                                 : strings.meterNoCache());
    } else {
        const std::string locale = strings.meterDateLocale();
        std::string resets;
        if (meter.windows->fiveHour)
            resets = strings.meterResets5h(weekdayAndTime(meter.windows->fiveHour->resetsAt, locale));
        if (meter.windows->sevenDay) {
            if (!resets.empty())
                resets += " \u00b7 ";
            resets += strings.meterResetsWeek(weekdayAndTime(meter.windows->sevenDay->resetsAt, locale));
        }
        if (!resets.empty())
            lines.push_back(std::move(resets));
    }
    if (meter.hasTokens()) {
        const auto tokenLine = [&](const std::string& label, const ClaudeUsageTotals& totals) {
            return strings.meterTokenLine(label, ClaudeUsageScanner::formatTokens(totals.inputTokens),
                                          ClaudeUsageScanner::formatTokens(totals.outputTokens),
                                          ClaudeUsageScanner::formatTokens(totals.cacheCreationTokens),
                                          ClaudeUsageScanner::formatTokens(totals.cacheReadTokens));
        };
        lines.push_back(tokenLine(strings.meterLabel5h(), meter.fiveHourTokens));
        lines.push_back(tokenLine(strings.meterLabelToday(), meter.todayTokens));
        lines.push_back(strings.meterActivity(sparklineText(meter.hourlySparkline)));
    }
    if (meter.fetchedAt)
        lines.push_back(strings.meterDataAsOf(ageString(*meter.fetchedAt, now, strings)));
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\n';
        text += line;
    }
    return text;
}

} // namespace vidav
