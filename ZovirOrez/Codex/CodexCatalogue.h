// Codex's thread catalogue: the threads table of its state database (state_5.sqlite), the spawn edges between
// threads, and the turns table of its history database (thread_history_1.sqlite). Read only, never written;
// Codex may be writing at the same time. Codex changes the threads table between versions, so the columns are
// probed when the database is opened and a column that is missing reads as NULL. Nothing is reported: what
// cannot be read is absent or empty.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vidav {

class CodexCatalogue {
public:
    /// One row of the threads table. A text column that is NULL, empty or blank is absent; any other text is
    /// kept exactly as stored.
    struct Thread {
        std::string id;
        std::optional<std::string> rolloutPath;
        std::optional<std::string> cwd;
        std::optional<std::string> name;
        /// Codex's session source, a word or JSON.
        std::optional<std::string> source;
        std::optional<std::string> threadSource;
        std::optional<std::string> originator;
        /// Any value but NULL and 0 counts.
        bool archived = false;

        bool operator==(const Thread&) const = default;
    };

    /// Most threads `userAncestor` looks at.
    static constexpr int ancestorSteps = 8;

    /// The catalogue of the state database at `path`, opened read-only as the Codex readers open it; absent
    /// when the file cannot be opened or has no threads table with an "id" column.
    static std::unique_ptr<CodexCatalogue> open(const std::string& path);

    ~CodexCatalogue();
    CodexCatalogue(const CodexCatalogue&) = delete;
    CodexCatalogue& operator=(const CodexCatalogue&) = delete;

    /// The thread with that id, archived or not.
    std::optional<Thread> thread(const std::string& id) const;
    /// The threads not archived that were updated at or after `since`, newest first, at most `limit`; nothing
    /// when the table records no update time ("updated_at_ms", else "updated_at" in seconds).
    std::vector<Thread> threadsUpdated(TimePoint since, std::size_t limit) const;
    /// The thread that spawned `childId`, from thread_spawn_edges.
    std::optional<std::string> spawnParent(const std::string& childId) const;
    /// The user thread `id` belongs to (itself when it is one): up the spawn edges, else up a helper's own
    /// parent, at most `ancestorSteps` threads; absent for an internal or unrecognised thread, a cycle or a
    /// chain too long.
    std::optional<Thread> userAncestor(const std::string& id) const;

    /// Whether the thread's latest turn (by "started_at", then "rollout_ordinal") in the history database at
    /// `historyPath` has the status "inProgress"; false when that cannot be read.
    static bool latestTurnIsInProgress(const std::string& threadId, const std::string& historyPath);

    /// The column names of the threads table as found at opening.
    const std::set<std::string>& columns() const { return columns_; }

private:
    CodexCatalogue(sqlite3* database, std::set<std::string> columns);

    std::string selectList() const;
    std::vector<Thread> rows(const std::string& sql, const std::vector<std::string>& texts,
                             std::optional<std::int64_t> integer) const;
    static std::set<std::string> tableColumns(const std::string& table, sqlite3* database);
    /// Column `index` by the catalogue's text rule: absent for NULL or blank, else as stored.
    static std::optional<std::string> string(sqlite3_stmt* statement, int index);

    sqlite3* db_;
    std::set<std::string> columns_;
};

} // namespace vidav
