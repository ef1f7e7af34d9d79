#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"

#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav::OpenCodeFactorySessions {
namespace {

using namespace transcript_json;

/// A prepared statement, finalized when it goes.
class OpenCodeStatement {
public:
    OpenCodeStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement_);
            statement_ = nullptr;
        }
    }
    ~OpenCodeStatement() { sqlite3_finalize(statement_); }
    OpenCodeStatement(const OpenCodeStatement&) = delete;
    OpenCodeStatement& operator=(const OpenCodeStatement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    bool nextRow() const { return statement_ && sqlite3_step(statement_) == SQLITE_ROW; }

    /// Column `index` as stored; absent for NULL.
    std::optional<std::string> text(int index) const {
        if (sqlite3_column_type(statement_, index) == SQLITE_NULL)
            return std::nullopt;
        const auto* bytes = sqlite3_column_text(statement_, index);
        if (!bytes)
            return std::nullopt;
        return std::string(reinterpret_cast<const char*>(bytes),
                           static_cast<std::size_t>(sqlite3_column_bytes(statement_, index)));
    }

private:
    sqlite3_stmt* statement_ = nullptr;
};

std::optional<std::string> openCodeMessageModel(const JSONValue& data) {
    if (auto model = recordTextMember(&data, "modelID"))
        return std::string(*model);
    return ownedRecordText(recordTextMember(recordObjectMember(&data, "model"), "modelID"));
}

/// Closes the connection on every way out.
struct OpenCodeConnection {
    sqlite3* db;
    ~OpenCodeConnection() { sqlite3_close_v2(db); }
};

} // namespace

std::string openCodeDatabasePath() {
    return VidavHome::current().path + "/.local/share/opencode/opencode.db";
}

TranscriptRows readRecentFromOpenCodeSession(sqlite3* db, const std::string& sessionId) {
    TranscriptRows read;
    {
        const OpenCodeStatement messages(db, openCodeModelQuery);
        if (messages.get())
            CodexStateDatabase::bindText(sessionId, messages.get(), 1);
        while (messages.nextRow()) {
            if (read.model)
                continue;
            if (const auto data = StoreReads::parsedObject(messages.text(0)))
                read.model = openCodeMessageModel(*data);
        }
    }
    struct Placed {
        std::int64_t created;
        ChatMessage row;
    };
    std::vector<Placed> placed;
    std::set<std::string> seen;
    const OpenCodeStatement parts(db, openCodePartsQuery);
    if (parts.get())
        CodexStateDatabase::bindText(sessionId, parts.get(), 1);
    while (parts.nextRow()) {
        auto messageId = parts.text(0);
        if (!messageId || seen.contains(*messageId))
            continue;
        const auto role = parts.text(1);
        const auto data = StoreReads::parsedObject(parts.text(3));
        if (!role || !data || recordTextMember(&*data, "type") != "text")
            continue;
        auto text = recordNonEmptyText(&*data, "text");
        if (!text || (*role != "user" && *role != "assistant"))
            continue;
        seen.insert(std::move(*messageId));
        placed.push_back(
            {sqlite3_column_int64(parts.get(), 2), ChatMessage(*role == "user", std::move(*text))});
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& left, const Placed& right) { return left.created < right.created; });
    const std::size_t skip =
        placed.size() > TranscriptRows::limit ? placed.size() - TranscriptRows::limit : 0;
    for (std::size_t index = skip; index < placed.size(); ++index)
        read.rows.push_back(std::move(placed[index].row));
    return read;
}

std::optional<OpenCodeSessionRow> newestOpenCodeSession(sqlite3* db, const std::string& cwd,
                                                        std::optional<TimePoint> processStart) {
    std::optional<std::int64_t> threshold;
    if (processStart)
        threshold =
            std::chrono::duration_cast<std::chrono::milliseconds>(processStart->time_since_epoch()).count() -
            10'000;
    const OpenCodeStatement sessions(db, openCodeSessionQuery);
    if (!sessions.get())
        return std::nullopt;
    CodexStateDatabase::bindText(cwd, sessions.get(), 1);
    CodexStateDatabase::bindText(cwd, sessions.get(), 2);
    while (sessions.nextRow()) {
        auto id = sessions.text(0);
        const std::int64_t updated = sqlite3_column_int64(sessions.get(), 1);
        if (id && (!threshold || updated >= *threshold))
            return OpenCodeSessionRow{std::move(*id), updated};
    }
    return std::nullopt;
}

std::optional<std::string> readModelFromOpenCodeStore(const std::optional<std::string>& cwd,
                                                      std::optional<TimePoint> processStart) {
    if (!cwd)
        return std::nullopt;
    const OpenCodeConnection connection{CodexStateDatabase::openReadOnly(openCodeDatabasePath())};
    if (!connection.db)
        return std::nullopt;
    const auto chosen = newestOpenCodeSession(connection.db, *cwd, processStart);
    return chosen ? readRecentFromOpenCodeSession(connection.db, chosen->id).model : std::nullopt;
}

std::string factorySettingsPath(const std::string& transcriptPath) {
    constexpr std::string_view suffix = ".jsonl";
    if (!std::string_view(transcriptPath).ends_with(suffix))
        return transcriptPath + ".settings.json";
    return transcriptPath.substr(0, transcriptPath.size() - suffix.size()) + ".settings.json";
}

std::optional<std::string> readFactorySessionModel(const std::string& transcriptPath) {
    const auto settings = StoreReads::readWholeObject(factorySettingsPath(transcriptPath));
    auto model = recordNonEmptyText(settings ? &*settings : nullptr, "model");
    if (!model)
        return model;
    constexpr std::string_view customPrefix = "custom:";
    std::string_view id = *model;
    if (!id.starts_with(customPrefix))
        return model;
    id.remove_prefix(customPrefix.size());
    const std::size_t dash = id.rfind('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == id.size() ||
        id.find_first_not_of("0123456789", dash + 1) != std::string_view::npos)
        return model;
    return std::string(id.substr(0, dash));
}

TranscriptRows readRecentFromFactoryTranscript(const std::string& path) {
    TranscriptRows read = ClaudeTranscriptRows::readRecent(path);
    read.model = readFactorySessionModel(path);
    return read;
}

} // namespace vidav::OpenCodeFactorySessions
