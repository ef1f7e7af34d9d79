// Headless print runs the Claude census lists: remembered per profile while their process lives, and shown
// as an "Agent" row on the card of the session whose process started them.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace vidav {

namespace {

constexpr int headlessAncestorLimit = 64;
// A placed row is rewritten at most this often while its run keeps its parent.
constexpr std::chrono::seconds headlessRowRefresh{30};

// The process is there and has not exited: a readable stat that is no zombie, or, when stat cannot be
// read, a null signal that reaches it or is refused.
bool processIsAlive(std::int32_t pid) {
    if (pid < 1)
        return false;
    if (const auto stat = ProcessInfo::readStat(pid))
        return !ProcessInfo::isZombie(*stat);
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool signalReaches(std::int32_t pid) {
    return pid >= 1 && ::kill(pid, 0) == 0;
}

std::optional<ProcessIdentity> signalledProcess(std::optional<std::int32_t> pid) {
    if (!pid || !signalReaches(*pid))
        return std::nullopt;
    return ProcessIdentity{*pid, ProcessInfo::startTime(*pid)};
}

} // namespace

bool AppState::observeClaudeCensusHeadless(const ClaudeAgentList::Record& record, const std::string& key,
                                           const std::string& profile) {
    const std::optional<ProcessIdentity> live = signalledProcess(record.pid);
    std::optional<std::vector<std::string>> arguments;
    if (live)
        arguments = ProcessTable::reader().arguments(live->pid);
    auto& runs = claudeCensusHeadlessProcesses_;
    if (const auto existing = runs.find(key);
        existing != runs.end() && existing->second.process.pid == record.pid) {
        if (!live || (*live == existing->second.process && !arguments))
            return true;
    }
    if (live && live->startedAt && arguments && ClaudeChildLink::isPrintArgv(*arguments) && live->isLive()) {
        runs[key] = ClaudeCensusHeadlessProcess{profile, *live,
                                                "claude-print:" + std::to_string(live->pid) + ":" +
                                                    ClaudeAgentList::secondsText(*live->startedAt)};
        return true;
    }
    runs.erase(key);
    return false;
}

bool AppState::claudeCensusHeadlessParentCardPasses(const std::string& key, const SessionSnapshot& card,
                                                    std::int32_t ancestor,
                                                    const std::set<std::string>& hidden) const {
    if (card.isRemote() || hidden.contains(key) || card.isTombstone || card.exitSealed)
        return false;
    if (card.cliPid == ancestor)
        return ProcessIdentity{ancestor, card.cliStartTime}.isLive();
    // The identity first: nearly every card fails it, and the probe is a system call.
    const auto& identity = card.claudeAgentListIdentity;
    if (!identity || identity->pid != ancestor || !signalReaches(ancestor))
        return false;
    if (!identity->startedAt)
        return true;
    const auto started = ProcessInfo::startTime(ancestor);
    return started && *identity->startedAt >= *started;
}

void AppState::refreshClaudeCensusHeadlessSubagents(TimePoint now) {
    std::erase_if(claudeCensusHookProcesses_, [](const auto& entry) {
        return !(entry.second.isLive() && entry.second.pid >= 1 && processIsAlive(entry.second.pid));
    });
    if (claudeCensusHeadlessProcesses_.empty() && claudeCensusHeadlessParents_.empty())
        return;
    if (!claudeAgentEnabled())
        claudeCensusHeadlessProcesses_.clear();

    for (const auto& [key, card] : sessions_) {
        if (card.source != "claude" || card.isRemote() || card.claudeAgentListOnly || !card.cliPid ||
            !card.cliStartTime || *card.cliPid < 1)
            continue;
        // This runs on every event: a process already known under this start time (a gone one left the map
        // above) needs no second read of its process file.
        if (const auto known = claudeCensusHookProcesses_.find(*card.cliPid);
            known != claudeCensusHookProcesses_.end() && known->second.startedAt == card.cliStartTime)
            continue;
        if (!signalReaches(*card.cliPid))
            continue;
        const auto started = ProcessInfo::startTime(*card.cliPid);
        if (started == card.cliStartTime)
            claudeCensusHookProcesses_[*card.cliPid] = ProcessIdentity{*card.cliPid, started};
    }
    const std::set<std::string> hidden = hiddenSessionIds();

    std::vector<const ClaudeCensusHeadlessProcess*> toPlace;
    std::set<std::int32_t> runPids;
    for (const auto& [key, run] : claudeCensusHeadlessProcesses_) {
        if (!run.process.isLive() || !processIsAlive(run.process.pid))
            continue;
        const auto hooked = claudeCensusHookProcesses_.find(run.process.pid);
        if (hooked != claudeCensusHookProcesses_.end() && hooked->second == run.process)
            continue;
        toPlace.push_back(&run);
        runPids.insert(run.process.pid);
    }

    const std::int32_t ownPid = ::getpid();
    std::map<std::string, std::string> placed;
    // The one card standing for an ancestor, or none; runs of one session share their ancestors, so each is
    // judged once per refresh.
    std::map<std::int32_t, std::optional<std::string>> cardOfAncestor;
    const auto onlyCardOf = [&](std::int32_t ancestor) -> const std::optional<std::string>& {
        const auto known = cardOfAncestor.find(ancestor);
        if (known != cardOfAncestor.end())
            return known->second;
        std::optional<std::string> only;
        int candidates = 0;
        for (const auto& [key, card] : sessions_)
            if (claudeCensusHeadlessParentCardPasses(key, card, ancestor, hidden)) {
                only = key;
                ++candidates;
            }
        return cardOfAncestor.emplace(ancestor, candidates == 1 ? only : std::nullopt).first->second;
    };
    bool changed = false;
    for (const ClaudeCensusHeadlessProcess* run : toPlace) {
        std::set<std::int32_t> visited{run->process.pid};
        std::optional<std::int32_t> ancestor = ProcessInfo::parentPid(run->process.pid);
        for (int step = 0; step < headlessAncestorLimit; ++step) {
            if (!ancestor || *ancestor < 2 || *ancestor == ownPid || !visited.insert(*ancestor).second)
                break;
            const std::int32_t pid = *ancestor;
            // Another run is no session; neither is an ancestor without exactly one card. Go on upwards.
            const std::optional<std::string> parentKey =
                runPids.contains(pid) ? std::nullopt : onlyCardOf(pid);
            if (!parentKey) {
                ancestor = ProcessInfo::parentPid(pid);
                continue;
            }
            placed[run->agentID] = *parentKey;
            SessionSnapshot& card = sessions_.at(*parentKey);
            const auto row = card.subagents.find(run->agentID);
            const bool fresh = row == card.subagents.end();
            if (fresh || now - row->second.lastEventAt >= headlessRowRefresh) {
                SubagentState updated = fresh ? SubagentState(run->agentID, "Agent", clock_) : row->second;
                updated.startTime = run->process.startedAt.value_or(now);
                updated.lastActivity = now;
                updated.lastEventAt = now;
                card.subagents.insert_or_assign(run->agentID, std::move(updated));
                changed = true;
            }
            break;
        }
    }
    for (const auto& [rowId, cardKey] : claudeCensusHeadlessParents_) {
        const auto kept = placed.find(rowId);
        if (kept != placed.end() && kept->second == cardKey)
            continue;
        const auto card = sessions_.find(cardKey);
        if (card != sessions_.end() && card->second.subagents.erase(rowId) > 0)
            changed = true;
    }
    claudeCensusHeadlessParents_ = std::move(placed);
    if (changed)
        notify(AppStateField::sessions);
}

} // namespace vidav
