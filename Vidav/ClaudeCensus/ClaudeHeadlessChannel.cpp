#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"

#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Session/SubagentState.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

namespace vidav {

namespace {

constexpr int headlessAncestorLimit = 64;
// A placed row is rewritten at most this often while its run keeps its parent.
constexpr std::chrono::seconds headlessRowRefresh{30};

// The process is there and has not exited: a readable stat that is no zombie, or, when stat cannot be
// read, a null signal that reaches it or is refused.
bool headlessProcessIsAlive(std::int32_t pid) {
    if (pid < 1)
        return false;
    if (const auto stat = ProcessInfo::readStat(pid))
        return !ProcessInfo::isZombie(*stat);
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool headlessSignalReaches(std::int32_t pid) {
    return pid >= 1 && ::kill(pid, 0) == 0;
}

std::optional<ProcessIdentity> headlessSignalledProcess(std::optional<std::int32_t> pid) {
    if (!pid || !headlessSignalReaches(*pid))
        return std::nullopt;
    return ProcessIdentity{*pid, ProcessInfo::startTime(*pid)};
}

} // namespace

ClaudeHeadlessChannel::ClaudeHeadlessChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

bool ClaudeHeadlessChannel::observe(const ClaudeAgentList::Record& record, const std::string& key,
                                    const std::string& profile) {
    const std::optional<ProcessIdentity> live = headlessSignalledProcess(record.pid);
    std::optional<std::vector<std::string>> arguments;
    if (live)
        arguments = ProcessTable::reader().arguments(live->pid);
    if (const auto existing = runs_.find(key);
        existing != runs_.end() && existing->second.process.pid == record.pid) {
        if (!live || (*live == existing->second.process && !arguments))
            return true;
    }
    if (live && live->startedAt && arguments && ClaudeChildLink::isPrintArgv(*arguments) && live->isLive()) {
        runs_[key] = ClaudeCensusHeadlessProcess{profile, *live,
                                                 "claude-print:" + std::to_string(live->pid) + ":" +
                                                     ClaudeAgentList::secondsText(*live->startedAt)};
        return true;
    }
    runs_.erase(key);
    return false;
}

void ClaudeHeadlessChannel::forgetUnlisted(const std::string& profile, const std::set<std::string>& listed) {
    std::erase_if(runs_, [&](const auto& entry) {
        return entry.second.profile == profile && !listed.contains(entry.first) &&
               !entry.second.process.isLive();
    });
}

std::optional<ProcessIdentity> ClaudeHeadlessChannel::headlessRun(const ClaudeAgentList::Record& record,
                                                                  const std::string& key,
                                                                  const std::string& profile) {
    if (!observe(record, key, profile))
        return std::nullopt;
    return runs_.at(key).process;
}

void ClaudeHeadlessChannel::noteHookProcess(std::int32_t pid) {
    if (!hookProcesses_.contains(pid) && hookProcesses_.size() >= hookProcessBound)
        std::erase_if(hookProcesses_, [](const auto& entry) { return !entry.second.isLive(); });
    hookProcesses_[pid] = ProcessIdentity{pid, ProcessInfo::startTime(pid)};
}

bool ClaudeHeadlessChannel::parentCardPasses(const std::string& key, const SessionSnapshot& card,
                                             std::int32_t ancestor,
                                             const std::set<std::string>& hidden) const {
    if (card.isRemote() || hidden.contains(key) || card.isTombstone || card.exitSealed)
        return false;
    if (card.cliPid == ancestor)
        return ProcessIdentity{ancestor, card.cliStartTime}.isLive();
    // The identity first: nearly every card fails it, and the probe is a system call.
    const auto& identity = card.claudeAgentListIdentity;
    if (!identity || identity->pid != ancestor || !headlessSignalReaches(ancestor))
        return false;
    if (!identity->startedAt)
        return true;
    const auto started = ProcessInfo::startTime(ancestor);
    return started && *identity->startedAt >= *started;
}

void ClaudeHeadlessChannel::noteCardProcesses() {
    for (const auto& [key, card] : store_.cards()) {
        if (card.source != "claude" || card.isRemote() || card.claudeAgentListOnly || !card.cliPid ||
            !card.cliStartTime || *card.cliPid < 1)
            continue;
        // This runs on every event: a process already known under this start time (a gone one left the map
        // before) needs no second read of its process file.
        if (const auto known = hookProcesses_.find(*card.cliPid);
            known != hookProcesses_.end() && known->second.startedAt == card.cliStartTime)
            continue;
        if (!headlessSignalReaches(*card.cliPid))
            continue;
        const auto started = ProcessInfo::startTime(*card.cliPid);
        if (started == card.cliStartTime)
            hookProcesses_[*card.cliPid] = ProcessIdentity{*card.cliPid, started};
    }
}

void ClaudeHeadlessChannel::refreshRows(TimePoint now) {
    std::erase_if(hookProcesses_, [](const auto& entry) {
        return !(entry.second.isLive() && entry.second.pid >= 1 && headlessProcessIsAlive(entry.second.pid));
    });
    if (runs_.empty() && parents_.empty())
        return;
    if (!links_.switches->agentEnabled("claude"))
        runs_.clear();

    noteCardProcesses();
    const std::set<std::string> hidden = links_.chores->hiddenSessionIds();
    const SessionMap& cards = store_.cards();

    std::vector<const ClaudeCensusHeadlessProcess*> toPlace;
    std::set<std::int32_t> runPids;
    for (const auto& [key, run] : runs_) {
        if (!run.process.isLive() || !headlessProcessIsAlive(run.process.pid))
            continue;
        const auto hooked = hookProcesses_.find(run.process.pid);
        if (hooked != hookProcesses_.end() && hooked->second == run.process)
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
        for (const auto& [key, card] : cards)
            if (parentCardPasses(key, card, ancestor, hidden)) {
                only = key;
                ++candidates;
            }
        return cardOfAncestor.emplace(ancestor, candidates == 1 ? only : std::nullopt).first->second;
    };
    // The rows each card gets written, and the rows each card loses; applied in one write at the end.
    std::map<std::string, std::vector<SubagentState>> rowsToWrite;
    std::map<std::string, std::vector<std::string>> rowsToDrop;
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
            const SessionSnapshot& card = cards.at(*parentKey);
            const auto row = card.subagents.find(run->agentID);
            const bool fresh = row == card.subagents.end();
            if (fresh || now - row->second.lastEventAt >= headlessRowRefresh) {
                SubagentState updated =
                    fresh ? SubagentState(run->agentID, "Agent", links_.clock) : row->second;
                updated.startTime = run->process.startedAt.value_or(now);
                updated.lastActivity = now;
                updated.lastEventAt = now;
                rowsToWrite[*parentKey].push_back(std::move(updated));
            }
            break;
        }
    }
    for (const auto& [rowId, cardKey] : parents_) {
        const auto kept = placed.find(rowId);
        if (kept != placed.end() && kept->second == cardKey)
            continue;
        const auto card = cards.find(cardKey);
        if (card != cards.end() && card->second.subagents.contains(rowId))
            rowsToDrop[cardKey].push_back(rowId);
    }
    parents_ = std::move(placed);

    std::set<std::string> changed;
    for (const auto& [key, rows] : rowsToWrite)
        changed.insert(key);
    for (const auto& [key, rows] : rowsToDrop)
        changed.insert(key);
    if (changed.empty())
        return;
    store_.update(changed, [&](const std::string& key, SessionSnapshot& card) {
        if (const auto written = rowsToWrite.find(key); written != rowsToWrite.end())
            for (SubagentState& row : written->second)
                card.subagents.insert_or_assign(row.agentId, std::move(row));
        if (const auto dropped = rowsToDrop.find(key); dropped != rowsToDrop.end())
            for (const std::string& rowId : dropped->second)
                card.subagents.erase(rowId);
    });
}

} // namespace vidav
