// A meter row's display values from one meter: each window's figure, fill, load colour and glow by the used
// share (or the remaining one), the dash of a missing or reset window, the note after the bars, staleness and
// the red that keeps its opacity, the sparkline's glyphs, the row's short name and the tooltip's lines.
#include "ZovirOrez/SessionList/AccountMeterDisplay.h"

#include "ZovirOrez/AccountUsage/AccountUsageParser.h"
#include "ZovirOrez/AccountUsage/AccountUsageReader.h"
#include "ZovirOrez/SessionList/EnglishPanelStrings.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

const TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + 9h;

AccountMeter meterWith(std::optional<RateWindows> windows, Duration age = 30s) {
    AccountMeter meter;
    meter.accountKey = "/home/dev/.claude";
    meter.windows = std::move(windows);
    meter.fetchedAt = kNow - age;
    return meter;
}

RateWindow live(std::int64_t used, Duration left = 2h) {
    return RateWindow{used, kNow + left, 300};
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

TEST(AccountMeterDisplayTests, AWindowsFigureFillColourAndGlowFollowItsUsedShare) {
    const EnglishPanelStrings strings;
    struct Case {
        std::optional<RateWindow> window;
        UsageDisplayValue value;
        std::string text;
        std::optional<double> fill;
        std::optional<ThemeColor> hue;
        bool hot;
    };
    const Case cases[] = {
        {live(0), UsageDisplayValue::used, "0%", 0.0, VidavTheme::working, false},
        {live(49), UsageDisplayValue::used, "49%", 0.49, VidavTheme::working, false},
        {live(50), UsageDisplayValue::used, "50%", 0.5, VidavTheme::needsYou, false},
        {live(80), UsageDisplayValue::used, "80%", 0.8, VidavTheme::needsYou, false},
        {live(81), UsageDisplayValue::used, "81%", 0.81, VidavTheme::alert, true},
        {live(105), UsageDisplayValue::used, "105%", 1.0, VidavTheme::alert, true},
        // Remaining shows what is left but colours by what is used.
        {live(30), UsageDisplayValue::remaining, "70%", 0.7, VidavTheme::working, false},
        {live(130), UsageDisplayValue::remaining, "0%", 0.0, VidavTheme::alert, true},
        // Missing, or reset at this very moment: a dash without fill or colour.
        {std::nullopt, UsageDisplayValue::used, "\u2014", std::nullopt, std::nullopt, false},
        {live(60, 0s), UsageDisplayValue::used, "\u2014", std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const AccountMeterDisplay d(meterWith(RateWindows{c.window, c.window}), kNow, strings, c.value);
        EXPECT_EQ(d.fiveHourText, c.text);
        EXPECT_EQ(d.sevenDayText, c.text);
        ASSERT_EQ(d.fiveHourFill.has_value(), c.fill.has_value());
        if (c.fill) {
            EXPECT_DOUBLE_EQ(*d.fiveHourFill, *c.fill);
        }
        EXPECT_EQ(d.fiveHourHue, c.hue);
        EXPECT_EQ(d.fiveHourHot, c.hot);
        EXPECT_EQ(d.sevenDayHot, c.hot);
    }
}

TEST(AccountMeterDisplayTests, TheNoteAfterTheBarsTellsTheWeeksResetOrThatThereIsNoSignal) {
    const EnglishPanelStrings strings;
    struct Case {
        std::string what;
        std::optional<RateWindows> windows;
        std::string trailing;
    };
    for (const Case& c : {
             Case{"no windows at all", std::nullopt, "no signal"},
             Case{"59 minutes", RateWindows{std::nullopt, live(10, 59min)}, "resets <1h"},
             Case{"23.9 hours", RateWindows{std::nullopt, live(10, 23h + 54min)}, "resets 23h"},
             Case{"2.5 days", RateWindows{std::nullopt, live(10, 60h)}, "resets 2d"},
             Case{"no week window", RateWindows{live(10), std::nullopt}, ""},
             Case{"a week reset a minute ago", RateWindows{live(10), live(10, -1min)}, ""},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(
            AccountMeterDisplay(meterWith(c.windows), kNow, strings, UsageDisplayValue::used).trailingText,
            c.trailing);
    }
    EXPECT_EQ(AccountUsageParser::resetShorthand(kNow + 5000h, kNow), "208d");
    EXPECT_EQ(AccountUsageParser::resetShorthand(kNow + 24000h * 2, kNow), "999d") << "cut at 999";
}

TEST(AccountMeterDisplayTests, AReadingOlderThanTenMinutesDimsButTheRedKeepsItsOpacity) {
    const EnglishPanelStrings strings;
    const RateWindows windows{live(90), live(20)};
    const AccountMeterDisplay fresh(meterWith(windows, 600s), kNow, strings, UsageDisplayValue::used);
    EXPECT_FALSE(fresh.isStale);
    EXPECT_EQ(fresh.hueAlpha, 0.9);
    const AccountMeterDisplay stale(meterWith(windows, 601s), kNow, strings, UsageDisplayValue::used);
    EXPECT_TRUE(stale.isStale);
    EXPECT_EQ(stale.hueAlpha, 0.8);
    EXPECT_EQ(stale.hueAlphaFor(stale.fiveHourHue), 0.9) << "red";
    EXPECT_EQ(stale.hueAlphaFor(stale.sevenDayHue), 0.8) << "green";
    EXPECT_EQ(stale.hueAlphaFor(std::nullopt), 0.8);
    AccountMeter never = meterWith(windows);
    never.fetchedAt.reset();
    const AccountMeterDisplay unread(never, kNow, strings, UsageDisplayValue::used);
    EXPECT_TRUE(unread.isStale);
    EXPECT_EQ(lines(unread.tooltip).size(), 2U) << "no age line without a fetch time";
}

TEST(AccountMeterDisplayTests, TheSparklineScalesToTheBusiestHour) {
    EXPECT_EQ(AccountMeterDisplay::sparklineText({0, 0, 0}), "\u2581\u2581\u2581");
    EXPECT_EQ(AccountMeterDisplay::sparklineText({1}), "\u2588");
    EXPECT_EQ(AccountMeterDisplay::sparklineText({0, 5, 10}), "\u2581\u2585\u2588");
    EXPECT_EQ(AccountMeterDisplay::sparklineText({}), "");
    EXPECT_EQ(AccountMeterDisplay::sparklineText({1, 4'000'000'000}), "\u2581\u2588")
        << "an hour past the cap is drawn at the cap";
    const EnglishPanelStrings strings;
    AccountMeter idle = meterWith(std::nullopt);
    idle.hourlySparkline = {0, 0};
    EXPECT_EQ(AccountMeterDisplay(idle, kNow, strings, UsageDisplayValue::used).activityText, "");
    idle.hourlySparkline = {0, 3};
    EXPECT_EQ(AccountMeterDisplay(idle, kNow, strings, UsageDisplayValue::used).activityText, "\u2581\u2588");
}

TEST(AccountMeterDisplayTests, AReadingsAgeIsMinutesUnderAnHourHoursUnderTwoDaysThenDays) {
    const EnglishPanelStrings strings;
    const std::pair<Duration, std::string> cases[] = {
        {-30s, "0 m"}, {59min + 59s, "59 m"}, {1h, "1 h"}, {47h + 59min, "47 h"}, {48h, "2 d"},
    };
    for (const auto& [age, text] : cases)
        EXPECT_EQ(AccountMeterDisplay::ageString(kNow - age, kNow, strings), text)
            << std::chrono::duration_cast<std::chrono::seconds>(age).count();
}

TEST(AccountMeterDisplayTests, TheRowsNameAndTheTooltipSayWhoseMeterItIsAndWhatItKnows) {
    struct Name {
        AccountMeter meter;
        std::string label;
    };
    const auto keyed = [](std::string key, MeterProvider provider = MeterProvider::claude,
                          std::optional<std::string> email = std::nullopt) {
        AccountMeter meter;
        meter.accountKey = std::move(key);
        meter.provider = provider;
        meter.email = std::move(email);
        return meter;
    };
    for (const Name& n : {
             Name{keyed("/home/dev/.claude", MeterProvider::claude, "dana@example.com"), "dana"},
             Name{keyed("/home/dev/.claude-work"), ".claude-work"},
             Name{keyed("3f2b8c1e-9d4a-4e6b-8a7f-1c2d3e4f5a6b"), "3f2b8c1e"},
             Name{keyed("short"), "short"},
             Name{keyed("/home/dev/.claude", MeterProvider::claude, "nobody"), "nobody"},
             Name{keyed("/home/dev/.claude", MeterProvider::claude, ""), ""},
             Name{keyed("/home/dev/.codex", MeterProvider::codex), "Codex"},
             Name{keyed("/home/dev/work-codex", MeterProvider::codex), "Codex \u00b7 work-codex"},
         }) {
        SCOPED_TRACE(n.label);
        EXPECT_EQ(AccountUsageReader::label(n.meter), n.label);
    }

    const EnglishPanelStrings strings;
    AccountMeter meter = meterWith(RateWindows{live(10), live(20, 50h)}, 7min);
    meter.email = "dana@example.com";
    meter.tierLabel = "Max 5x";
    meter.hourlySparkline = {0, 5, 10};
    // A sparkline alone is no counted message: no token or activity lines.
    EXPECT_EQ(lines(AccountMeterDisplay(meter, kNow, strings, UsageDisplayValue::used).tooltip).size(), 3U);
    meter.fiveHourTokens = {1234, 56, 7'800'000, 0, 3};
    meter.todayTokens = {2'500'000'000, 999, 1000, 12'345, 9};
    const auto tip = lines(AccountMeterDisplay(meter, kNow, strings, UsageDisplayValue::used).tooltip);
    ASSERT_EQ(tip.size(), 6U);
    EXPECT_EQ(tip[0], "dana@example.com \u00b7 Max 5x");
    EXPECT_TRUE(std::regex_match(tip[1], std::regex("5h resets [A-Z][a-z]{2} \\d\\d:\\d\\d \u00b7 wk resets "
                                                    "[A-Z][a-z]{2} \\d\\d:\\d\\d")))
        << tip[1];
    // Each count in its own place, so a swapped pair shows.
    EXPECT_EQ(tip[2], "5h: in 1.2K \u00b7 out 56 \u00b7 cache write 7.8M \u00b7 cache read 0");
    EXPECT_EQ(tip[3], "Today: in 2.5B \u00b7 out 999 \u00b7 cache write 1K \u00b7 cache read 12.3K");
    EXPECT_EQ(tip[4], "Activity: \u2581\u2585\u2588");
    EXPECT_EQ(tip[5], "Read 7 m ago \u2014 refreshes while a session for this account is active.");
    // Only a five-hour message still gives both token lines.
    meter.todayTokens = {};
    EXPECT_EQ(lines(AccountMeterDisplay(meter, kNow, strings, UsageDisplayValue::used).tooltip).size(), 6U);

    AccountMeter signedOut = meterWith(std::nullopt, 3h);
    signedOut.isSignedOut = true;
    const auto why = lines(AccountMeterDisplay(signedOut, kNow, strings, UsageDisplayValue::used).tooltip);
    ASSERT_EQ(why.size(), 3U);
    EXPECT_EQ(why[0], ".claude") << "a folder's own name without an e-mail";
    EXPECT_EQ(why[1], strings.meterSignedOut());
    EXPECT_EQ(why[2], "Read 3 h ago \u2014 refreshes while a session for this account is active.");
    signedOut.isSignedOut = false;
    EXPECT_EQ(lines(AccountMeterDisplay(signedOut, kNow, strings, UsageDisplayValue::used).tooltip)[1],
              strings.meterNoCache());
    signedOut.provider = MeterProvider::codex;
    EXPECT_EQ(lines(AccountMeterDisplay(signedOut, kNow, strings, UsageDisplayValue::used).tooltip)[1],
              strings.meterCodexNoCache());
}

} // namespace
} // namespace vidav
