#include "Vidav/Discovery/ProcessTracking.h"

#include "Vidav/Discovery/DiscoveryMergeRules.h"
#include "ZovirOrez/Discovery/CodexAppWitness.h"
#include "ZovirOrez/Discovery/CodexProcessGuesses.h"
#include "ZovirOrez/Discovery/ProcessLookup.h"
#include "ZovirOrez/Discovery/SessionModelLookup.h"
#include "ZovirOrez/Platform/Pidfd.h"
#include "ZovirOrez/Platform/ProcessExitWatch.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <csignal>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vidav {

namespace {

/// What the sweep reads of a process under an identity's pid: absent when it is gone (no such pid, a zombie,
/// or a start time other than the identity's); its parent when its record could be read.
struct SweptProcess {
    std::optional<std::int32_t> parent;
};

std::optional<SweptProcess> sweptProcess(const ProcessIdentity& identity) {
    if (identity.pid < 1 || ::kill(identity.pid, 0) != 0)
        return std::nullopt;
    const auto stat = ProcessInfo::readStat(identity.pid);
    if (stat && ProcessInfo::isZombie(*stat))
        return std::nullopt;
    // Without a start time to compare, a pid that answers is taken as the process, but not judged further.
    if (!identity.startedAt)
        return SweptProcess{stat ? std::optional(stat->parentPID) : std::nullopt};
    if (!stat || ProcessInfo::startTimeFromTicks(stat->startTicks) != identity.startedAt)
        return std::nullopt;
    return SweptProcess{stat->parentPID};
}

/// The user that owns the process, as its /proc folder says; absent once it is gone.
std::optional<uid_t> processOwner(std::int32_t pid) {
    struct stat info {};
    const std::string folder = std::string("/proc/") + std::to_string(pid);
    if (::stat(folder.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_uid;
}

} // namespace

ProcessTracking::ProcessTracking() = default;

ProcessTracking::ProcessTracking(asio::io_context& io, ProcessWalkReaders readers)
    : io_(&io), readers_(std::move(readers)), searches_(std::make_unique<SerialQueue>("process-search")) {}

ProcessTracking::~ProcessTracking() {
    detach();
}

void ProcessTracking::maybeBackfillModel(const std::string& sessionId) {
    if (!state_)
        return;
    const auto card = state_->cards().find(sessionId);
    if (card == state_->cards().end())
        return;
    if (card->second.model) {
        // Droid names its default model as a session starts and the session's own a moment later.
        if (auto changed = SessionModelLookup::readChangedModelForSession(sessionId, card->second);
            changed && changed != card->second.model)
            state_->updateSessions([&](SessionMap& cards) {
                if (const auto stored = cards.find(sessionId); stored != cards.end())
                    stored->second.model = *changed;
            });
        return;
    }
    const TimePoint now = clock_();
    const auto& retryAt = state_->modelReadRetryAt();
    if (const auto entry = retryAt.find(sessionId); entry != retryAt.end() && entry->second > now)
        return;
    const auto model = SessionModelLookup::readModelForSession(sessionId, card->second);
    if (!model) {
        state_->setModelReadRetryAt(sessionId, now + modelReadRetryDelay);
        return;
    }
    state_->updateSessions([&](SessionMap& cards) {
        if (const auto stored = cards.find(sessionId); stored != cards.end())
            stored->second.model = *model;
    });
    state_->clearModelReadRetryAt(sessionId);
}

void ProcessTracking::attach(ProcessTrackingHost& state, MainQueue& mainQueue, VidavClock clock) {
    state_ = &state;
    mainQueue_ = &mainQueue;
    clock_ = std::move(clock);
    localCodexTerminals_ =
        state.cardStore().defineKind([](const std::string& key, const SessionSnapshot& card) {
            return CodexTerminalRule::isLocalCodexTerminalCard(card, key);
        });
    unwatchedStale_ = true;
    const std::lock_guard guard(gate_->lock);
    gate_->queue = &mainQueue;
}

void ProcessTracking::detach() {
    stopAllMonitors();
    {
        const std::lock_guard guard(gate_->lock);
        gate_->queue = nullptr;
    }
    // Their answers are dropped at the closed gate.
    folderSearchesWaiting_.clear();
    state_ = nullptr;
    mainQueue_ = nullptr;
}

// ---- The card's process ----

std::optional<ProcessIdentity> ProcessTracking::recordedProcessIdentity(const std::string& sessionId) const {
    if (!state_)
        return std::nullopt;
    const auto found = state_->cards().find(sessionId);
    if (found == state_->cards().end())
        return std::nullopt;
    return CodexProcessGuesses::recordedProcess(found->second);
}

bool ProcessTracking::discoveredIsCodexApp(std::int32_t pid, const std::string& sessionId) const {
    if (!state_)
        return false;
    const auto found = state_->cards().find(sessionId);
    return found != state_->cards().end() && found->second.source == "codex" &&
           CodexAppProcesses::looksLikeTheApp(pid);
}

std::optional<ProcessIdentity>
ProcessTracking::currentSessionProcessIdentity(const std::string& sessionId) const {
    if (!state_)
        return std::nullopt;
    const auto& cards = state_->cards();
    const auto found = cards.find(sessionId);
    if (found == cards.end() || CodexTerminalRule::isLocalCodexTerminalCard(found->second, sessionId))
        return std::nullopt;
    const SessionSnapshot& card = found->second;
    if (!card.cliPid || *card.cliPid < 1)
        return std::nullopt;
    return ProcessIdentity{*card.cliPid, card.cliStartTime};
}

std::optional<ProcessIdentity> ProcessTracking::resolvedSessionProcessIdentity(const std::string& sessionId) {
    const auto recorded = currentSessionProcessIdentity(sessionId);
    if (!recorded)
        return std::nullopt;
    const SessionSnapshot& card = state_->cards().at(sessionId);
    const auto resolved = resolvedProcess(*recorded, card.source, card.lastActivity);
    if (resolved != *recorded)
        setSessionProcessIdentity(resolved, sessionId);
    return resolved;
}

void ProcessTracking::setSessionProcessIdentity(const ProcessIdentity& process,
                                                const std::string& sessionId) {
    if (!state_)
        return;
    const auto found = state_->cards().find(sessionId);
    if (found == state_->cards().end())
        return;
    std::optional<std::int32_t> pid = process.pid;
    std::optional<TimePoint> startedAt = process.startedAt;
    if (CodexTerminalRule::isLocalCodexTerminalCard(found->second, sessionId)) {
        pid.reset();
        startedAt.reset();
    }
    if (found->second.cliPid == pid && found->second.cliStartTime == startedAt)
        return;
    state_->updateSessions([&](SessionMap& sessions) {
        SessionSnapshot& card = sessions.at(sessionId);
        card.cliPid = pid;
        card.cliStartTime = startedAt;
    });
}

bool ProcessTracking::enforceCodexTerminalRule(const std::string& sessionId) {
    if (!state_)
        return false;
    const auto found = state_->cards().find(sessionId);
    if (found == state_->cards().end() ||
        !CodexTerminalRule::isLocalCodexTerminalCard(found->second, sessionId))
        return false;
    stopMonitor(sessionId);
    // Cleared only when set: a card already stripped causes no write.
    if (found->second.cliPid || found->second.cliStartTime)
        state_->updateSessions([&](SessionMap& sessions) {
            SessionSnapshot& card = sessions.at(sessionId);
            card.cliPid.reset();
            card.cliStartTime.reset();
        });
    return true;
}

// ---- Exit watches ----

void ProcessTracking::tryMonitorSession(const std::string& sessionId) {
    if (!tracks())
        return;
    const auto found = state_->cards().find(sessionId);
    if (found == state_->cards().end() || found->second.isRemote())
        return;
    if (enforceCodexTerminalRule(sessionId))
        return;
    // Every local hook event asks again: a card watched on the very process it records has nothing to look
    // up, and its watch reports that process's end.
    const auto watched = monitoredProcess(sessionId);
    if (watched && watched == currentSessionProcessIdentity(sessionId))
        return;
    if (const auto resolved = resolvedSessionProcessIdentity(sessionId); isTrackable(resolved)) {
        // A watch on another process gives way to the card's own.
        if (watched && *watched != *resolved)
            stopMonitor(sessionId);
        setSessionProcessIdentity(*resolved, sessionId);
        monitorProcess(sessionId, *resolved);
        return;
    }
    if (isTrackable(watched)) {
        setSessionProcessIdentity(*watched, sessionId);
        return;
    }
    const auto card = state_->cards().find(sessionId);
    if (card == state_->cards().end() || !card->second.cwd)
        return;
    // One search per card at a time: each reads the whole process table, and a card whose agent sends
    // events faster than a search ends would otherwise queue one per event, without bound. The answer
    // reads the card again, so a later event loses nothing by waiting for it.
    if (!folderSearchesWaiting_.insert(sessionId).second)
        return;
    searches_->async([gate = gate_, this, sessionId, cwd = *card->second.cwd, source = card->second.source] {
        // Nobody takes the answer once tracking has stopped (at quit, say): the search would only hold up
        // the queue's end.
        if (!gate->isOpen())
            return;
        const auto pid = ProcessLookup::findPidForCwd(cwd, source);
        PostGate::post(gate, [this, sessionId, pid] { folderSearchAnswered(sessionId, pid); });
    });
}

void ProcessTracking::folderSearchAnswered(const std::string& sessionId, std::optional<std::int32_t> pid) {
    folderSearchesWaiting_.erase(sessionId);
    // The card may have gone, or changed, while the search ran: everything is read again here.
    if (!pid || !state_->cards().contains(sessionId) || enforceCodexTerminalRule(sessionId))
        return;
    if (*pid < 1 || ::kill(*pid, 0) != 0)
        return;
    const ProcessIdentity candidate{*pid, ProcessInfo::startTime(*pid)};
    ProcessIdentity target = candidate;
    // An identity the card got meanwhile (a hook named its process) wins over the one found by folder.
    if (const auto resolved = resolvedSessionProcessIdentity(sessionId); isTrackable(resolved)) {
        target = *resolved;
    } else {
        if (!DiscoveryMergeRules::mayAdoptDiscoveredProcess(state_->cards().at(sessionId), sessionId,
                                                            discoveredIsCodexApp(candidate.pid, sessionId)))
            return;
        setSessionProcessIdentity(candidate, sessionId);
    }
    if (const auto watched = monitoredProcess(sessionId); watched == target && isKnownLive(target))
        return;
    stopMonitor(sessionId);
    monitorProcess(sessionId, target);
}

void ProcessTracking::waitForFolderSearches() {
    if (searches_)
        searches_->waitUntilIdle();
}

void ProcessTracking::stopMonitor(const std::string& sessionId) {
    const auto found = monitors_.find(sessionId);
    if (found == monitors_.end())
        return;
    if (const auto shared = watches_.find(keyOf(found->second)); shared != watches_.end()) {
        shared->second.cards.erase(sessionId);
        if (shared->second.cards.empty()) {
            if (shared->second.watch)
                shared->second.watch->cancel();
            watches_.erase(shared);
        }
    }
    monitors_.erase(found);
    // Its card may now be one the sweep looks at; the sweep tells.
    unwatched_.insert(sessionId);
}

void ProcessTracking::stopAllMonitors() {
    for (auto& [process, shared] : watches_)
        if (shared.watch)
            shared.watch->cancel();
    watches_.clear();
    monitors_.clear();
    unwatchedStale_ = true;
}

std::map<ProcessTracking::ProcessKey, ProcessTracking::ProcessWatch>::iterator
ProcessTracking::armWatch(const ProcessIdentity& process) {
    ProcessWatch shared{process, nullptr, ProcessInfo::parentPid(process.pid), {}, nextToken_++, {}};
    // A process gone before its pidfd opened has no watch: the caller's liveness test handles its exit. The
    // pidfd is opened before the start time is compared, so a mismatch is a process that ended before the
    // watch and whose pid another process holds now: that one is not watched.
    if (const auto pidfd = openPidfd(process.pid)) {
        if (!process.isLive()) {
            ::close(*pidfd);
        } else {
            shared.watch = ProcessExitWatch::start(
                *io_, *pidfd, [gate = gate_, this, key = keyOf(process), token = shared.token] {
                    PostGate::post(gate, [this, key, token] { watchFired(key, token); });
                });
        }
    }
    return watches_.emplace(keyOf(process), std::move(shared)).first;
}

void ProcessTracking::watchFired(const ProcessKey& process, std::uint64_t token) {
    // A fire of a watch that was released (or replaced) meanwhile is no card's news.
    const auto found = watches_.find(process);
    if (found == watches_.end() || found->second.token != token)
        return;
    const ProcessIdentity ended = found->second.process;
    const std::set<std::string> cards = std::move(found->second.cards);
    // Gone before any card hears of it, so that nothing joins an ended watch.
    watches_.erase(found);
    for (const std::string& sessionId : cards)
        if (const auto monitor = monitors_.find(sessionId);
            monitor != monitors_.end() && keyOf(monitor->second) == process)
            processMonitorFired(sessionId, ended);
}

void ProcessTracking::monitorProcess(const std::string& sessionId, const ProcessIdentity& process) {
    if (!tracks() || monitors_.contains(sessionId))
        return;
    if (enforceCodexTerminalRule(sessionId))
        return;
    // Another card's standing watch of the process serves this one too: no descriptor, no /proc read.
    auto shared = watches_.find(keyOf(process));
    if (shared == watches_.end())
        shared = armWatch(process);
    const bool endIsReported = shared->second.watch != nullptr;
    shared->second.cards.insert(sessionId);
    monitors_.emplace(sessionId, process);
    unwatched_.erase(sessionId);
    state_->clearExitingSession(sessionId);

    const auto resolved = resolvedSessionProcessIdentity(sessionId);
    if (!resolved || !isKnownLive(*resolved) || resolved->pid == process.pid)
        setSessionProcessIdentity(process, sessionId);
    if (!endIsReported && !process.isLive())
        handleProcessExit(sessionId, process);
}

ProcessTracking::ProcessWatch* ProcessTracking::reportingWatchOn(std::int32_t pid) {
    for (auto found = watches_.lower_bound(ProcessKey{pid, std::nullopt});
         found != watches_.end() && found->first.first == pid; ++found)
        if (found->first.second && found->second.watch)
            return &found->second;
    return nullptr;
}

bool ProcessTracking::isKnownLive(const ProcessIdentity& process) {
    if (process.startedAt)
        if (const ProcessWatch* shared = reportingWatchOn(process.pid); shared && shared->process == process)
            return true;
    return process.isLive();
}

bool ProcessTracking::isTrackable(const std::optional<ProcessIdentity>& process) {
    return process && process->startedAt && isKnownLive(*process);
}

ProcessIdentity ProcessTracking::resolvedProcess(const ProcessIdentity& recorded, const std::string& source,
                                                 TimePoint lastActivity) {
    ProcessWatch* shared = reportingWatchOn(recorded.pid);
    if (!shared)
        return ProcessTracker::resolvedProcessIdentity(recorded, source, lastActivity, readers_);
    // Until its watch fires, the process under the pid is the watched one; a walk from it that once stopped
    // at it does so while it runs.
    const bool stopsHere = shared->ownSources.contains(source);
    const ProcessIdentity resolved =
        ProcessTracker::resolvedProcessIdentity(recorded, shared->process, lastActivity, [&] {
            return stopsHere ? std::optional(shared->process)
                             : ProcessTracker::trackedProcessIdentity(recorded.pid, source, readers_);
        });
    if (!stopsHere && resolved == shared->process)
        shared->ownSources.insert(source);
    return resolved;
}

void ProcessTracking::processMonitorFired(const std::string& sessionId, const ProcessIdentity& process) {
    if (!state_ || !state_->cards().contains(sessionId))
        return;
    if (enforceCodexTerminalRule(sessionId)) {
        state_->clearExitingSession(sessionId);
        return;
    }
    handleProcessExit(sessionId, process);
}

bool ProcessTracking::watchReplacement(const std::string& sessionId, const ProcessIdentity& exited) {
    const auto resolved = resolvedSessionProcessIdentity(sessionId);
    if (!isTrackable(resolved) || *resolved == exited)
        return false;
    monitorProcess(sessionId, *resolved);
    return true;
}

void ProcessTracking::handleProcessExit(const std::string& sessionId, const ProcessIdentity& exitedProcess) {
    if (!state_)
        return;
    stopMonitor(sessionId);
    if (enforceCodexTerminalRule(sessionId)) {
        state_->clearExitingSession(sessionId);
        return;
    }
    if (watchReplacement(sessionId, exitedProcess))
        return;
    const auto& exiting = state_->exitingSessions();
    if (const auto mark = exiting.find(sessionId); mark != exiting.end() && mark->second == exitedProcess)
        return;
    state_->setExitingSession(sessionId, exitedProcess);
    state_->resetForProcessExit(sessionId);
    const TimePoint exitTime = clock_();
    mainQueue_->postAfter(exitGracePeriod, [gate = gate_, this, sessionId, exitedProcess, exitTime] {
        if (gate->isOpen())
            removalCheck(sessionId, exitedProcess, exitTime);
    });
}

void ProcessTracking::removalCheck(const std::string& sessionId, const ProcessIdentity& exitedProcess,
                                   TimePoint exitTime) {
    const auto card = state_->cards().find(sessionId);
    if (card == state_->cards().end())
        return;
    const auto& exiting = state_->exitingSessions();
    const auto mark = exiting.find(sessionId);
    if (mark == exiting.end() || mark->second != exitedProcess)
        return;
    if (enforceCodexTerminalRule(sessionId)) {
        state_->clearExitingSession(sessionId);
        return;
    }
    if (monitors_.contains(sessionId) || watchReplacement(sessionId, exitedProcess))
        return;
    // Reported as exited, yet the same process runs and the card heard from it since: it never ended.
    if (exitedProcess.isLive() && card->second.lastActivity > exitTime) {
        monitorProcess(sessionId, exitedProcess);
        return;
    }
    state_->removeSession(sessionId, StatusRemovalReason::sessionDied);
}

std::optional<ProcessIdentity> ProcessTracking::monitoredProcess(const std::string& sessionId) const {
    const auto found = monitors_.find(sessionId);
    if (found == monitors_.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::int32_t> ProcessTracking::monitorAttachParentPid(const std::string& sessionId) const {
    const auto found = monitors_.find(sessionId);
    if (found == monitors_.end())
        return std::nullopt;
    const auto shared = watches_.find(keyOf(found->second));
    if (shared == watches_.end())
        return std::nullopt;
    return shared->second.attachParentPid;
}

// ---- The sweep's liveness passes ----

ProcessTracking::MonitorFindings ProcessTracking::checkMonitoredProcesses() {
    MonitorFindings findings;
    if (!state_)
        return findings;
    // The Codex terminal cards lose their watches first, so the walk below changes nothing it walks; they
    // are few, the rest is read in place.
    std::vector<std::string> codexTerminals;
    for (const auto& [at, sessionId] : state_->cardStore().cardsOfKind(localCodexTerminals_))
        if (monitors_.contains(sessionId))
            codexTerminals.push_back(sessionId);
    for (const std::string& sessionId : codexTerminals)
        (void)enforceCodexTerminalRule(sessionId);
    // Each process is read once, however many cards it is watched for, and its shared watch looked up once.
    struct ReadProcess {
        std::optional<SweptProcess> process;
        std::optional<std::int32_t> attachParentPid;
    };
    // An orphan is adopted by the nearest subreaper (a desktop session's `systemd --user`), rarely by pid 1:
    // any other parent than the one it started under tells it.
    const auto reparented = [](const ReadProcess& read) {
        return read.process && read.process->parent && read.attachParentPid && *read.attachParentPid > 1 &&
               *read.process->parent != *read.attachParentPid;
    };
    const auto consider = [&](const std::string& sessionId, const ProcessIdentity& watchedProcess,
                              const ReadProcess& read) {
        if (!read.process) {
            findings.exited.emplace_back(sessionId, watchedProcess);
            return;
        }
        if (!reparented(read))
            return;
        const auto card = state_->cards().find(sessionId);
        if (card != state_->cards().end()) {
            const SessionSnapshot& session = card->second;
            if (session.isNativeAppMode() || session.source == "codex")
                return;
            if (const auto source = SessionSnapshot::normalizedSupportedSource(session.source);
                source && ProcessLookup::isNativeAppProcess(watchedProcess.pid, *source))
                return;
        }
        findings.orphans.emplace_back(sessionId, watchedProcess.pid);
    };
    // Every watched card is one of its process's watch (the two are made and ended together): the processes
    // are walked then, and the cards of one only when it ended or was reparented, so that a sweep over many
    // cards of few processes costs the processes. The findings come in the cards' order either way.
    std::size_t watchedCards = 0;
    for (const auto& [key, shared] : watches_)
        watchedCards += shared.cards.size();
    if (watchedCards == monitors_.size()) {
        for (const auto& [key, shared] : watches_) {
            if (shared.cards.empty())
                continue;
            const auto first = monitors_.find(*shared.cards.begin());
            if (first == monitors_.end())
                continue;
            const ReadProcess read{sweptProcess(first->second), shared.attachParentPid};
            if (read.process && !reparented(read))
                continue;
            for (const std::string& sessionId : shared.cards)
                if (const auto monitor = monitors_.find(sessionId); monitor != monitors_.end())
                    consider(sessionId, monitor->second, read);
        }
        std::ranges::sort(findings.exited, {},
                          [](const auto& found) -> const std::string& { return found.first; });
        std::ranges::sort(findings.orphans, {},
                          [](const auto& found) -> const std::string& { return found.first; });
        return findings;
    }
    std::map<ProcessKey, ReadProcess> read;
    for (const auto& [sessionId, watchedProcess] : monitors_) {
        const ProcessKey key = keyOf(watchedProcess);
        auto swept = read.find(key);
        if (swept == read.end()) {
            ReadProcess fresh{sweptProcess(watchedProcess), std::nullopt};
            if (const auto shared = watches_.find(key); shared != watches_.end())
                fresh.attachParentPid = shared->second.attachParentPid;
            swept = read.emplace(key, std::move(fresh)).first;
        }
        consider(sessionId, watchedProcess, swept->second);
    }
    return findings;
}

ProcessTracking::OrphanSignal ProcessTracking::signalOrphan(const std::string& sessionId, std::int32_t pid) {
    const auto path = readers_.executablePath(pid);
    if (!path || path->empty() || CodexProcesses::isCodexHostExecutablePath(*path))
        return OrphanSignal::withheld;
    // Only the process the watch names: a pid alone may by now stand for any process, and a watch without a
    // start time cannot vouch for the one it holds.
    const auto monitor = monitors_.find(sessionId);
    if (monitor == monitors_.end() || monitor->second.pid != pid || !monitor->second.startedAt)
        return OrphanSignal::withheld;
    const auto shared = watches_.find(keyOf(monitor->second));
    if (shared == watches_.end() || !shared->second.watch || processOwner(pid) != ::geteuid())
        return OrphanSignal::withheld;
    shared->second.watch->signal(SIGTERM);
    return OrphanSignal::terminated;
}

bool ProcessTracking::orphanSweepMayRemoveCard(const std::string& sessionId) const {
    if (!state_)
        return true;
    const auto card = state_->cards().find(sessionId);
    return card == state_->cards().end() || !card->second.parked;
}

bool ProcessTracking::mayBeUnwatched(const std::string& sessionId, const SessionSnapshot& card) const {
    // A card with neither has nothing the sweep could check or clear.
    return !card.archived && (card.cliPid || card.cliStartTime) && !monitors_.contains(sessionId);
}

void ProcessTracking::catchUpUnwatched() {
    const CardChanges changes = state_->cardStore().changesFor(CardChangeTracker::Reader::unwatchedCards);
    if (std::exchange(unwatchedStale_, false) || changes.all()) {
        unwatched_.clear();
        for (const auto& [sessionId, card] : state_->cards())
            if (mayBeUnwatched(sessionId, card))
                unwatched_.insert(unwatched_.end(), sessionId);
        return;
    }
    changes.visit(
        state_->cards(),
        [this](const std::string& sessionId, const SessionSnapshot& card) {
            if (mayBeUnwatched(sessionId, card))
                unwatched_.insert(sessionId);
            else
                unwatched_.erase(sessionId);
        },
        [this](const std::string& sessionId) { unwatched_.erase(sessionId); });
}

void ProcessTracking::sweepUnmonitoredCards() {
    if (!state_)
        return;
    // Watched cards are most of them and need nothing here: the sweep costs the few others, not every
    // card. They are listed first and looked at again one by one, since what follows may change the cards.
    catchUpUnwatched();
    const std::vector<std::string> ids(unwatched_.begin(), unwatched_.end());
    for (const std::string& sessionId : ids) {
        const auto card = state_->cards().find(sessionId);
        if (card == state_->cards().end() || !mayBeUnwatched(sessionId, card->second)) {
            unwatched_.erase(sessionId);
            continue;
        }
        if (enforceCodexTerminalRule(sessionId))
            continue;
        const auto identity = resolvedSessionProcessIdentity(sessionId);
        if (!identity || sweptProcess(*identity))
            continue;
        const auto& exiting = state_->exitingSessions();
        if (const auto mark = exiting.find(sessionId); mark != exiting.end() && mark->second == *identity)
            continue;
        const auto now = state_->cards().find(sessionId);
        if (now == state_->cards().end())
            continue;
        if (now->second.status == AgentActivity::idle)
            state_->removeSession(sessionId, StatusRemovalReason::sessionDied);
        else
            handleProcessExit(sessionId, *identity);
    }
}

} // namespace vidav
