#include "Vidav/Discovery/ClaudeSessionFinder.h"

#include "Vidav/SessionFacts/TranscriptScanMemo.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Discovery/InheritedEnvironment.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/EventDoorRules.h"
#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"
#include "ZovirOrez/Transcripts/StoreReads.h"
#include "ZovirOrez/Transcripts/TranscriptReads.h"

#include <map>
#include <set>

namespace vidav::ClaudeSessionFinder {
namespace {

constexpr std::string_view claudeTranscriptSuffix = ".jsonl";

} // namespace

std::optional<std::string> memoisedEntrypoint(const std::string& path) {
    return TranscriptScanMemo::shared().entrypoint(path, TranscriptReads::readEntrypointFromTranscript);
}

std::vector<DiscoveredSession>
findActiveClaudeSessions(const std::optional<ProcessLookup::Pids>& candidatePids, FinderInputs inputs) {
    const ProcessLookup::Pids pids = ProcessLookup::findClaudePids(candidatePids);
    if (pids.empty())
        return {};
    const std::string root =
        inputs.projectsRoot.empty() ? ClaudeConfigPaths::projectsDir() : inputs.projectsRoot;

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
        TranscriptRows read = TranscriptScanMemo::shared().recent(
            newest->path, [](const std::string& path) { return ClaudeTranscriptRows::readRecent(path); });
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
        // Without a hook nothing reports the terminal: the process's own environment names it, as the
        // bridge it would have run would have read it. A process whose walk found nothing is not walked
        // again at every scan.
        find.inheritedEnvironment =
            InheritedEnvironment::walkedInheritedEnvironment(pid, start, start.has_value());
        found.push_back(std::move(find));
    }
    return found;
}

} // namespace vidav::ClaudeSessionFinder
