#include "ZovirOrez/Codex/CodexSubagentLookup.h"

#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Support/Text.h"

#include <sqlite3.h>

namespace vidav::CodexSubagentLookup {
namespace {

constexpr const char* spawnEdgeQuery = "SELECT e.parent_thread_id, t.agent_role, t.agent_nickname, t.source\n"
                                       "FROM thread_spawn_edges e\n"
                                       "LEFT JOIN threads t ON t.id = e.child_thread_id\n"
                                       "WHERE e.child_thread_id = ?\n"
                                       "LIMIT 1";

/// Deeper than any source Codex writes; a deeper value is searched no further.
constexpr int searchDepthLimit = 64;

std::optional<std::string> searchBelow(const JSONValue& value, std::string_view key, int depth) {
    if (depth > searchDepthLimit)
        return std::nullopt;
    if (value.is_object()) {
        if (const JSONValue* found = jsonMember(value, key);
            found && found->is_string() && !trimmed(found->get_ref<const std::string&>()).empty())
            return found->get<std::string>();
        for (const auto& [name, member] : value.items())
            if (auto deeper = searchBelow(member, key, depth + 1))
                return deeper;
        return std::nullopt;
    }
    if (value.is_array())
        for (const JSONValue& element : value)
            if (auto deeper = searchBelow(element, key, depth + 1))
                return deeper;
    return std::nullopt;
}

} // namespace

std::optional<std::string> firstStringRecursively(const JSONValue& value, std::string_view key) {
    return searchBelow(value, key, 0);
}

std::optional<CodexSubagentMetadata> fromStateDatabase(const std::string& threadId,
                                                       const std::optional<std::string>& statePath) {
    sqlite3* database = CodexStateDatabase::openReadOnly(statePath.value_or(CodexStateDatabase::statePath()));
    if (!database)
        return std::nullopt;
    sqlite3_stmt* statement = nullptr;
    std::optional<CodexSubagentMetadata> found;
    std::optional<std::string> source;
    if (sqlite3_prepare_v2(database, spawnEdgeQuery, -1, &statement, nullptr) == SQLITE_OK) {
        CodexStateDatabase::bindText(threadId, statement, 1);
        if (sqlite3_step(statement) == SQLITE_ROW)
            if (auto parent = CodexStateDatabase::nonEmptyColumnString(statement, 0)) {
                found = CodexSubagentMetadata{std::move(*parent),
                                              CodexStateDatabase::nonEmptyColumnString(statement, 1),
                                              CodexStateDatabase::nonEmptyColumnString(statement, 2)};
                source = CodexStateDatabase::nonEmptyColumnString(statement, 3);
            }
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(database);
    if (found && source && (!found->agentType || !found->agentNickname))
        if (const auto parsed = parseJSON(*source)) {
            if (!found->agentType)
                found->agentType = firstStringRecursively(*parsed, "agent_role");
            if (!found->agentNickname)
                found->agentNickname = firstStringRecursively(*parsed, "agent_nickname");
        }
    return found;
}

std::optional<CodexSubagentMetadata> metadata(const std::string& threadId,
                                              const std::optional<std::string>& transcriptPath,
                                              const std::optional<std::string>& statePath) {
    if (transcriptPath)
        if (const auto meta = CodexRolloutReaders::meta(*transcriptPath); meta && meta->kind.helper())
            return *meta->kind.helper();
    return fromStateDatabase(threadId, statePath);
}

} // namespace vidav::CodexSubagentLookup
