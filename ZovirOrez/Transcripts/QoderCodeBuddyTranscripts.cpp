#include "ZovirOrez/Transcripts/QoderCodeBuddyTranscripts.h"

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <cmath>
#include <functional>

namespace vidav::QoderCodeBuddyTranscripts {
namespace {

using namespace transcript_json;

/// The latest of the times `qualifying` gives the records of `text`.
std::optional<TimePoint>
latestTurnEnd(std::string_view text,
              const std::function<std::optional<TimePoint>(const JSONValue&)>& qualifying) {
    std::optional<TimePoint> latest;
    TranscriptReads::forEachRecord(text, [&](const JSONValue& record) {
        const auto time = qualifying(record);
        if (time && (!latest || *time > *latest))
            latest = time;
    });
    return latest;
}

std::optional<TimePoint> qoderTurnEnd(const JSONValue& record) {
    const auto stamp = recordTextMember(&record, "timestamp");
    const auto time = stamp ? parseISO8601(*stamp) : std::nullopt;
    if (!time)
        return std::nullopt;
    const auto type = recordTextMember(&record, "type");
    if (type == "progress") {
        const JSONValue* data = recordObjectMember(&record, "data");
        if (!data)
            return std::nullopt;
        auto hook = recordTextMember(data, "hookEvent");
        if (!hook)
            hook = recordTextMember(data, "hookName");
        return hook == "Stop" || hook == "SessionEnd" ? time : std::nullopt;
    }
    if (type == "assistant") {
        const JSONValue* message = recordObjectMember(&record, "message");
        if (recordTextMember(message, "role") == "assistant" &&
            StoreReads::extractTextContent(recordMember(message, "content")))
            return time;
    }
    return std::nullopt;
}

std::optional<TimePoint> codeBuddyTurnEnd(const JSONValue& record) {
    if (recordTextMember(&record, "type") != "message" || recordTextMember(&record, "role") != "assistant" ||
        recordTextMember(&record, "status") != "completed" ||
        !StoreReads::extractTextContent(recordMember(&record, "content")))
        return std::nullopt;
    const JSONValue* stamp = recordMember(&record, "timestamp");
    if (!stamp || !stamp->is_number())
        return std::nullopt;
    const double milliseconds = stamp->get<double>();
    // A number no time point can hold is no time.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 1e15)
        return std::nullopt;
    return TimePoint(
        std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(milliseconds)));
}

} // namespace

std::optional<TimePoint> qoderLatestTerminalTurnTimestamp(std::string_view text) {
    return latestTurnEnd(text, qoderTurnEnd);
}

std::optional<TimePoint> codeBuddyLatestTerminalTurnTimestamp(std::string_view text) {
    return latestTurnEnd(text, codeBuddyTurnEnd);
}

TranscriptRows readRecentFromCodeBuddy(const std::string& path) {
    return StoreReads::readTailRows(
        path, [](const JSONValue& record, TranscriptRows& read) -> std::optional<StoreReads::StoreLine> {
            const auto role = recordTextMember(&record, "role");
            if (recordTextMember(&record, "type") != "message" || !role)
                return std::nullopt;
            auto content = StoreReads::extractTextContent(recordMember(&record, "content"));
            if (!content)
                return std::nullopt;
            if (!read.model)
                read.model = recordNonEmptyText(recordObjectMember(&record, "providerData"), "model");
            if (*role != "user" && *role != "assistant")
                return std::nullopt;
            return StoreReads::StoreLine{*role == "user", std::move(*content)};
        });
}

} // namespace vidav::QoderCodeBuddyTranscripts
