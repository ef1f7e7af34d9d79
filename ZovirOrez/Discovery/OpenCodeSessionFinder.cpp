#include "ZovirOrez/Discovery/OpenCodeSessionFinder.h"

#include "ZovirOrez/Codex/CodexStateDatabase.h"
#include "ZovirOrez/Discovery/OpenCodeFactorySessions.h"

#include <sqlite3.h>

#include <memory>
#include <set>

namespace vidav::OpenCodeSessionFinder {

std::vector<DiscoveredSession>
findActiveOpenCodeSessions(const std::optional<ProcessLookup::Pids>& candidatePids,
                           const SessionFinderRules::FinderInputs& inputs) {
    const ProcessLookup::Pids pids = ProcessLookup::findPids("opencode", candidatePids);
    if (pids.empty())
        return {};
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> db(
        CodexStateDatabase::openReadOnly(OpenCodeFactorySessions::openCodeDatabasePath()), sqlite3_close_v2);
    if (!db)
        return {};
    std::vector<DiscoveredSession> found;
    std::set<std::string> seen;
    for (const SessionFinderRules::FinderProcess& process :
         SessionFinderRules::finderProcesses(pids, inputs)) {
        auto row = OpenCodeFactorySessions::newestOpenCodeSession(db.get(), process.cwd, process.start);
        if (!row || !seen.insert(row->id).second)
            continue;
        TranscriptRows read = OpenCodeFactorySessions::readRecentFromOpenCodeSession(db.get(), row->id);
        const TimePoint updated(std::chrono::milliseconds(row->updatedMilliseconds));
        found.push_back(SessionFinderRules::finderRecord(
            "opencode", process, updated, {std::move(row->id), std::move(read), std::nullopt}));
    }
    return found;
}

} // namespace vidav::OpenCodeSessionFinder
