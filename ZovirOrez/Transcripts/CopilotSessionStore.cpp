#include "ZovirOrez/Transcripts/CopilotSessionStore.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"
#include "ZovirOrez/Transcripts/TranscriptTailFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vidav::CopilotSessionStore {
namespace {

using namespace transcript_json;

/// An event record: a string "type" and an object "data"; the data, or null.
const JSONValue* copilotEventData(const JSONValue& record) {
    return recordTextMember(&record, "type") ? recordObjectMember(&record, "data") : nullptr;
}

/// The log's first bytes, decoded: a character cut by the limit is dropped, so the lines before it still
/// read.
std::optional<std::string> copilotLogHead(const std::string& path) {
    const auto file = TranscriptTailFile::open(path.c_str());
    if (!file)
        return std::nullopt;
    std::string bytes;
    const std::uint64_t length = std::min(headBytes, file->size());
    if (!file->readRange(0, static_cast<std::size_t>(length), bytes))
        return std::nullopt;
    return TranscriptReads::decodedWindow(std::move(bytes));
}

std::optional<std::string> copilotEventModel(const JSONValue* data) {
    if (auto model = recordNonEmptyText(data, "currentModel"))
        return model;
    if (auto model = recordNonEmptyText(data, "model"))
        return model;
    const JSONValue* metrics = recordObjectMember(data, "modelMetrics");
    if (!metrics || metrics->empty())
        return std::nullopt;
    std::string last;
    for (const auto& [key, value] : metrics->items())
        last = std::max(last, key);
    return last.empty() ? std::nullopt : std::optional<std::string>(last);
}

} // namespace

std::optional<std::string> readModelFromStore(const std::optional<std::string>& cwd,
                                              std::optional<TimePoint> processStart) {
    if (!cwd)
        return std::nullopt;
    const auto chosen =
        findRecentSession(VidavHome::current().path + "/.copilot/session-state", *cwd, processStart);
    return chosen ? readRecent(chosen->path).model : std::nullopt;
}

std::optional<StoreReads::StoreFile> findRecentSession(const std::string& base, const std::string& cwd,
                                                       std::optional<TimePoint> after) {
    std::vector<StoreReads::StoreFile> candidates;
    for (const std::string& name : StoreReads::entryNames(base).value_or(std::vector<std::string>())) {
        std::string path = base + "/" + name + "/events.jsonl";
        if (const auto modified = StoreReads::modificationTime(path))
            candidates.push_back({std::move(path), *modified});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& left, const auto& right) { return left.modified > right.modified; });
    if (candidates.size() > logsSearched)
        candidates.resize(logsSearched);
    for (StoreReads::StoreFile& candidate : candidates) {
        if (after && candidate.modified < *after - StoreReads::afterTolerance)
            continue;
        if (sessionMatchesCwd(candidate.path, cwd))
            return std::move(candidate);
    }
    return std::nullopt;
}

bool sessionMatchesCwd(const std::string& path, const std::string& cwd) {
    const auto head = copilotLogHead(path);
    if (!head)
        return false;
    bool matches = false;
    TranscriptReads::forEachRecord(*head, [&](const JSONValue& record) {
        const JSONValue* data = copilotEventData(record);
        if (matches || !data)
            return;
        const auto type = recordTextMember(&record, "type");
        const char* holder = type == "session.start" ? "context" : type == "hook.start" ? "input" : nullptr;
        if (holder && recordTextMember(recordObjectMember(data, holder), "cwd") == cwd)
            matches = true;
    });
    return matches;
}

TranscriptRows readRecent(const std::string& path) {
    return StoreReads::readTailRows(
        path, [](const JSONValue& record, TranscriptRows& read) -> std::optional<StoreReads::StoreLine> {
            const JSONValue* data = copilotEventData(record);
            if (!data)
                return std::nullopt;
            if (!read.model)
                read.model = copilotEventModel(data);
            const auto type = recordTextMember(&record, "type");
            if (type != "user.message" && type != "assistant.message")
                return std::nullopt;
            auto content = recordNonEmptyText(data, "content");
            if (!content)
                return std::nullopt;
            return StoreReads::StoreLine{type == "user.message", std::move(*content)};
        });
}

} // namespace vidav::CopilotSessionStore
