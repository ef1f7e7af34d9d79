// OpenCode's session database and Factory droid's session files, read for a card's model and a found
// session's last lines. Nothing here writes to either store. Stateless; any thread.
#pragma once

#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/TranscriptRows.h"

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace vidav::OpenCodeFactorySessions {

/// The statements sent to opencode.db, exactly; each is bounded in SQL.
inline constexpr const char* openCodeSessionQuery = "SELECT id, time_updated\n"
                                                    "FROM session\n"
                                                    "WHERE time_archived IS NULL\n"
                                                    "  AND (\n"
                                                    "    directory = ?\n"
                                                    "    OR EXISTS (\n"
                                                    "        SELECT 1\n"
                                                    "        FROM message m\n"
                                                    "        WHERE m.session_id = session.id\n"
                                                    "          AND json_extract(m.data, '$.path.cwd') = ?\n"
                                                    "    )\n"
                                                    "  )\n"
                                                    "ORDER BY time_updated DESC\n"
                                                    "LIMIT 20;";
inline constexpr const char* openCodeModelQuery = "SELECT data\n"
                                                  "FROM message\n"
                                                  "WHERE session_id = ?\n"
                                                  "ORDER BY time_updated DESC\n"
                                                  "LIMIT 24;";
inline constexpr const char* openCodePartsQuery =
    "SELECT p.message_id, json_extract(m.data, '$.role'), p.time_created, p.data\n"
    "FROM part p\n"
    "JOIN message m ON m.id = p.message_id\n"
    "WHERE p.session_id = ?\n"
    "ORDER BY p.time_created DESC\n"
    "LIMIT 80;";

/// "<home>/.local/share/opencode/opencode.db".
std::string openCodeDatabasePath();

/// The session's model (the newest of its 24 newest messages that names one) and its last lines: per
/// message the text of its newest text part among the session's 80 newest parts. `db` is borrowed.
TranscriptRows readRecentFromOpenCodeSession(sqlite3* db, const std::string& sessionId);

/// A session row of opencode.db: its id and when it was last updated, in milliseconds since 1970.
struct OpenCodeSessionRow {
    std::string id;
    std::int64_t updatedMilliseconds = 0;
};

/// The newest unarchived session of `cwd` (its folder, or a message made there) among its 20 newest, passing
/// over those updated more than 10 s before `processStart`; absent when none is or the statement fails. `db`
/// is borrowed.
std::optional<OpenCodeSessionRow> newestOpenCodeSession(sqlite3* db, const std::string& cwd,
                                                        std::optional<TimePoint> processStart);

/// The model of the newest unarchived session of `cwd` (its folder, or a message made there), when that was
/// updated no earlier than 10 s before `processStart`. Opens and closes its own read-only connection.
std::optional<std::string> readModelFromOpenCodeStore(const std::optional<std::string>& cwd,
                                                      std::optional<TimePoint> processStart);

/// The settings file beside a droid transcript: its ".jsonl" suffix replaced by ".settings.json".
std::string factorySettingsPath(const std::string& transcriptPath);

/// The model the settings file beside the transcript names, with a custom model's id
/// ("custom:<name>-<index>", droid's own id for a model of the user's config) given by its name as droid
/// shows it. Droid writes its default model there as a session starts and the session's own a moment later,
/// so a reader follows it.
std::optional<std::string> readFactorySessionModel(const std::string& transcriptPath);

/// That model and the transcript's last lines, read as Claude's.
TranscriptRows readRecentFromFactoryTranscript(const std::string& path);

} // namespace vidav::OpenCodeFactorySessions
