// The values of Claude's own agent list (its census of running sessions) that a session record keeps.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vidav {

struct ClaudeAgentList {
    /// What the list reports a session doing. Stored as the case name.
    enum class Activity { working, waiting, idle, unknown };

    /// Under which identity a census session is known.
    struct Identity {
        std::string profile; ///< the Claude configuration folder, normalised
        std::optional<std::string> sessionID;
        std::optional<std::string> backgroundID;
        std::optional<std::int32_t> pid;
        std::optional<TimePoint> startedAt;

        bool operator==(const Identity&) const = default;
    };

    /// The terminal in which a listed process was found to run.
    struct TerminalWitness {
        std::int32_t pid = 0;
        std::optional<TimePoint> processStart;
        std::optional<std::string> tty;
        std::map<std::string, std::string> environment;

        bool operator==(const TerminalWitness&) const = default;
    };

    /// The desktop chat app process that hosts a listed session.
    struct DesktopHost {
        std::int32_t pid = 0;
        TimePoint processStart{};

        bool operator==(const DesktopHost&) const = default;
    };
};

constexpr std::string_view rawValue(ClaudeAgentList::Activity activity) {
    switch (activity) {
    case ClaudeAgentList::Activity::working:
        return "working";
    case ClaudeAgentList::Activity::waiting:
        return "waiting";
    case ClaudeAgentList::Activity::idle:
        return "idle";
    case ClaudeAgentList::Activity::unknown:
        return "unknown";
    }
    return "unknown";
}

/// Exactly the four case names, case-sensitive.
constexpr std::optional<ClaudeAgentList::Activity> claudeAgentListActivityFromRaw(std::string_view raw) {
    return enumFromRaw(raw, {ClaudeAgentList::Activity::working, ClaudeAgentList::Activity::waiting,
                             ClaudeAgentList::Activity::idle, ClaudeAgentList::Activity::unknown});
}

} // namespace vidav
