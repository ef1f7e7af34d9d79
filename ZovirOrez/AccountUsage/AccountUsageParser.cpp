#include "ZovirOrez/AccountUsage/AccountUsageParser.h"

#include "ZovirOrez/Support/JSONValue.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace vidav::AccountUsageParser {
namespace {

std::optional<double> number(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<RateWindow> window(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_object())
        return std::nullopt;
    const auto used = number(*value, "usedPercentage");
    const auto resets = number(*value, "resetsAt");
    const auto minutes = number(*value, "windowMinutes");
    if (!used || !resets || !minutes)
        return std::nullopt;
    const auto usedPercentage = roundedInteger(*used);
    const auto resetsAt = timeFromSeconds(*resets);
    const auto windowMinutes = roundedInteger(*minutes);
    if (!usedPercentage || !resetsAt || !windowMinutes)
        return std::nullopt;
    return RateWindow{*usedPercentage, *resetsAt, *windowMinutes};
}

std::optional<std::string> text(const JSONValue& object, std::string_view key) {
    const JSONValue* value = jsonMember(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

/// `dividend` / `divisor` rounded half away from zero, in integers: a double would lose the nanoseconds.
std::int64_t roundedQuotient(std::int64_t dividend, std::int64_t divisor) {
    std::int64_t quotient = dividend / divisor;
    const std::int64_t remainder = dividend % divisor;
    if (remainder * 2 >= divisor)
        ++quotient;
    else if (remainder * 2 <= -divisor)
        --quotient;
    return quotient;
}

} // namespace

std::optional<std::int64_t> roundedInteger(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    // 2^63 itself is out of range; every double below it converts exactly.
    if (rounded < -9223372036854775808.0 || rounded >= 9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

std::optional<TimePoint> timeFromSeconds(double seconds) {
    // A time point counts nanoseconds in 64 bits, about 292 years either side of 1970.
    constexpr double limit = 9.0e9;
    if (!std::isfinite(seconds) || std::fabs(seconds) > limit)
        return std::nullopt;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::duration<double>(seconds)));
}

std::int64_t millisecondsSince1970(TimePoint time) {
    return roundedQuotient(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count(), 1'000'000);
}

std::int64_t secondsSince1970(TimePoint time) {
    return roundedQuotient(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count(), 1'000'000'000);
}

std::optional<LimitsReading> parseLimitsObject(const JSONValue& object) {
    if (!object.is_object())
        return std::nullopt;
    const auto fetchedAtMs = number(object, "fetchedAtMs");
    if (!fetchedAtMs)
        return std::nullopt;
    const auto fetchedAt = timeFromSeconds(*fetchedAtMs / 1000);
    if (!fetchedAt)
        return std::nullopt;
    RateWindows windows{window(object, "fiveHour"), window(object, "sevenDay")};
    if (!windows.fiveHour && !windows.sevenDay)
        return std::nullopt;
    return LimitsReading{windows, *fetchedAt};
}

IdentityParse parseIdentity(std::string_view bytes) {
    const auto parsed = parseJSON(bytes);
    if (!parsed || !parsed->is_object())
        return Corrupt{};
    const JSONValue* account = jsonMember(*parsed, "oauthAccount");
    if (account == nullptr || account->is_null())
        return LoggedOut{};
    if (!account->is_object())
        return Corrupt{};
    auto email = text(*account, "emailAddress");
    auto accountUuid = text(*account, "accountUuid");
    if (!email || !accountUuid)
        return Corrupt{};
    return AccountIdentity{std::move(*email), std::move(*accountUuid),
                           text(*account, "organizationRateLimitTier")};
}

std::optional<std::string> tierLabel(const std::optional<std::string>& raw) {
    if (!raw)
        return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> labels[] = {
        {"default_claude_max_20x", "Max 20\u00d7"},
        {"default_claude_max_5x", "Max 5\u00d7"},
        {"default_claude_pro", "Pro"},
    };
    for (const auto& [tier, label] : labels)
        if (*raw == tier)
            return std::string(label);
    return raw;
}

std::optional<std::string> codexPlanLabel(const std::optional<std::string>& raw) {
    if (!raw)
        return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> labels[] = {
        {"plus", "Plus"}, {"pro", "Pro"},   {"prolite", "Pro Lite"},  {"go", "Go"},
        {"free", "Free"}, {"team", "Team"}, {"business", "Business"}, {"enterprise", "Enterprise"},
    };
    for (const auto& [plan, label] : labels)
        if (*raw == plan)
            return std::string(label);
    return raw;
}

std::string resetShorthand(TimePoint resetsAt, TimePoint now) {
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(resetsAt - now).count();
    if (left < 3600)
        return "<1h";
    if (left < 86400)
        return std::to_string(std::min<std::int64_t>(left / 3600, 999)) + "h";
    return std::to_string(std::min<std::int64_t>(left / 86400, 999)) + "d";
}

} // namespace vidav::AccountUsageParser
