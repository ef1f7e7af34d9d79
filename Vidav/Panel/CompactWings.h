// What the collapsed zidize's two wings and its middle status show, decided without a view.
#pragma once

#include "Vidav/Creatures/CreatureRule.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/CollapsedPill.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vidav {

class CreatureCast;
class PanelArrangement;
class PanelCardReads;
class PanelStrings;
class SettingsBackend;

namespace CompactWings {

/// The session the wings and the middle status follow: the rotating id, else the active id, else the first
/// drawable card; only when a card is held under that key. A rotating id whose card has gone gives none.
/// `firstDrawable` is the first card in panel order that is not hidden (the panel's list knows it).
std::optional<std::string> candidateSessionKey(const PanelCardReads& reads,
                                               const PanelArrangement& arrangement,
                                               const std::optional<std::string>& firstDrawable = {});
std::optional<std::string> displaySessionKey(const PanelCardReads& reads, const PanelArrangement& arrangement,
                                             const std::optional<std::string>& firstDrawable = {});
const SessionSnapshot* displaySession(const PanelCardReads& reads, const PanelArrangement& arrangement,
                                      const std::optional<std::string>& firstDrawable = {});

/// The left wing's caret shows while the display session works, in the foreground or the background.
bool isWriting(const SessionSnapshot* display);
/// The middle status names the session while it is anything but idle.
bool isWorking(const SessionSnapshot* display);

/// Whose creature the mascot shows: none (the zidize's own) when "zidizeMascotMode" is "always" or no
/// session is active, else the display session key.
std::optional<std::string> creatureSessionKey(const PanelCardReads& reads,
                                              const std::optional<std::string>& displayKey,
                                              const std::string& mascotMode);
/// The mascot's identity: "idle" for the zidize's own creature, else "<source>|<rule target or assignment
/// key>" from the casting's deciding rule and assignment mode, so that a change of creature cross-fades and
/// nothing else does.
std::string creatureIdentity(const PanelCardReads& reads, const std::optional<std::string>& displayKey,
                             const std::string& mascotMode, const CreatureCast& cast);

/// Quiet hours between "quietHoursStart" and "quietHoursEnd" (minutes after midnight, the end excluded, the
/// span may cross midnight), only with both "soundEnabled" and "quietHoursEnabled" on.
/// `minuteOfDay` is the local hour × 60 + minute.
bool inQuietHours(const SettingsBackend& settings, int minuteOfDay);
/// How long from `intoMinute` into the local minute `minuteOfDay` until `inQuietHours` next reads otherwise;
/// absent while quiet hours are off, so nothing need wake for them.
std::optional<Duration> untilQuietHoursTurn(const SettingsBackend& settings, int minuteOfDay,
                                            Duration intoMinute);
/// The local hour × 60 + minute of `now`.
int localMinuteOfDay(TimePoint now);

/// The writing caret's opacity: 0.7 when the decoration clock stands still, else 0.95 → 0.08 → 0.95 once
/// every second of `sampleSeconds`.
double caretOpacity(double sampleSeconds, bool still);

/// The right wing's session count colour is dimmed grey while something needs the user.
bool countIsSecondary(const PillDisplay* pill);
/// What the count says to assistive technology: with the tool status on, the pill's text (the bare number
/// without one); with it off, "N session(s)".
std::string countAccessibilityLabel(const PillDisplay* pill, std::int64_t count, bool showToolStatus,
                                    const PanelStrings& strings);

/// Keeps a tool name on show for `lingerTime` after its tool ended; a new tool, or a switch of the
/// rotating session, replaces it at once.
class ToolLinger {
public:
    static constexpr Duration lingerTime = std::chrono::seconds(2);

    /// The first value, shown without a linger.
    void appear(const std::optional<std::string>& tool);
    /// The display session's tool changed.
    void toolChanged(const std::optional<std::string>& tool, TimePoint now);
    /// The rotating session changed: its tool shows at once.
    void rotated(const std::optional<std::string>& tool);
    /// The name to show at `now`.
    const std::optional<std::string>& shown(TimePoint now);
    /// When the shown name goes; absent while nothing lingers.
    std::optional<TimePoint> lingerEnds() const { return lingerEnds_; }

private:
    std::optional<std::string> shown_;
    std::optional<TimePoint> lingerEnds_;
};

} // namespace CompactWings

} // namespace vidav
