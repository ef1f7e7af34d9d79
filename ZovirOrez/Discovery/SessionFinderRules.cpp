#include "ZovirOrez/Discovery/SessionFinderRules.h"

#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/EventDoorRules.h"

#include <filesystem>
#include <set>

namespace vidav::SessionFinderRules {

std::optional<TimePoint> FinderInputs::startOf(std::int32_t pid) const {
    if (pid < 1)
        return std::nullopt;
    return startTime ? startTime(pid) : ProcessInfo::startTime(pid);
}

bool isLive(TimePoint modified, std::optional<TimePoint> start, const FinderInputs& inputs,
            WithoutStart withoutStart) {
    const bool narrow = !start && withoutStart == WithoutStart::narrowWindow;
    return inputs.now - modified <= (narrow ? freshWindowWithoutStart : freshWindow);
}

bool passesStartBound(TimePoint modified, std::optional<TimePoint> start) {
    return !start || modified >= *start - startGrace;
}

bool storeFolderExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

ProcessLookup::Pids agentPidsWithStore(std::string_view source,
                                       const std::optional<ProcessLookup::Pids>& candidatePids,
                                       const std::string& storeFolder) {
    ProcessLookup::Pids pids = ProcessLookup::findPids(source, candidatePids);
    if (pids.empty() || !storeFolderExists(storeFolder))
        return {};
    return pids;
}

std::vector<FinderProcess> finderProcesses(const ProcessLookup::Pids& pids, const FinderInputs& inputs) {
    std::vector<FinderProcess> processes;
    for (const std::int32_t pid : pids) {
        auto cwd = ProcessLookup::getCwd(pid);
        if (!cwd || cwd->empty() || EventDoorRules::isAgentWorktreeFolder(*cwd))
            continue;
        processes.push_back({pid, std::move(*cwd), inputs.startOf(pid)});
    }
    return processes;
}

DiscoveredSession finderRecord(std::string source, const FinderProcess& process, TimePoint modified,
                               FinderRead read) {
    DiscoveredSession find;
    find.sessionId = std::move(read.sessionId);
    find.cwd = process.cwd;
    find.model = std::move(read.rows.model);
    find.pid = process.pid;
    find.modifiedAt = modified;
    find.recentMessages = std::move(read.rows.rows);
    find.source = std::move(source);
    find.transcriptPath = std::move(read.transcriptPath);
    return find;
}

std::vector<DiscoveredSession>
findPerProcess(const ProcessLookup::Pids& pids, const FinderInputs& inputs, std::string_view source,
               WithoutStart withoutStart,
               const std::function<std::optional<StoreReads::StoreFile>(const FinderProcess&)>& locate,
               const std::function<FinderRead(const StoreReads::StoreFile&)>& read) {
    std::vector<DiscoveredSession> found;
    std::set<std::string> seen;
    for (const FinderProcess& process : finderProcesses(pids, inputs)) {
        const auto chosen = locate(process);
        if (!chosen || !isLive(chosen->modified, process.start, inputs, withoutStart))
            continue;
        FinderRead entry = read(*chosen);
        if (entry.sessionId.empty() || !seen.insert(entry.sessionId).second)
            continue;
        found.push_back(finderRecord(std::string(source), process, chosen->modified, std::move(entry)));
    }
    return found;
}

std::string fileStem(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

} // namespace vidav::SessionFinderRules
