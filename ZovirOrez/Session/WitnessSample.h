// A terminal multiplexer's reading of the pane that shows a session's agent.
#pragma once

#include <optional>
#include <string_view>

namespace vidav {

/// Weaker evidence than a hook, but it sees what hooks miss: a prompt that never reached the bridge, work
/// that started without a hook, a turn that ended silently.
struct WitnessSample {
    enum class PaneStatus { idle, working, blocked, done, unknown };

    PaneStatus status = PaneStatus::unknown;
    /// A substitute for a real reading of the agent's own pane; a real reading outranks it.
    bool isStandIn = false;

    bool operator==(const WitnessSample&) const = default;

    /// The case name; sessions store the last reading in this form.
    static std::string_view rawValue(PaneStatus status);
    /// Exactly the five case names; anything else is absent.
    static std::optional<PaneStatus> paneStatusFromRaw(std::string_view raw);
};

} // namespace vidav
