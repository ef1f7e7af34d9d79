// The text and tone of the collapsed zidize's pill, and the metrics the zidize reserves its width by.
#pragma once

#include "ZovirOrez/Session/SessionSummary.h"
#include "ZovirOrez/SessionList/PanelStrings.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

enum class PillTone { quiet, needsYou };

struct PillDisplay {
    /// Absent: the pill shows no text.
    std::optional<std::string> text;
    PillTone tone = PillTone::quiet;
    bool operator==(const PillDisplay&) const = default;
};

namespace CollapsedPill {

/// Pinned cards ask for the user ("1 NEEDS YOU", up to "9+"), followed by the time since the oldest of them
/// when it is known; without pinned cards, the count of active ones; else no text.
[[nodiscard]] PillDisplay collapsedPillDisplay(const SessionSummary& summary, int pinnedCount,
                                               std::optional<TimePoint> oldestPinnedAt, TimePoint now,
                                               const PanelStrings& strings);

} // namespace CollapsedPill

/// The pill's size budget and how wide its text sets. The width is measured by the windowing side, in the
/// pill's font (the bold interface font at `textFontSize`), and handed in.
namespace PillMetrics {

/// A text's typographic width in points, set on one line in the pill's font.
using TextWidth = std::function<double(std::string_view)>;

inline constexpr double budgetWidth = 190;
inline constexpr double budgetHeight = 24;
inline constexpr double textFontSize = 9.5;
inline constexpr double reservationPadding = 10;
/// The longest text the rule gives in English: a capped count, the plural and a capped age.
inline constexpr std::string_view worstCaseText = "9+ NEED YOU \u00b7 99h+";

/// The width the zidize reserves beside the notch for `text`: its width plus the padding. Without a
/// measurer only the padding.
[[nodiscard]] double reservation(std::string_view text, const TextWidth& textWidth);

} // namespace PillMetrics

/// Why the panel has nothing to show.
enum class IdlePanelReason { nothingRunning, claudeAppNotWatched, hooksUnreachable };

/// The desktop chat app runs but its agent mode is not watched: the panel says it is not watching rather
/// than that nothing runs.
[[nodiscard]] constexpr IdlePanelReason deriveIdlePanelReason(bool claudeDesktopRunning, bool virareWatched) {
    return claudeDesktopRunning && !virareWatched ? IdlePanelReason::claudeAppNotWatched
                                                  : IdlePanelReason::nothingRunning;
}

/// The reason the idle bar gives. When agents' hooks cannot reach this instance nothing they do will ever
/// show here, so that outranks whatever the sweep derived.
[[nodiscard]] constexpr IdlePanelReason idleBarReason(IdlePanelReason derived, bool hooksUnreachable) {
    return hooksUnreachable ? IdlePanelReason::hooksUnreachable : derived;
}

} // namespace vidav
