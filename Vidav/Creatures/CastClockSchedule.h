// The grid every animated creature and bar decoration draws on: the whole multiples of a fixed interval since
// 2001-01-01 00:00:00 UTC. It is anchored to that date and not to the moment a view appears, so every view of
// one interval draws at the very same instants, however late it came on screen or was rebuilt.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>

namespace vidav {

/// 2001-01-01 00:00:00 UTC (Unix 978307200), the date tick 0 falls on.
inline constexpr TimePoint castClockReferenceDate{std::chrono::seconds{978'307'200}};

/// Seconds since the reference date.
double secondsSinceReferenceDate(TimePoint time);

struct CastClockSchedule {
    /// The tick interval in milliseconds, at least 1.
    std::int64_t intervalMs = 50;

    /// The endless run of instants from a start on; its own iterator.
    struct Entries {
        std::int64_t intervalMs = 50;
        /// The number of the next tick, counted in intervals from the reference date.
        std::int64_t index = 0;
        /// The instant of tick `index`, then one tick on. Never ends.
        TimePoint next();
        bool operator==(const Entries&) const = default;
    };

    /// The instants from the first tick not earlier than `start`.
    Entries entries(TimePoint start) const { return {intervalMs, firstIndex(start, intervalMs)}; }

    /// The number of the first tick not earlier than `date`; negative before the reference date. An interval
    /// below 1 ms counts as 1 ms, here and in `instant`.
    static std::int64_t firstIndex(TimePoint date, std::int64_t intervalMs);
    /// Tick `index`: index × intervalMs milliseconds after the reference date.
    static TimePoint instant(std::int64_t index, std::int64_t intervalMs);

    bool operator==(const CastClockSchedule&) const = default;
};

} // namespace vidav
