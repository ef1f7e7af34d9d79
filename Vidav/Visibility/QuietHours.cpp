#include "Vidav/Visibility/QuietHours.h"

#include <chrono>
#include <ctime>

namespace vidav {

bool quietHoursActive(const SettingsBackend& settings, TimePoint now) {
    if (!settings.boolean("quietHoursEnabled").value_or(false))
        return false;
    const std::time_t seconds = static_cast<std::time_t>(
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count());
    std::tm local{};
    const long long minute = localtime_r(&seconds, &local) ? local.tm_hour * 60 + local.tm_min : 0;
    // A stored 0 is midnight; only a missing value takes the default.
    const long long start = settings.integer("quietHoursStart").value_or(1320);
    const long long end = settings.integer("quietHoursEnd").value_or(480);
    if (start == end)
        return false;
    if (start < end)
        return start <= minute && minute < end;
    return minute >= start || minute < end;
}

} // namespace vidav
