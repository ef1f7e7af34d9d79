// The fixed daily window in which the application makes no sound.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Time.h"

namespace vidav {

/// "quietHoursEnabled" is on and `now`, in local time, falls in the window from "quietHoursStart" to
/// "quietHoursEnd" (minutes after midnight; the window may run over midnight; an equal start and end is an
/// empty window).
bool quietHoursActive(const SettingsBackend& settings, TimePoint now);

} // namespace vidav
