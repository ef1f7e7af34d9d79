// How long a card has rested and whether it still asks for attention. A stand-in: the session list grows it.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/SessionRestPhase.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav::SessionRest {

/// "<1m" under half a minute, whole minutes with "m" up to 89, then hours with "h": one decimal under 10
/// (a trailing ".0" dropped), whole hours from 10, "99h+" from 99.
[[nodiscard]] std::string elapsedLabel(TimePoint since, TimePoint now);

/// No phase for an active or sealed card. Otherwise the manual phase; pending after a dismissed needs-you;
/// dormant for a Virare card its audit log does not drive; pending while `threshold` (none when zero or
/// less) has not passed since the card entered its bucket, dormant after.
[[nodiscard]] std::optional<SessionRestPhase> sessionRestPhase(const SessionSnapshot& session, bool sealed,
                                                               TimePoint now, Duration threshold);

} // namespace vidav::SessionRest
