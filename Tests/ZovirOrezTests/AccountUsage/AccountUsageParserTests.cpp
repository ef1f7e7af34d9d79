#include "ZovirOrez/AccountUsage/AccountUsageParser.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

TimePoint at(double seconds) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds)));
}

JSONValue json(std::string_view text) {
    auto parsed = parseJSON(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed ? *parsed : JSONValue();
}

TEST(AccountUsageParser, LimitsObjectNeedsAFetchTimeAndOneWholeWindow) {
    const std::string five =
        R"("fiveHour":{"usedPercentage":42.5,"resetsAt":1800000000,"windowMinutes":300})";
    const std::string seven =
        R"("sevenDay":{"usedPercentage":-0.5,"resetsAt":1800500000.25,"windowMinutes":10080})";
    const RateWindow fiveWindow{43, at(1800000000), 300};
    const RateWindow sevenWindow{-1, at(1800500000.25), 10080};
    struct Case {
        std::string text;
        std::optional<AccountUsageParser::LimitsReading> expected;
    };
    const Case cases[] = {
        {"{\"fetchedAtMs\":1799999999500," + five + "," + seven + "}",
         AccountUsageParser::LimitsReading{{fiveWindow, sevenWindow}, at(1799999999.5)}},
        {"{\"fetchedAtMs\":1799999999500," + seven + "}",
         AccountUsageParser::LimitsReading{{std::nullopt, sevenWindow}, at(1799999999.5)}},
        // Extra keys, "observedAtMs" among them, are ignored.
        {R"({"fetchedAtMs":1000,"x":1,"fiveHour":{"usedPercentage":1,"resetsAt":5,"windowMinutes":300,"observedAtMs":"no"}})",
         AccountUsageParser::LimitsReading{{RateWindow{1, at(5), 300}, std::nullopt}, at(1)}},
        // One broken window leaves the other.
        {"{\"fetchedAtMs\":1000,\"fiveHour\":{\"usedPercentage\":1,\"resetsAt\":5}," + seven + "}",
         AccountUsageParser::LimitsReading{{std::nullopt, sevenWindow}, at(1)}},
        {"{" + five + "}", std::nullopt},
        {"{\"fetchedAtMs\":\"1000\"," + five + "}", std::nullopt},
        {R"({"fetchedAtMs":1000})", std::nullopt},
        {R"({"fetchedAtMs":1000,"fiveHour":{"usedPercentage":1,"resetsAt":5}})", std::nullopt},
        {R"({"fetchedAtMs":1000,"fiveHour":{"usedPercentage":"1","resetsAt":5,"windowMinutes":300}})",
         std::nullopt},
        {R"({"fetchedAtMs":1000,"fiveHour":[1,5,300]})", std::nullopt},
        // Numbers no time point or integer can hold are missing, not undefined behaviour.
        {"{\"fetchedAtMs\":1e300," + five + "}", std::nullopt},
        {R"({"fetchedAtMs":1000,"fiveHour":{"usedPercentage":1e30,"resetsAt":5,"windowMinutes":300}})",
         std::nullopt},
        {R"({"fetchedAtMs":1000,"fiveHour":{"usedPercentage":1,"resetsAt":-1e200,"windowMinutes":300}})",
         std::nullopt},
        {"[1]", std::nullopt},
    };
    for (const Case& item : cases)
        EXPECT_EQ(AccountUsageParser::parseLimitsObject(json(item.text)), item.expected) << item.text;
}

TEST(AccountUsageParser, IdentityFileNamesAnAccountOrSaysLoggedOutOrCorrupt) {
    using AccountUsageParser::Corrupt;
    using AccountUsageParser::LoggedOut;
    struct Case {
        std::string text;
        AccountUsageParser::IdentityParse expected;
    };
    const Case cases[] = {
        {R"({"oauthAccount":{"emailAddress":"a@b.c","accountUuid":"u-1","organizationRateLimitTier":"max"}})",
         AccountIdentity{"a@b.c", "u-1", "max"}},
        {R"({"projects":{},"oauthAccount":{"emailAddress":"","accountUuid":"u-2","organizationRateLimitTier":7}})",
         AccountIdentity{"", "u-2", std::nullopt}},
        {R"({"projects":{}})", LoggedOut{}},
        {R"({"oauthAccount":null})", LoggedOut{}},
        {R"({"oauthAccount":"u-1"})", Corrupt{}},
        {R"({"oauthAccount":{"emailAddress":"a@b.c"}})", Corrupt{}},
        {R"({"oauthAccount":{"emailAddress":"a@b.c","accountUuid":5}})", Corrupt{}},
        {R"([{"oauthAccount":{}}])", Corrupt{}},
        {"{\"oauthAccount\":", Corrupt{}},
        {"", Corrupt{}},
    };
    for (const Case& item : cases)
        EXPECT_EQ(AccountUsageParser::parseIdentity(item.text), item.expected) << item.text;
}

TEST(AccountUsageParser, PlanLabelsNameTheKnownPlansAndPassTheRestThrough) {
    using Label = std::optional<std::string>;
    const std::pair<Label, Label> tiers[] = {
        {std::nullopt, std::nullopt},
        {"default_claude_max_20x", "Max 20\u00d7"},
        {"default_claude_max_5x", "Max 5\u00d7"},
        {"default_claude_pro", "Pro"},
        {"Default_Claude_Pro", "Default_Claude_Pro"},
        {"", ""},
    };
    for (const auto& [raw, label] : tiers)
        EXPECT_EQ(AccountUsageParser::tierLabel(raw), label) << raw.value_or("<none>");
    // The multiplication sign, not the letter x.
    EXPECT_EQ(AccountUsageParser::tierLabel("default_claude_max_5x")->substr(3), " 5\xc3\x97");

    const std::pair<Label, Label> plans[] = {
        {std::nullopt, std::nullopt},
        {"plus", "Plus"},
        {"pro", "Pro"},
        {"prolite", "Pro Lite"},
        {"go", "Go"},
        {"free", "Free"},
        {"team", "Team"},
        {"business", "Business"},
        {"enterprise", "Enterprise"},
        {"Plus", "Plus"},
        {"edu", "edu"},
    };
    for (const auto& [raw, label] : plans)
        EXPECT_EQ(AccountUsageParser::codexPlanLabel(raw), label) << raw.value_or("<none>");
}

TEST(AccountUsageParser, ResetShorthandIsHoursUnderADayThenDaysCappedAt999) {
    const TimePoint now = at(1'800'000'000);
    const std::pair<std::chrono::seconds, std::string> cases[] = {
        {-5min, "<1h"}, {59min, "<1h"}, {60min, "1h"},        {23h + 59min, "23h"},
        {24h, "1d"},    {71h, "2d"},    {5000 * 24h, "999d"},
    };
    for (const auto& [ahead, text] : cases)
        EXPECT_EQ(AccountUsageParser::resetShorthand(now + ahead, now), text) << ahead.count();
}

TEST(AccountUsageParser, TimesRoundToWholeUnitsHalfAwayFromZero) {
    EXPECT_EQ(AccountUsageParser::millisecondsSince1970(at(1.0005)), 1001);
    EXPECT_EQ(AccountUsageParser::millisecondsSince1970(at(1.0004)), 1000);
    EXPECT_EQ(AccountUsageParser::millisecondsSince1970(TimePoint(-1500us)), -2);
    EXPECT_EQ(AccountUsageParser::secondsSince1970(TimePoint(1500ms)), 2);
    EXPECT_EQ(AccountUsageParser::secondsSince1970(TimePoint(-1500ms)), -2);
    EXPECT_EQ(AccountUsageParser::secondsSince1970(TimePoint(1499ms)), 1);
    // A current time keeps its millisecond exactly (a double of nanoseconds would not).
    EXPECT_EQ(AccountUsageParser::millisecondsSince1970(TimePoint(1'800'000'000'123ms)), 1'800'000'000'123);
}

} // namespace
} // namespace vidav
