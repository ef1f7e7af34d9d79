// Which live Claude session a child process belongs to, proven from process facts alone. Every fact comes
// through injected queries and registry entries come in decoded, so every rule runs on canned facts; an
// unreadable fact or a failed check gives no link, and the child stays a card of its own.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::ClaudeChildLink {

/// One incarnation of a process, so that a reused pid is never taken for the old process.
struct ProcessGeneration {
    std::int32_t pid = 0;
    std::optional<TimePoint> start; ///< the kernel start time; absent when unreadable

    bool operator==(const ProcessGeneration&) const = default;
};

/// The four process queries; each may block briefly and is called synchronously.
struct ProcessFacts {
    std::function<std::optional<ProcessGeneration>(std::int32_t)> live;
    std::function<std::optional<std::int32_t>(std::int32_t)> parentOf;
    std::function<std::optional<std::vector<std::string>>(std::int32_t)> arguments;
    std::function<std::optional<std::map<std::string, std::string>>(std::int32_t)> environment;
};

/// One file of Claude Code's session registry ("sessions/<pid>.json" of a configuration folder).
struct RegistryEntry {
    std::int32_t pid = 0;
    std::string sessionID;
    std::optional<TimePoint> startedAt; ///< when the process registered
    std::optional<std::string> parkedJobID;
    std::optional<std::string> jobID;
    bool spare = false;

    bool operator==(const RegistryEntry&) const = default;

    /// One file's bytes: a JSON object with an integral "pid" in 2...2^31-1 and a clean "sessionId"; absent
    /// otherwise. "startedAt" (milliseconds) counts only when finite and positive, "spare" only as a JSON
    /// boolean; a flawed "jobId" or "parkedJobId" is dropped alone.
    [[nodiscard]] static std::optional<RegistryEntry> decode(std::string_view bytes);
};

/// The answer of every linking rule.
struct Parent {
    std::string sessionID;
    ProcessGeneration process;
    ProcessGeneration child;

    bool operator==(const Parent&) const = default;
};

/// What a background job's own process says about its parent: parked (with the job id and the parent),
/// unregistered (no registry file for the job under its session id) or registered but with no provable
/// parent.
struct ParkedJobReading {
    enum class Kind { parked, unregistered, notParked };
    Kind kind = Kind::unregistered;
    std::optional<std::string> jobID; ///< set when parked
    std::optional<Parent> parent;     ///< set when parked

    bool operator==(const ParkedJobReading&) const = default;
};

inline constexpr std::string_view backgroundSourceKey = "CLAUDE_BG_SOURCE";
inline constexpr std::string_view childSessionKey = "CLAUDE_CODE_CHILD_SESSION";
inline constexpr std::string_view parentSessionKey = "CLAUDE_CODE_SESSION_ID";
inline constexpr std::string_view parentPidKey = "CLAUDE_PID";
inline constexpr std::string_view sessionKindKey = "CLAUDE_CODE_SESSION_KIND";

/// A time Claude Code wrote as milliseconds since 1970; whole milliseconds are kept exactly. The registry and
/// the agent list read their "startedAt" through it, so the two agree on one process. Absent for a number
/// that is not finite or lies past what a time point holds (beyond the years 1677 to 2262).
std::optional<TimePoint> timeFromMilliseconds(double milliseconds);

/// The running system's process facts: `live` is a null signal that succeeds (EPERM counts as gone) with the
/// start time in whole seconds; parents from /proc/<pid>/stat; argument vectors and environments from /proc.
ProcessFacts liveProcessFacts();

/// An identifier read from a registry file or an environment: non-blank, untrimmable, no control scalar.
bool isToken(std::string_view value);

/// Some entry has this pid, is a spare and, when a session id is given, carries it.
bool isUnclaimedSpare(std::int32_t pid, const std::optional<std::string>& sessionID,
                      const std::vector<RegistryEntry>& registry);
/// Some element after the program is exactly "--print" or "-p".
bool isPrintArgv(const std::vector<std::string>& arguments);
/// The run forks ("--fork-session") a resumed copy of the parent's conversation, named by id or by its
/// transcript file.
bool argvResumes(const std::vector<std::string>& arguments, std::string_view parentSessionID);

struct SessionStamp {
    std::string sessionID;
    std::int32_t parentPid = 0;
    bool operator==(const SessionStamp&) const = default;
};
/// The parent a child's environment names: a child session ("1"), not a background job, a clean session id
/// and a decimal CLAUDE_PID of at least 2 that is not the child's own.
[[nodiscard]] std::optional<SessionStamp> sessionStamp(const std::map<std::string, std::string>& environment,
                                                       std::int32_t childPid);

/// The parent of a print-mode child. `headlessEntrypoint`: the run's entry point is one of the SDKs', which
/// makes it a print child without looking at its arguments.
[[nodiscard]] std::optional<Parent> printChildParent(std::int32_t childPid, bool headlessEntrypoint,
                                                     const ProcessFacts& facts);
/// The parent Claude session of a `codex exec` run, reached through anything but another Codex session.
[[nodiscard]] std::optional<Parent> codexExecParent(std::int32_t childPid, const ProcessFacts& facts);
/// The parent of a background job known by its id: the one registry entry that parked it, alive and not
/// older than its process, and a job process that resumes a fork of that session.
[[nodiscard]] std::optional<Parent> parkedJobParent(std::string_view backgroundID,
                                                    std::optional<std::int32_t> jobPid,
                                                    std::optional<TimePoint> backgroundRegisteredAt,
                                                    const std::vector<RegistryEntry>& registry,
                                                    const ProcessFacts& facts);
/// The same question asked from the job process's side.
[[nodiscard]] ParkedJobReading parkedJobReading(std::int32_t jobPid, std::string_view jobSessionID,
                                                const std::vector<RegistryEntry>& registry,
                                                const ProcessFacts& facts);

} // namespace vidav::ClaudeChildLink
