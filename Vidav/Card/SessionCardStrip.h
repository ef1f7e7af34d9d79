// The cells of a card's subagent strip, how they wrap into rows, whether the strip (the rail) mounts at all,
// and the names of the card's alternative layout seats.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"

#include <string>
#include <variant>
#include <vector>

namespace vidav {

/// Where the card's control trio (dismiss-or-archive, priority toggle, pin) sits; absent means the normal
/// layout.
enum class TrioSeatPreview { trailing, beforeMeta, foot };
/// Where the card's manual done tick sits; absent means the normal layout.
enum class TickSeatPreview { corner, identityRow };

namespace SessionCard {

/// One cell of the strip: a subagent or a background task.
struct StripCell {
    std::variant<SubagentState, BackgroundTask> payload;

    /// The cell's identity in the strip: "sub:" and the agent id, or "bg:" and the task's tool-use id, so a
    /// subagent and a task with the same id text are two cells.
    std::string id() const;

    bool operator==(const StripCell&) const = default;
};

/// The cells in order, in rows of 4; the last row holds the rest.
std::vector<std::vector<StripCell>> wrapped(const std::vector<StripCell>& cells);

/// Whether the strip mounts: always with a stopped subagent; never while the session needs input; else when
/// it has a subagent or a background task.
bool subagentRailMounts(const SessionSnapshot& session);

} // namespace SessionCard

} // namespace vidav
