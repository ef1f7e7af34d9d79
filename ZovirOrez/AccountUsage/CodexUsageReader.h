// The rate-limit windows Codex records in its rollouts: the token-count events near the end of each recent
// rollout of a Codex home, turned into one reading per session and into the home's signals. Pure: listing the
// rollouts and reading a file's tail are handed in.
#pragma once

#include "ZovirOrez/AccountUsage/RateWindow.h"
#include "ZovirOrez/AccountUsage/UsageDirSignals.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::CodexUsageReader {

/// How old a rollout may be and still be read.
inline constexpr Duration scanWindow = std::chrono::seconds{604800};
/// How much of each rollout's end is read.
inline constexpr std::uint64_t tailBytes = 262144;

/// One rollout file.
struct Rollout {
    std::string path;
    TimePoint modifiedAt{};

    bool operator==(const Rollout&) const = default;
};

/// The limits found in one rollout.
struct Reading {
    std::string sessionId; ///< lower case
    RateWindows windows;   ///< at least one of the two
    TimePoint fetchedAt{};
    std::optional<std::string> planRaw;

    bool operator==(const Reading&) const = default;
};

/// One decoded window and its length in minutes.
struct DecodedWindow {
    std::int64_t minutes = 0;
    RateWindow window;

    bool operator==(const DecodedWindow&) const = default;
};

/// The limits of one tail.
struct TailLimits {
    RateWindows windows;
    TimePoint fetchedAt{};
    std::optional<std::string> planRaw;

    bool operator==(const TailLimits&) const = default;
};

using ListRollouts = std::function<std::vector<Rollout>(const std::string& home)>;
/// The last `bytes` of the file at `path`, or absent when it cannot be read.
using ReadTail = std::function<std::optional<std::string>(const std::string& path, std::uint64_t bytes)>;

/// The session UUID that ends a "rollout-….jsonl" file name, in lower case; absent for any other name.
[[nodiscard]] std::optional<std::string> sessionId(std::string_view rolloutPath);

/// The rollouts modified at most scanWindow before `now` (later ones too), in their order.
std::vector<Rollout> inWindow(const std::vector<Rollout>& rollouts, TimePoint now);

/// A window object: "window_minutes" and "used_percent" (numbers, rounded half away from zero) and
/// "resets_at" (seconds since 1970, below 1e12 in size, which rules out milliseconds). Absent when `value` is
/// no such object.
[[nodiscard]] std::optional<DecodedWindow> window(const JSONValue* value);

/// The limits of the newest token-count event in `tail` whose "rate_limits" gives a five-hour or seven-day
/// window and names no other limit than "codex"; its time from its "timestamp", else `fallbackFetchedAt`.
/// Older lines are not looked at once one qualifies.
[[nodiscard]] std::optional<TailLimits> parseTail(std::string_view tail, TimePoint fallbackFetchedAt);

/// The readings of the rollouts `listRollouts` gives for `home` within the scan window, one per rollout that
/// names a session and whose tail holds limits, ascending by session id (stable).
std::vector<Reading> readings(const std::string& home, TimePoint now, const ListRollouts& listRollouts,
                              const ReadTail& readTail);

/// The home's signals: no identity, the limits of the newest reading (of equal times the first), one usage
/// reading per reading; the cache `present` with a reading or with `rolloutsSeen` above 0, else `absent`.
UsageDirSignals signals(const std::string& home, const std::vector<Reading>& readings, int rolloutsSeen);

} // namespace vidav::CodexUsageReader
