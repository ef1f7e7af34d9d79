// One-shot facts from Codex rollouts: who wrote one and for which folder and kind of thread (its first
// line), which rollouts the last seven day folders hold, and when a thread's last turn ended. Stateless; any
// thread; nothing is reported, a fact that cannot be read is absent.
#pragma once

#include "ZovirOrez/Codex/CodexThreadKind.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::CodexRolloutReaders {

inline constexpr int dayFoldersSearched = 7;
inline constexpr std::size_t rolloutsPerDayFolder = 20;
/// A rollout modified this long before the time asked about still counts: the process may have started
/// just after its thread began writing.
inline constexpr Duration afterTolerance = std::chrono::seconds(10);
inline constexpr std::uint64_t turnEndTail = 131'072;

/// What a rollout's first record says of its thread.
struct Meta {
    std::optional<std::string> cwd;
    CodexThreadKind kind;

    bool operator==(const Meta&) const = default;
};

/// `<Codex home>/sessions`, where Codex keeps its rollouts.
std::string sessionsRoot();

/// The "originator" of a first record of type "session_meta".
std::optional<std::string> originator(const std::string& path);
/// The "cwd" of the first record's payload, whatever the record's type.
std::optional<std::string> sessionCwd(const std::string& path);
/// The first record's working directory and thread kind; absent when it has no payload object.
std::optional<Meta> meta(const std::string& path);

/// The day folders ("YYYY/MM/DD" under `base`) of today and the six days before in local time that exist,
/// today's first.
std::vector<std::string> dayFolders(const std::string& base, TimePoint now);
/// The rollouts of the day folders of today and the six days before in local time ("YYYY/MM/DD" under
/// `base`), newest first, each folder through `scanDayFolders`.
std::vector<std::string> findRecentSessions(const std::string& base, std::optional<TimePoint> after,
                                            TimePoint now = std::chrono::system_clock::now());
/// Per folder in order: the 20 greatest ".jsonl" names, in descending order, without those last modified
/// more than 10 s before `after` (a file whose time cannot be read stays).
std::vector<std::string> scanDayFolders(const std::vector<std::string>& dirs, std::optional<TimePoint> after);

/// The latest time at which a turn completed, was aborted or failed in a rollout's text (by time, not by
/// place in the file).
std::optional<TimePoint> latestTerminalTurnTimestamp(std::string_view text);

/// When the card's Codex thread last finished a turn, from the end of its rollout. `startTimeOf` gives a
/// live process's start time, for a card that recorded none.
std::optional<TimePoint>
latestFinishedTurnTimestamp(const std::string& sessionId, const SessionSnapshot& card,
                            const std::function<std::optional<TimePoint>(std::int32_t)>& startTimeOf);

} // namespace vidav::CodexRolloutReaders
