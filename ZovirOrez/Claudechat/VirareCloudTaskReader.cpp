#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"

#include "ZovirOrez/Claudechat/ChatStoreTime.h"
#include "ZovirOrez/Claudechat/V8Reading.h"
#include "ZovirOrez/Claudechat/VirareAuditState.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace vidav::VirareCloudTaskReader {

namespace {

using namespace V8Reading;

constexpr std::string_view queryName = "virare-remote-sessions";
constexpr std::size_t maxIdCharacters = 64;
constexpr std::size_t maxModelCharacters = 64;
// Numbers above this count milliseconds, the others seconds.
constexpr double millisecondsFrom = 1e11;

std::optional<std::string> trimmedModel(std::string_view text) {
    const auto model = trimmedNonEmpty(text);
    if (!model)
        return std::nullopt;
    return prefixCharacters(*model, maxModelCharacters);
}

bool isTaskListKey(const V8Value* key) {
    const V8Value::Elements* elements = elementsOf(key);
    if (!elements || elements->empty())
        return false;
    const std::string* name = stringOf(&elements->front());
    return name && *name == queryName && (elements->size() < 3 || isTrue(&(*elements)[2]));
}

const V8Value::Elements* entriesOf(const V8Value* state) {
    const V8Value* data = isObject(state) ? state->member("data") : nullptr;
    if (!data)
        return nullptr;
    if (isObject(data))
        return elementsOf(data->member("sessions"));
    return data->elements();
}

} // namespace

std::optional<std::string> normalisedId(std::string_view raw) {
    if (raw.starts_with("cse_"))
        raw.remove_prefix(4);
    else if (raw.starts_with("session_"))
        raw.remove_prefix(8);
    else
        return std::nullopt;
    if (raw.starts_with("staging_"))
        raw.remove_prefix(8);
    const auto isLetterOrDigit = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    };
    if (raw.empty() || raw.size() > maxIdCharacters || !std::all_of(raw.begin(), raw.end(), isLetterOrDigit))
        return std::nullopt;
    return "cse_" + std::string(raw);
}

std::optional<TimePoint> date(const V8Value& value) {
    if (const std::string* text = value.stringValue())
        return ChatStoreTime::parseTimestamp(*text);
    const auto number = value.numberValue();
    if (!number || !std::isfinite(*number) || *number <= 0)
        return std::nullopt;
    return ChatStoreTime::fromSeconds(*number > millisecondsFrom ? *number / 1000 : *number);
}

std::optional<VirareCloudTask> task(const V8Value& entry, std::optional<TimePoint> fetchedAt) {
    const std::string* rawId = stringOf(entry.member("sessionId"));
    auto id = rawId ? normalisedId(*rawId) : std::nullopt;
    if (!isObject(&entry) || !id)
        return std::nullopt;
    VirareCloudTask task;
    task.sessionId = std::move(*id);
    if (const std::string* status = stringOf(entry.member("liveStatus"))) {
        task.liveStatus = enumFromRaw<VirareCloudTask::LiveStatus>(*status);
    } else if (const V8Value* running = entry.member("isRunning"); running && running->boolValue()) {
        task.liveStatus =
            *running->boolValue() ? VirareCloudTask::LiveStatus::running : VirareCloudTask::LiveStatus::idle;
    }
    if (const std::string* title = stringOf(entry.member("title")))
        task.title = VirareAuditState::sanitizedQuestionHeader(*title);
    if (const std::string* model = stringOf(entry.member("model")))
        task.model = trimmedModel(*model);
    task.isArchived = isTrue(entry.member("isArchived"));
    if (const V8Value* created = entry.member("createdAt"))
        task.createdAt = date(*created);
    if (const V8Value* activity = entry.member("lastActivityAt"))
        task.lastActivityAt = date(*activity);
    if (const std::string* chat = stringOf(entry.member("attachedChatUuid")); chat && !chat->empty())
        task.attachedChatId = lowercased(*chat);
    task.fetchedAt = fetchedAt;
    return task;
}

VirareCloudTaskList list(const V8Value& client) {
    VirareCloudTaskList result;
    const V8Value* clientState = client.member("clientState");
    const V8Value::Elements* queries = clientState ? elementsOf(clientState->member("queries")) : nullptr;
    if (!queries)
        return result;
    std::map<std::string, VirareCloudTask> tasks; // ordered by id: the ids are ASCII, so this is byte order
    for (const V8Value& query : *queries) {
        if (!isTaskListKey(query.member("queryKey")))
            continue;
        result.isSaved = true;
        const V8Value* state = query.member("state");
        const V8Value::Elements* entries = entriesOf(state);
        if (!entries) {
            ++result.unrecognisedLists;
            continue;
        }
        const V8Value* fetched = state->member("dataUpdatedAt");
        const auto fetchedAt = fetched ? date(*fetched) : std::nullopt;
        for (const V8Value& entry : *entries) {
            auto read = task(entry, fetchedAt);
            if (!read) {
                ++result.rejectedRows;
                continue;
            }
            const auto found = tasks.find(read->sessionId);
            if (found == tasks.end())
                tasks.emplace(read->sessionId, std::move(*read));
            else if (found->second.fetchedAt.value_or(distantPast) < read->fetchedAt.value_or(distantPast))
                found->second = std::move(*read);
        }
    }
    for (auto& [id, task] : tasks)
        result.tasks.push_back(std::move(task));
    return result;
}

VirareCloudReading reading(const ReactQueryCacheReading& cache) {
    switch (cache.kind) {
    case ReactQueryCacheReading::Kind::unreadable:
        return VirareCloudReading::silent();
    case ReactQueryCacheReading::Kind::absent:
        return {VirareCloudTaskList{}};
    case ReactQueryCacheReading::Kind::decoded:
        return {list(cache.cache)};
    }
    return VirareCloudReading::silent();
}

std::string summaryLine(const VirareCloudReading& reading) {
    if (!reading.list)
        return "cloud tasks read: list=unreadable";
    const VirareCloudTaskList& list = *reading.list;
    if (!list.isSaved)
        return "cloud tasks read: list=not-saved";
    using Status = VirareCloudTask::LiveStatus;
    const auto count = [&](auto predicate) {
        return std::to_string(std::count_if(list.tasks.begin(), list.tasks.end(), predicate));
    };
    const auto withStatus = [&](std::optional<Status> status) {
        return count([status](const VirareCloudTask& task) { return task.liveStatus == status; });
    };
    const bool unrecognised = list.unrecognisedLists >= 1 && list.tasks.empty() && list.rejectedRows == 0;
    return std::string("cloud tasks read: list=") + (unrecognised ? "unrecognised" : "saved") +
           " tasks=" + std::to_string(list.tasks.size()) + " running=" + withStatus(Status::running) +
           " awaiting=" + withStatus(Status::awaiting) + " idle=" + withStatus(Status::idle) +
           " unknown=" + withStatus(std::nullopt) +
           " inArchive=" + count([](const VirareCloudTask& task) { return task.isArchived; }) +
           " rejected=" + std::to_string(list.rejectedRows) +
           " unrecognisedLists=" + std::to_string(list.unrecognisedLists);
}

} // namespace vidav::VirareCloudTaskReader
