#include "ZovirOrez/Codex/CodexCatalogue.h"

#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Codex/CodexThreadClassifier.h"
#include "ZovirOrez/Support/Text.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <string_view>
#include <utility>

namespace vidav {
namespace {

/// The columns every thread query returns, in this order; a column the table lacks is selected as NULL.
constexpr std::array<std::string_view, 8> catalogueThreadColumns{
    "id", "rollout_path", "cwd", "name", "source", "thread_source", "originator", "archived"};

} // namespace

CodexCatalogue::CodexCatalogue(sqlite3* database, std::set<std::string> columns)
    : db_(database), columns_(std::move(columns)) {}

CodexCatalogue::~CodexCatalogue() {
    sqlite3_close_v2(db_);
}

std::unique_ptr<CodexCatalogue> CodexCatalogue::open(const std::string& path) {
    sqlite3* database = CodexStateDatabase::openReadOnly(path);
    if (!database)
        return nullptr;
    std::set<std::string> columns = tableColumns("threads", database);
    if (!columns.contains("id")) {
        sqlite3_close_v2(database);
        return nullptr;
    }
    return std::unique_ptr<CodexCatalogue>(new CodexCatalogue(database, std::move(columns)));
}

std::set<std::string> CodexCatalogue::tableColumns(const std::string& table, sqlite3* database) {
    std::set<std::string> names;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    if (sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK)
        while (sqlite3_step(statement) == SQLITE_ROW)
            if (auto name = string(statement, 1))
                names.insert(std::move(*name));
    sqlite3_finalize(statement);
    return names;
}

std::optional<std::string> CodexCatalogue::string(sqlite3_stmt* statement, int index) {
    if (sqlite3_column_type(statement, index) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = sqlite3_column_text(statement, index);
    if (!text)
        return std::nullopt;
    std::string value(reinterpret_cast<const char*>(text),
                      static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
    if (trimmed(value).empty())
        return std::nullopt;
    return value;
}

std::string CodexCatalogue::selectList() const {
    std::string list;
    for (const std::string_view column : catalogueThreadColumns) {
        if (!list.empty())
            list += ", ";
        list += columns_.contains(std::string(column)) ? column : std::string_view("NULL");
    }
    return list;
}

std::vector<CodexCatalogue::Thread> CodexCatalogue::rows(const std::string& sql,
                                                         const std::vector<std::string>& texts,
                                                         std::optional<std::int64_t> integer) const {
    std::vector<Thread> threads;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return threads;
    }
    int parameter = 1;
    for (const std::string& text : texts)
        CodexStateDatabase::bindText(text, statement, parameter++);
    if (integer)
        sqlite3_bind_int64(statement, parameter, *integer);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto id = string(statement, 0);
        if (!id)
            continue;
        Thread thread;
        thread.id = std::move(*id);
        thread.rolloutPath = string(statement, 1);
        thread.cwd = string(statement, 2);
        thread.name = string(statement, 3);
        thread.source = string(statement, 4);
        thread.threadSource = string(statement, 5);
        thread.originator = string(statement, 6);
        thread.archived =
            sqlite3_column_type(statement, 7) != SQLITE_NULL && sqlite3_column_int64(statement, 7) != 0;
        threads.push_back(std::move(thread));
    }
    sqlite3_finalize(statement);
    return threads;
}

std::optional<CodexCatalogue::Thread> CodexCatalogue::thread(const std::string& id) const {
    auto found = rows(std::string("SELECT ") + selectList() + " FROM threads WHERE id = ? LIMIT 1", {id},
                      std::nullopt);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::vector<CodexCatalogue::Thread> CodexCatalogue::threadsUpdated(TimePoint since, std::size_t limit) const {
    const auto sinceEpoch = since.time_since_epoch();
    std::string orderColumn;
    std::int64_t bound = 0;
    if (columns_.contains("updated_at_ms")) {
        orderColumn = "updated_at_ms";
        bound = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    } else if (columns_.contains("updated_at")) {
        orderColumn = "updated_at";
        bound = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    } else {
        return {};
    }
    std::string sql = std::string("SELECT ") + selectList() + " FROM threads WHERE " + orderColumn + " >= ?";
    if (columns_.contains("archived"))
        sql += " AND archived = 0";
    sql.append(" ORDER BY ").append(orderColumn).append(" DESC LIMIT ").append(std::to_string(limit));
    return rows(sql, {}, bound);
}

std::optional<std::string> CodexCatalogue::spawnParent(const std::string& childId) const {
    sqlite3_stmt* statement = nullptr;
    std::optional<std::string> parent;
    if (sqlite3_prepare_v2(
            db_, "SELECT parent_thread_id FROM thread_spawn_edges WHERE child_thread_id = ? LIMIT 1", -1,
            &statement, nullptr) == SQLITE_OK) {
        CodexStateDatabase::bindText(childId, statement, 1);
        if (sqlite3_step(statement) == SQLITE_ROW)
            parent = string(statement, 0);
    }
    sqlite3_finalize(statement);
    return parent;
}

std::optional<CodexCatalogue::Thread> CodexCatalogue::userAncestor(const std::string& id) const {
    std::set<std::string> visited;
    std::string current = id;
    for (int budget = ancestorSteps; budget > 0; --budget) {
        if (!visited.insert(current).second)
            return std::nullopt;
        auto found = thread(current);
        if (!found)
            return std::nullopt;
        const CodexThreadKind kind = CodexThreadClassifier::classify(found->source, found->threadSource);
        if (kind.isInternal())
            return std::nullopt;
        if (auto parent = spawnParent(current); parent && *parent != current) {
            current = std::move(*parent);
            continue;
        }
        if (const CodexSubagentMetadata* helper = kind.helper()) {
            if (helper->parentThreadId == current)
                return std::nullopt;
            current = helper->parentThreadId;
            continue;
        }
        if (kind.isUser())
            return found;
        return std::nullopt;
    }
    return std::nullopt;
}

bool CodexCatalogue::latestTurnIsInProgress(const std::string& threadId, const std::string& historyPath) {
    sqlite3* database = CodexStateDatabase::openReadOnly(historyPath);
    if (!database)
        return false;
    sqlite3_stmt* statement = nullptr;
    bool inProgress = false;
    if (sqlite3_prepare_v2(database,
                           "SELECT status FROM thread_turns WHERE thread_id = ? "
                           "ORDER BY started_at DESC, rollout_ordinal DESC LIMIT 1",
                           -1, &statement, nullptr) == SQLITE_OK) {
        CodexStateDatabase::bindText(threadId, statement, 1);
        if (sqlite3_step(statement) == SQLITE_ROW)
            inProgress = string(statement, 0) == "inProgress";
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(database);
    return inProgress;
}

} // namespace vidav
