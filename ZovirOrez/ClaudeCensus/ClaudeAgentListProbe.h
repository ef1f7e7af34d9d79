// Runs Claude's command-line tool for its agent list ("claude agents --json") as one bounded child process
// and turns every outcome into a value: a decoded snapshot or one of eight failures. One probe child runs at
// a time in the whole process; a read never leaves the tool, or any helper it started, running.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Support/EnumText.h"

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace vidav {

/// Why a probe gave up. The names are the words the census logs and keys its back-off by.
enum class ClaudeAgentListProbeFailure {
    unavailable, ///< no executable of the tool was found
    launch,      ///< the pipes or the process could not be started
    timeout,     ///< the deadline passed while the tool still ran
    oversized,   ///< the tool wrote more than the output cap
    exit,        ///< the tool ended with a status other than 0
    malformed,   ///< the output was not an agent list
    busy,        ///< another probe child was running
    cancelled,   ///< the caller asked to stop
};

constexpr std::array<EnumName<ClaudeAgentListProbeFailure>, 8> enumNames(ClaudeAgentListProbeFailure) {
    using F = ClaudeAgentListProbeFailure;
    return {{{F::unavailable, "unavailable"},
             {F::launch, "launch"},
             {F::timeout, "timeout"},
             {F::oversized, "oversized"},
             {F::exit, "exit"},
             {F::malformed, "malformed"},
             {F::busy, "busy"},
             {F::cancelled, "cancelled"}}};
}

using ClaudeAgentListProbeResult = std::expected<ClaudeAgentList::Snapshot, ClaudeAgentListProbeFailure>;

/// A source of agent-list snapshots for one configuration folder. Called off the main thread; may block.
class ClaudeAgentListProbe {
public:
    virtual ~ClaudeAgentListProbe() = default;
    /// `stop` is the calling task's cancellation.
    virtual ClaudeAgentListProbeResult read(const std::string& profile, std::stop_token stop = {}) = 0;
};

/// The real probe. A read blocks for at most `timeout` plus the quarter-second termination grace.
class SystemClaudeAgentListProbe final : public ClaudeAgentListProbe {
public:
    /// Finds the tool; asked anew on every read, so a tool installed while the application runs is found.
    std::function<std::optional<std::string>()> executable = [] { return locateExecutable(); };
    double timeout = 5.0; ///< seconds the tool may run
    /// Cap on the bytes of standard output and standard error together; exactly this many pass.
    std::size_t maxOutputBytes = std::size_t{1} << 20;
    /// The child's environment, before "CLAUDE_CONFIG_DIR" is set to the profile over it (or removed, for
    /// the default folder).
    std::map<std::string, std::string> environment;

    /// How the tool is pointed at a profile without writing into it.
    struct ChildProfile {
        /// "CLAUDE_CONFIG_DIR" for the child; absent for the default folder "<HOME>/.claude", which Claude
        /// uses when the variable is unset (named explicitly, Claude would expect its state file inside it).
        std::optional<std::string> configDir;
        /// Claude's state file for the profile: "<HOME>/.claude.json" or "<profile>/.claude.json". While it
        /// is missing, Claude never ran there, and a read answers an empty list without starting the tool.
        std::string stateFile;
        bool operator==(const ChildProfile&) const = default;
    };
    /// `environment`'s HOME (the application's home when it has none) decides which folder is the default.
    static ChildProfile childProfile(const std::string& profile,
                                     const std::map<std::string, std::string>& environment);

    /// The termination grace between SIGTERM and SIGKILL.
    static constexpr double terminationGraceSeconds = 0.25;

    ClaudeAgentListProbeResult read(const std::string& profile, std::stop_token stop = {}) override;

    /// The first executable file of "<home>/.local/bin/claude", "/opt/homebrew/bin/claude",
    /// "/usr/local/bin/claude" and "<entry>/claude" for every absolute entry of PATH, in PATH order.
    static std::optional<std::string> locateExecutable();
    /// The same search over given inputs: `path` is a PATH value.
    static std::optional<std::string> locateExecutable(const std::string& homeDir,
                                                       const std::optional<std::string>& path);

    /// The application's instance: the default search, 5 s, 1 MiB and the process's environment.
    static SystemClaudeAgentListProbe application();
};

} // namespace vidav
