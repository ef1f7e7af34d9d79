#include "Vidav/Creatures/CastClockSchedule.h"

#include "Vidav/Creatures/MascotMotion.h"

#include <algorithm>

namespace vidav {

double secondsSinceReferenceDate(TimePoint time) {
    return std::chrono::duration<double>(time - castClockReferenceDate).count();
}

TimePoint CastClockSchedule::Entries::next() {
    return instant(index++, intervalMs);
}

std::int64_t CastClockSchedule::firstIndex(TimePoint date, std::int64_t intervalMs) {
    // An interval below 1 ms has no grid; it reads as 1 ms rather than a search that never ends.
    intervalMs = std::max<std::int64_t>(intervalMs, 1);
    const double seconds = secondsSinceReferenceDate(date);
    std::int64_t k = MascotMotion::windowIndex(seconds * 1000 / double(intervalMs));
    // The quotient's rounding can leave k a tick short (never more); the instants themselves are exact.
    while (instant(k, intervalMs) < date)
        ++k;
    return k;
}

TimePoint CastClockSchedule::instant(std::int64_t index, std::int64_t intervalMs) {
    return castClockReferenceDate + std::chrono::milliseconds{index * std::max<std::int64_t>(intervalMs, 1)};
}

} // namespace vidav
