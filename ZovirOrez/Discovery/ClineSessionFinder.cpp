#include "ZovirOrez/Discovery/ClineSessionFinder.h"

#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"

#include <algorithm>

namespace vidav::ClineSessionFinder {
namespace {

using namespace transcript_json;

/// The whole regular file parsed as a JSON array whose elements are all objects.
std::optional<JSONValue> clineObjectArray(const std::string& path) {
    const auto text = readSmallRegularFile(path, StoreReads::wholeFileLimit);
    if (!text)
        return std::nullopt;
    auto parsed = parseJSON(*text);
    if (!parsed || !parsed->is_array() ||
        !std::all_of(parsed->begin(), parsed->end(), [](const JSONValue& each) { return each.is_object(); }))
        return std::nullopt;
    return std::move(*parsed);
}

/// A task's "ts" in milliseconds; a missing or non-numeric one sorts as 0.
double clineSortStamp(const JSONValue& task) {
    const JSONValue* stamp = recordMember(&task, "ts");
    return stamp && stamp->is_number() ? stamp->get<double>() : 0;
}

/// An id taken from the history names a folder under "tasks/": only one plain path component will do.
bool isClineTaskFolderName(std::string_view id) {
    return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
           id.find('\0') == std::string_view::npos;
}

} // namespace

std::vector<DiscoveredSession> findActiveClineSessions(const std::string& root, TimePoint now) {
    const auto history = clineObjectArray(root + "/state/taskHistory.json");
    if (!history || history->empty())
        return {};
    // The first of the highest "ts", as a stable sort by "ts" descending would put first.
    const JSONValue* task = &*history->begin();
    for (const JSONValue& each : *history)
        if (clineSortStamp(each) > clineSortStamp(*task))
            task = &each;
    const auto id = recordTextMember(task, "id");
    if (!id || !isClineTaskFolderName(*id))
        return {};
    const std::string path = root + "/tasks/" + std::string(*id) + "/api_conversation_history.json";
    std::optional<TimePoint> changedAt = StoreReads::modificationTime(path);
    if (!changedAt) {
        const JSONValue* stamp = recordMember(task, "ts");
        if (!stamp || !stamp->is_number())
            return {};
        changedAt = TimePoint(std::chrono::duration_cast<Duration>(
            std::chrono::duration<double, std::milli>(stamp->get<double>())));
    }
    if (now - *changedAt >= freshness)
        return {};
    TranscriptRows read =
        readRecentFromClineHistory(path, ownedRecordText(recordTextMember(task, "modelId")));
    DiscoveredSession find;
    find.sessionId = std::string(*id);
    find.cwd = ownedRecordText(recordTextMember(task, "cwdOnTaskInitialization")).value_or("");
    find.model = std::move(read.model);
    find.modifiedAt = *changedAt;
    find.recentMessages = std::move(read.rows);
    find.source = "cline";
    return {std::move(find)};
}

TranscriptRows readRecentFromClineHistory(const std::string& path,
                                          std::optional<std::string> modelFromHistory) {
    TranscriptRows read{std::move(modelFromHistory), {}};
    const auto conversation = clineObjectArray(path);
    if (!conversation)
        return read;
    TranscriptRowCandidates lines;
    std::size_t position = 0;
    for (const JSONValue& message : *conversation) {
        const auto role = recordTextMember(&message, "role");
        if (!role)
            continue;
        auto text = StoreReads::extractTextContent(recordMember(&message, "content"));
        if (!text)
            continue;
        if (*role == "user")
            lines.user.emplace_back(position, std::move(*text));
        else if (*role == "assistant")
            lines.assistant.emplace_back(position, std::move(*text));
        ++position;
    }
    read.rows = lines.rows();
    return read;
}

} // namespace vidav::ClineSessionFinder
