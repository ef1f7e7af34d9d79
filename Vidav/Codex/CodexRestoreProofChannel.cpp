// Whether a restored Codex terminal card still has its Codex behind it. The process scan walks the whole
// table, so its evidence is kept for half a minute.
#include "Vidav/Codex/CodexRestoreProofChannel.h"

#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace vidav {
namespace {

bool isNamedCodex(std::string_view path) {
    const auto slash = path.rfind('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == "codex";
}

} // namespace

CodexRestoreProofChannel::CodexRestoreProofChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

void CodexRestoreProofChannel::setTrial(const std::string& sessionId, std::optional<TimePoint> restoredAt) {
    auto trials = trials_;
    if (restoredAt)
        trials.insert_or_assign(sessionId, *restoredAt);
    else
        trials.erase(sessionId);
    store_.publish(AppStateField::codexTentativeRestores, trials_, std::move(trials));
}

void CodexRestoreProofChannel::settle(TimePoint now, const std::optional<RowsBySession>& rows) {
    const Trials trials = trials_;
    if (trials.empty())
        return;
    if (links_.herdr->herdrWitnessUsable().value_or(false) && !witnessUsableSince_)
        witnessUsableSince_ = now;
    const auto computed = rows ? std::nullopt : std::optional(links_.herdr->rosterRowsBySession());
    const auto& joined = rows ? rows : computed;

    auto remaining = trials;
    std::vector<std::pair<std::string, TimePoint>> withdrawn;
    for (const auto& [key, restoredAt] : trials) {
        const SessionSnapshot* card = store_.card(key);
        // Gone, taken in hand by the user, active since the restore or proven live: the trial is over and
        // whatever card there is stays.
        if (!card || card->parked || card->archived || card->manuallyDone ||
            card->lastActivity > restoredAt || provenLive(key, joined, now)) {
            remaining.erase(key);
            continue;
        }
        const TimePoint deadline = witnessUsableSince_
                                       ? std::max(*witnessUsableSince_, restoredAt) + trialWithHerdr
                                       : restoredAt + trialWithoutHerdr;
        if (now < deadline)
            continue;
        remaining.erase(key);
        withdrawn.emplace_back(key, restoredAt);
    }
    store_.publish(AppStateField::codexTentativeRestores, trials_, std::move(remaining));
    for (const auto& [key, restoredAt] : withdrawn) {
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - restoredAt).count();
        links_.chores->log(StateChores::stateCategory, "unproven codex restore withdrawn session=" + key +
                                                           " waited=" + std::to_string(waited) + "s");
        store_.remove(key, StatusRemovalReason::sessionEnded);
    }
}

bool CodexRestoreProofChannel::provenLive(const std::string& sessionId,
                                          const std::optional<RowsBySession>& rows, TimePoint now) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || !CodexTerminalRule::isLocalCodexTerminalCard(*card, sessionId))
        return false;
    // The daemon holds the locks of every thread it serves, live in a pane or not: only herdr can tell.
    if (CodexTerminalRule::isDaemonHostedCard(*card, sessionId)) {
        if (!links_.herdr->herdrWitnessUsable().value_or(false))
            return false;
        return rows ? rows->contains(sessionId) : links_.herdr->rosterRowsBySession().contains(sessionId);
    }
    return evidence(now).provesLive(card->providerSessionId.value_or(sessionId));
}

CodexLiveThreadEvidence CodexRestoreProofChannel::evidence(TimePoint now) {
    // A reading dated after now came from a clock that has since gone back: its age is unknown.
    if (evidenceCache_ && evidenceCache_->at <= now && now - evidenceCache_->at < evidenceCacheLife)
        return evidenceCache_->evidence;
    evidenceCache_ = EvidenceReading{now, links_.evidence->readEvidence()};
    return evidenceCache_->evidence;
}

CodexLiveThreadEvidence CodexRestoreProofChannel::scanProcesses() {
    CodexLiveThreadEvidence evidence;
    const ProcessTableReader& table = ProcessTable::reader();
    for (const std::int32_t pid : table.allPids()) {
        if (pid < 1 || CodexAppServerChildren::contains(pid))
            continue;
        // Every process costs one look at its executable; only Codex's are read further.
        const auto path = table.executablePath(pid);
        if (!path)
            continue;
        const bool daemonPackage = CodexHookProvenance::isManagedDaemonPackage(*path);
        if (!daemonPackage && !isNamedCodex(*path))
            continue;
        const auto arguments = table.arguments(pid);
        const bool daemon = daemonPackage || (arguments && CodexArgv::isManagedDaemon(*arguments));
        // The desktop app's own Codex serves the app's threads, never a terminal's.
        if (!daemon && CodexProcesses::isCodexAppBundleExecutablePath(*path))
            continue;
        std::set<std::string>& held = daemon ? evidence.daemonHeld : evidence.ownHeld;
        for (const std::string& open : ProcessInfo::openFilePaths(pid))
            if (auto thread = CodexTerminalRule::writerLockThreadId(open))
                held.insert(std::move(*thread));
        if (daemon || !arguments)
            continue;
        if (auto thread = CodexArgv::resumedThreadId(*arguments))
            evidence.resumed.insert(std::move(*thread));
    }
    return evidence;
}

} // namespace vidav
