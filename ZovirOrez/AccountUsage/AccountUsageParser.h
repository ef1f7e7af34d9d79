// Reading what other programs' files say about an account's usage: limits objects and identity files.
#pragma once

#include "ZovirOrez/AccountUsage/AccountIdentity.h"
#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vidav::AccountUsageParser {

/// The windows of a limits object and when they were fetched.
struct LimitsReading {
    RateWindows windows;
    TimePoint fetchedAt{};

    bool operator==(const LimitsReading&) const = default;
};

/// A limits object: "fetchedAtMs" (a number of milliseconds since 1970) and at least one of "fiveHour" and
/// "sevenDay" holding "usedPercentage" and "windowMinutes" (numbers, rounded half away from zero) and
/// "resetsAt" (a number of seconds since 1970). Other keys are ignored. Absent when `object` is no object,
/// the fetch time is missing or neither window parses. Numbers that are not finite or lie beyond the range
/// of a time point or a 64-bit integer count as missing.
[[nodiscard]] std::optional<LimitsReading> parseLimitsObject(const JSONValue& object);

struct LoggedOut {
    bool operator==(const LoggedOut&) const = default;
};
struct Corrupt {
    bool operator==(const Corrupt&) const = default;
};
using IdentityParse = std::variant<AccountIdentity, LoggedOut, Corrupt>;

/// The largest identity file read: Claude Code keeps every project's history in the same file, and a file
/// past this is not one to parse on every refresh.
inline constexpr std::size_t maxIdentityFileBytes = 32 * 1024 * 1024;

/// A Claude identity file (".claude.json"): its "oauthAccount" object with the texts "emailAddress" and
/// "accountUuid" and, when it is text, "organizationRateLimitTier". A missing or null "oauthAccount" is
/// logged out; anything else malformed is corrupt.
[[nodiscard]] IdentityParse parseIdentity(std::string_view bytes);

/// `value` rounded to the nearest integer, halves away from zero; absent when it is not finite or does not
/// fit a signed 64-bit integer.
[[nodiscard]] std::optional<std::int64_t> roundedInteger(double value);

/// The time `seconds` after 1970-01-01 UTC; absent when it is not finite or lies beyond what a time point
/// holds.
[[nodiscard]] std::optional<TimePoint> timeFromSeconds(double seconds);

/// A Claude organisation's rate-limit tier as the panel names it: the three plans Claude Code stores
/// ("default_claude_max_20x" is "Max 20×", with U+00D7), any other tier as it stands (case counts).
[[nodiscard]] std::optional<std::string> tierLabel(const std::optional<std::string>& raw);

/// A Codex plan as the panel names it ("plus" is "Plus", "prolite" "Pro Lite" …), any other plan as it
/// stands.
[[nodiscard]] std::optional<std::string> codexPlanLabel(const std::optional<std::string>& raw);

/// The time left until `resetsAt` in short: "<1h" under an hour, else whole hours ("23h") under a day, else
/// whole days ("2d"); the number never above 999.
std::string resetShorthand(TimePoint resetsAt, TimePoint now);

/// `time` as whole milliseconds since 1970-01-01 UTC, rounded half away from zero.
std::int64_t millisecondsSince1970(TimePoint time);

/// `time` as whole seconds since 1970-01-01 UTC, rounded half away from zero.
std::int64_t secondsSince1970(TimePoint time);

} // namespace vidav::AccountUsageParser
