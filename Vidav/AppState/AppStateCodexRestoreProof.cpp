// Whether a restored Codex terminal card still has its Codex behind it. The sessions file brings the card
// back; only a running Codex holding its thread's writer lock proves it live. A card that may be live (its
// thread resumed, or held by the managed daemon) stays on trial for a while and is withdrawn if nothing
// proves it by then. The process scan walks the whole table, so its evidence is kept for half a minute.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Agents/CodexAppServerChildren.h"
#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"

#include <algorithm>
#include <vector>

namespace vidav {
namespace {

bool isNamedCodex(std::string_view path) {
    const auto slash = path.rfind('/');
    return path.substr(slash == std::string_view::npos ? 0 : slash + 1) == "codex";
}

} // namespace

void AppState::settleTentativeCodexRestores(
    TimePoint now, const std::optional<std::map<std::string, HerdrWitnessAgent>>& rows) {
    if (codexTentativeRestores_.empty())
        return;
    if (herdrWitnessUsable().value_or(false) && !codexTrialWitnessSince_)
        codexTrialWitnessSince_ = now;
    const auto computed = rows ? std::nullopt : std::optional(rosterRowsBySession());
    const auto& joined = rows ? rows : computed;

    auto remaining = codexTentativeRestores_;
    std::vector<std::pair<std::string, TimePoint>> withdrawn;
    for (const auto& [key, restoredAt] : codexTentativeRestores_) {
        const auto card = sessions_.find(key);
        // Gone, taken in hand by the user, active since the restore or proven live: the trial is over and
        // whatever card there is stays.
        if (card == sessions_.end() || card->second.parked || card->second.archived ||
            card->second.manuallyDone || card->second.lastActivity > restoredAt ||
            codexTerminalCardProvenLive(key, joined, now)) {
            remaining.erase(key);
            continue;
        }
        const TimePoint deadline = codexTrialWitnessSince_
                                       ? std::max(*codexTrialWitnessSince_, restoredAt) + codexTrialWithHerdr
                                       : restoredAt + codexTrialWithoutHerdr;
        if (now < deadline)
            continue;
        remaining.erase(key);
        withdrawn.emplace_back(key, restoredAt);
    }
    assign(AppStateField::codexTentativeRestores, codexTentativeRestores_, std::move(remaining));
    for (const auto& [key, restoredAt] : withdrawn) {
        const auto waited = std::chrono::duration_cast<std::chrono::seconds>(now - restoredAt).count();
        log("AppState", "🧹 unproven codex restore withdrawn session=" + key +
                            " waited=" + std::to_string(waited) + "s");
        removeSession(key, StatusRemovalReason::sessionEnded);
    }
}

bool AppState::codexTerminalCardProvenLive(
    const std::string& sessionId, const std::optional<std::map<std::string, HerdrWitnessAgent>>& rows,
    TimePoint now) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || !CodexTerminalRule::isLocalCodexTerminalCard(card->second, sessionId))
        return false;
    // The daemon holds the locks of every thread it serves, live in a pane or not: only herdr can tell.
    if (CodexTerminalRule::isDaemonHostedCard(card->second, sessionId)) {
        if (!herdrWitnessUsable().value_or(false))
            return false;
        return rows ? rows->contains(sessionId) : rosterRowsBySession().contains(sessionId);
    }
    return codexLiveThreadEvidence(now).provesLive(card->second.providerSessionId.value_or(sessionId));
}

CodexLiveThreadEvidence AppState::codexLiveThreadEvidence(TimePoint now) {
    // A reading dated after now came from a clock that has since gone back: its age is unknown.
    if (codexLiveEvidenceCache_ && codexLiveEvidenceCache_->at <= now &&
        now - codexLiveEvidenceCache_->at < codexEvidenceCacheLife)
        return codexLiveEvidenceCache_->evidence;
    codexLiveEvidenceCache_ = CodexLiveEvidenceReading{now, codexLiveThreadEvidenceReader_()};
    return codexLiveEvidenceCache_->evidence;
}

CodexLiveThreadEvidence AppState::liveCodexThreadEvidence() {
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
