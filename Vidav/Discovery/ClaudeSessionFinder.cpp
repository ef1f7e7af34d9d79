#include "Vidav/Discovery/ClaudeSessionFinder.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <map>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <tuple>

namespace vidav::ClaudeSessionFinder {
namespace {

constexpr std::string_view claudeTranscriptSuffix = ".jsonl";
constexpr std::size_t entrypointMemoCapacity = 256;

/// What tells one state of a file from another without reading it.
using ClaudeFileStamp = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::uint64_t>;

std::optional<ClaudeFileStamp> claudeFileStamp(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return ClaudeFileStamp{info.st_mtim.tv_sec, info.st_mtim.tv_nsec, info.st_size, info.st_ino};
}

struct ClaudeEntrypointMemo {
    std::mutex lock;
    std::map<std::string, std::pair<ClaudeFileStamp, std::string>> entries;
};

ClaudeEntrypointMemo& claudeEntrypointMemo() {
    static ClaudeEntrypointMemo memo;
    return memo;
}

} // namespace

std::optional<std::string> memoisedEntrypoint(const std::string& path) {
    const auto stamp = claudeFileStamp(path);
    if (!stamp)
        return TranscriptReads::readEntrypointFromTranscript(path);
    ClaudeEntrypointMemo& memo = claudeEntrypointMemo();
    {
        std::lock_guard guard(memo.lock);
        if (const auto hit = memo.entries.find(path);
            hit != memo.entries.end() && hit->second.first == *stamp)
            return hit->second.second;
    }
    auto read = TranscriptReads::readEntrypointFromTranscript(path);
    if (read) {
        std::lock_guard guard(memo.lock);
        // Forgetting everything at once keeps the memo small without tracking use.
        if (memo.entries.size() >= entrypointMemoCapacity)
            memo.entries.clear();
        memo.entries[path] = {*stamp, *read};
    }
    return read;
}

std::vector<DiscoveredSession>
findActiveClaudeSessions(const std::optional<ProcessLookup::Pids>& candidatePids, FinderInputs inputs) {
    const ProcessLookup::Pids pids = ProcessLookup::findClaudePids(candidatePids);
    if (pids.empty())
        return {};
    const std::string root =
        inputs.projectsRoot.empty() ? ClaudeConfigPaths::configDir() + "/projects" : inputs.projectsRoot;

    std::map<std::int32_t, std::string> cwdByPid;
    std::map<std::int32_t, std::string> folderByPid;
    for (const std::int32_t pid : pids) {
        auto cwd = ProcessLookup::getCwd(pid);
        if (!cwd || cwd->empty() || EventDoorRules::isAgentWorktreeFolder(*cwd))
            continue;
        folderByPid[pid] = ClaudeProjectDir::encoded(*cwd);
        cwdByPid[pid] = std::move(*cwd);
    }
    const std::set<std::int32_t> unambiguous = ProcessLookup::unambiguousDiscoveryPids(folderByPid);

    std::vector<DiscoveredSession> found;
    std::set<std::string> seen;
    for (const std::int32_t pid : pids) {
        if (!cwdByPid.contains(pid) || !unambiguous.contains(pid))
            continue;
        const std::optional<TimePoint> start = inputs.startOf(pid);
        const std::string folder = root + "/" + folderByPid[pid];
        const auto newest = StoreReads::findMostRecentJSONLFile(folder, start);
        if (!newest)
            continue;
        if (!SessionFinderRules::isLive(newest->modified, start, inputs))
            continue;
        const std::string name = newest->path.substr(folder.size() + 1);
        std::string sessionId = name.substr(0, name.size() - claudeTranscriptSuffix.size());
        if (!seen.insert(sessionId).second)
            continue;
        TranscriptRows read = ClaudeTranscriptRows::readRecent(newest->path);
        DiscoveredSession find;
        find.sessionId = std::move(sessionId);
        find.cwd = cwdByPid[pid];
        find.model = std::move(read.model);
        find.pid = pid;
        find.modifiedAt = newest->modified;
        find.recentMessages = std::move(read.rows);
        find.source = "claude";
        find.transcriptPath = newest->path;
        find.entrypoint = memoisedEntrypoint(newest->path);
        found.push_back(std::move(find));
    }
    return found;
}

} // namespace vidav::ClaudeSessionFinder
