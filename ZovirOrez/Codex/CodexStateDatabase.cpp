#include "ZovirOrez/Codex/CodexStateDatabase.h"

#include "ZovirOrez/Codex/CodexHome.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Support/Text.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace vidav::CodexStateDatabase {
namespace {

/// Percent-escapes what a "file:" URI may not hold as it is.
std::string fileURI(std::string_view path) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '%' || byte == '?' || byte == '#' || byte <= 0x20 || byte >= 0x7F) {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0x0F];
        } else {
            uri += c;
        }
    }
    // Read-only and without "immutable": Codex may be writing, and only the locks and the WAL keep a read
    // whole.
    return uri + "?mode=ro";
}

/// Runs `sql` with `threadId` bound to its one parameter and gives the first row's column 0 as stored.
std::optional<std::string> firstTextOf(const char* sql, const std::string& threadId) {
    sqlite3* database = openReadOnly(statePath());
    if (!database)
        return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    std::optional<std::string> answer;
    if (sqlite3_prepare_v2(database, sql, -1, &statement, nullptr) == SQLITE_OK) {
        bindText(threadId, statement, 1);
        if (sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_type(statement, 0) != SQLITE_NULL)
            if (const auto* text = sqlite3_column_text(statement, 0))
                answer = std::string(reinterpret_cast<const char*>(text),
                                     static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(database);
    return answer;
}

} // namespace

std::string statePath() {
    // Codex keeps its database in its own home, which CODEX_HOME may put anywhere.
    return CodexHome::path() + "/state_5.sqlite";
}

sqlite3* openReadOnly(const std::string& path) {
    // SQLite's own open blocks on a FIFO put where the database should be: only a regular file is opened.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return nullptr;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(fileURI(path).c_str(), &database,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(database);
        return nullptr;
    }
    sqlite3_busy_timeout(database, busyTimeoutMilliseconds);
    return database;
}

void bindText(const std::string& text, sqlite3_stmt* statement, int index) {
    (void)sqlite3_bind_text(statement, index, text.c_str(), -1, SQLITE_TRANSIENT);
}

std::optional<std::string> nonEmptyColumnString(sqlite3_stmt* statement, int index) {
    const auto* text = sqlite3_column_text(statement, index);
    if (!text)
        return std::nullopt;
    return trimmedNonEmpty(
        std::string_view(reinterpret_cast<const char*>(text),
                         static_cast<std::size_t>(sqlite3_column_bytes(statement, index))));
}

std::optional<std::string> threadSpawnStatus(const std::string& childThreadId) {
    return firstTextOf("SELECT status FROM thread_spawn_edges WHERE child_thread_id = ? LIMIT 1",
                       childThreadId);
}

std::optional<std::string> recordedRolloutPath(const std::string& threadId) {
    auto recorded = firstTextOf("SELECT rollout_path\nFROM threads\nWHERE id = ?\nLIMIT 1;", threadId);
    std::error_code error;
    if (!recorded || !std::filesystem::exists(*recorded, error))
        return std::nullopt;
    return recorded;
}

std::optional<std::string> transcriptPath(const std::string& threadId, const std::optional<std::string>& cwd,
                                          std::optional<TimePoint> processStart, TimePoint now) {
    if (auto recorded = recordedRolloutPath(threadId))
        return recorded;
    if (!cwd)
        return std::nullopt;
    for (std::string& path :
         CodexRolloutReaders::findRecentSessions(CodexRolloutReaders::sessionsRoot(), processStart, now))
        if (CodexRolloutReaders::sessionCwd(path) == *cwd)
            return std::move(path);
    return std::nullopt;
}

} // namespace vidav::CodexStateDatabase
