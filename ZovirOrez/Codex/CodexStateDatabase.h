// Read-only facts from Codex's state database (<Codex home>/state_5.sqlite), which Codex itself may be
// writing. Each read opens its own connection, read-only, waits at most a second for a writer's lock, runs
// one statement and closes again: any thread, nothing shared. A database that is missing, locked or shaped
// otherwise gives an absent fact.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace vidav::CodexStateDatabase {

inline constexpr int busyTimeoutMilliseconds = 1000;

/// `<Codex home>/state_5.sqlite` (CodexHome::path), for the home of this moment.
std::string statePath();

/// A connection to the regular file at `path` for reading only ("mode=ro", so a missing file stays missing
/// and a writer's locks and journal are honoured), waiting at most `busyTimeoutMilliseconds` for a lock; null
/// when it cannot be opened. The caller closes it with sqlite3_close_v2. Serves other agents' databases too.
[[nodiscard]] sqlite3* openReadOnly(const std::string& path);

/// Binds `text` to parameter `index` of `statement`; SQLite keeps its own copy.
void bindText(const std::string& text, sqlite3_stmt* statement, int index);
/// Column `index` of the current row, trimmed; absent for NULL or blank.
[[nodiscard]] std::optional<std::string> nonEmptyColumnString(sqlite3_stmt* statement, int index);

/// The status of the spawn edge that made `childThreadId` a helper, as stored ("Closed" stays "Closed").
[[nodiscard]] std::optional<std::string> threadSpawnStatus(const std::string& childThreadId);

/// The rollout path the database records for the thread, while that file exists.
[[nodiscard]] std::optional<std::string> recordedRolloutPath(const std::string& threadId);

/// The thread's rollout: the one the database records while it exists; else, given a working directory, the
/// newest recent rollout (since `processStart`) whose first line names exactly that directory.
[[nodiscard]] std::optional<std::string> transcriptPath(const std::string& threadId,
                                                        const std::optional<std::string>& cwd,
                                                        std::optional<TimePoint> processStart,
                                                        TimePoint now = std::chrono::system_clock::now());

} // namespace vidav::CodexStateDatabase
