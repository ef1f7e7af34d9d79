// How long a card has rested, what it shows about its state (ages, badges, its failure line, the glyph over
// its mascot) and whether it still asks for attention. Pure: every view and the application state compute
// them alike from one card and an explicit now.
#pragma once

#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/PanelOverlayGlyph.h"
#include "ZovirOrez/SessionList/PanelStrings.h"
#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>

namespace vidav::SessionRest {

/// "<1m" under half a minute, whole minutes with "m" up to 89, then hours with "h": one decimal under 10
/// (a trailing ".0" dropped), whole hours from 10, "99h+" from 99.
[[nodiscard]] std::string elapsedLabel(TimePoint since, TimePoint now);
/// The first time after `now` at which `elapsedLabel(since, ·)` reads otherwise, to the next whole
/// millisecond (up to a second late where rounding hides the exact edge); absent once it reads "99h+".
[[nodiscard]] std::optional<TimePoint> elapsedLabelChangesAt(TimePoint since, TimePoint now);

/// Absent below 1; counts past 9 read "9+".
[[nodiscard]] std::optional<std::string> needsYouPillLabel(int pinnedCount, const PanelStrings& strings);

/// The card's bucket and how long it has been in it, from `reference` when given, else the card's clock
/// reference. It is the spoken label too.
[[nodiscard]] std::string timeInBucketLabel(const SessionSnapshot& session, TimePoint now,
                                            const PanelStrings& strings,
                                            std::optional<TimePoint> reference = std::nullopt);

/// How long the card has been in its state and how long ago the session started.
[[nodiscard]] std::string sessionAgeTooltip(const SessionSnapshot& session, TimePoint now,
                                            const PanelStrings& strings,
                                            std::optional<TimePoint> reference = std::nullopt);

/// "⚙ bg " and the age of the oldest background task, " ×" and the count from two tasks; absent without.
[[nodiscard]] std::optional<std::string> backgroundBadgeLabel(const SessionSnapshot& session, TimePoint now);

/// The reason, then " — " and the hint when the hint holds more than white space and line breaks.
[[nodiscard]] std::string failureCardDetail(const FailureInfo& failure);

/// An unseen failure, else the prompt shown; with `sealed`, the seal when nothing else asks.
[[nodiscard]] std::optional<PanelOverlayGlyph> panelOverlayGlyph(const SessionSnapshot& session,
                                                                 bool sealed = false);

/// No phase for an active or sealed card. Otherwise the manual phase; pending after a dismissed needs-you;
/// dormant for a Virare card its audit log does not drive; pending while `threshold` (none when zero or
/// less) has not passed since the card entered its bucket, dormant after.
[[nodiscard]] std::optional<SessionRestPhase> sessionRestPhase(const SessionSnapshot& session, bool sealed,
                                                               TimePoint now, Duration threshold);

} // namespace vidav::SessionRest
