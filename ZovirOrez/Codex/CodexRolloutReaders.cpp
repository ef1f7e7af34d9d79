#include "ZovirOrez/Codex/CodexRolloutReaders.h"

#include "ZovirOrez/Codex/CodexHome.h"
#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Codex/CodexThreadClassifier.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptJSON.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace vidav::CodexRolloutReaders {
namespace {

using namespace transcript_json;

inline constexpr std::array<std::string_view, 3> terminalTurnTypes{"task_complete", "turn_aborted",
                                                                   "turn_failed"};

std::optional<JSONValue> firstRecord(const std::string& path) {
    return StoreReads::parsedObject(
        TranscriptReads::readFirstLine(path, TranscriptReads::rolloutFirstLineLimit));
}

/// The local calendar day `daysBack` days before `now`, as "YYYY/MM/DD"; absent when it cannot be formed.
std::optional<std::string> dayFolderName(TimePoint now, int daysBack) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm day{};
    if (!localtime_r(&seconds, &day))
        return std::nullopt;
    // Noon keeps a daylight-saving shift from moving the date.
    day.tm_mday -= daysBack;
    day.tm_hour = 12;
    day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    if (std::mktime(&day) == static_cast<std::time_t>(-1))
        return std::nullopt;
    char name[32];
    std::snprintf(name, sizeof name, "%04d/%02d/%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
    return std::string(name);
}

} // namespace

std::string sessionsRoot() {
    return CodexHome::path() + "/sessions";
}

std::optional<std::string> originator(const std::string& path) {
    const auto record = firstRecord(path);
    if (!record || recordTextMember(&*record, "type") != "session_meta")
        return std::nullopt;
    return ownedRecordText(recordTextMember(recordObjectMember(&*record, "payload"), "originator"));
}

std::optional<std::string> sessionCwd(const std::string& path) {
    const auto record = firstRecord(path);
    if (!record)
        return std::nullopt;
    return ownedRecordText(recordTextMember(recordObjectMember(&*record, "payload"), "cwd"));
}

std::optional<Meta> meta(const std::string& path) {
    const auto record = firstRecord(path);
    const JSONValue* payload = record ? recordObjectMember(&*record, "payload") : nullptr;
    if (!payload)
        return std::nullopt;
    return Meta{ownedRecordText(recordTextMember(payload, "cwd")),
                CodexThreadClassifier::classify(recordMember(payload, "source"),
                                                recordMember(payload, "thread_source"))};
}

std::vector<std::string> dayFolders(const std::string& base, TimePoint now) {
    std::vector<std::string> dirs;
    for (int daysBack = 0; daysBack < dayFoldersSearched; ++daysBack) {
        const auto name = dayFolderName(now, daysBack);
        std::error_code error;
        if (name && std::filesystem::is_directory(base + "/" + *name, error))
            dirs.push_back(base + "/" + *name);
    }
    return dirs;
}

std::vector<std::string> findRecentSessions(const std::string& base, std::optional<TimePoint> after,
                                            TimePoint now) {
    const std::vector<std::string> dirs = dayFolders(base, now);
    return dirs.empty() ? std::vector<std::string>{} : scanDayFolders(dirs, after);
}

std::vector<std::string> scanDayFolders(const std::vector<std::string>& dirs,
                                        std::optional<TimePoint> after) {
    std::vector<std::string> taken;
    for (const std::string& dir : dirs) {
        std::error_code error;
        std::filesystem::directory_iterator entries(dir, error);
        if (error)
            continue;
        std::vector<std::string> names;
        for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
            std::string name = entries->path().filename().string();
            if (name.ends_with(".jsonl"))
                names.push_back(std::move(name));
        }
        std::sort(names.begin(), names.end(), std::greater<>());
        names.resize(std::min(names.size(), rolloutsPerDayFolder));
        for (const std::string& name : names) {
            std::string path = dir + "/" + name;
            if (after) {
                // A file whose time cannot be read is not ruled out by it.
                const auto modified = StoreReads::modificationTime(path);
                if (modified && *modified < *after - afterTolerance)
                    continue;
            }
            taken.push_back(std::move(path));
        }
    }
    return taken;
}

std::optional<TimePoint> latestTerminalTurnTimestamp(std::string_view text) {
    std::optional<TimePoint> latest;
    TranscriptReads::forEachRecord(text, [&](const JSONValue& record) {
        if (recordTextMember(&record, "type") != "event_msg")
            return;
        const auto type = recordTextMember(recordObjectMember(&record, "payload"), "type");
        if (!type ||
            std::find(terminalTurnTypes.begin(), terminalTurnTypes.end(), *type) == terminalTurnTypes.end())
            return;
        const auto at = JSONLTailer::recordTimestamp(recordTextMember(&record, "timestamp"));
        if (at && (!latest || *at > *latest))
            latest = at;
    });
    return latest;
}

std::optional<TimePoint>
latestFinishedTurnTimestamp(const std::string& sessionId, const SessionSnapshot& card,
                            const std::function<std::optional<TimePoint>(std::int32_t)>& startTimeOf) {
    std::string threadId = sessionId;
    if (card.providerSessionId)
        if (auto provider = trimmedNonEmpty(*card.providerSessionId))
            threadId = std::move(*provider);
    std::optional<TimePoint> processStart = card.cliStartTime;
    if (!processStart && card.cliPid && *card.cliPid > 0 && ::kill(*card.cliPid, 0) == 0 && startTimeOf)
        processStart = startTimeOf(*card.cliPid);
    const auto path = CodexStateDatabase::transcriptPath(threadId, card.cwd, processStart);
    if (!path)
        return std::nullopt;
    const auto text = TranscriptReads::readTranscriptTail(*path, turnEndTail);
    return text ? latestTerminalTurnTimestamp(*text) : std::nullopt;
}

} // namespace vidav::CodexRolloutReaders
