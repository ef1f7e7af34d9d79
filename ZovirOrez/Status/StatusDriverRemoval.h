// How a card leaves the panel: its asks are settled first, then it goes or stays behind as a tombstone that
// still tells the user something (an unseen failure, a usage-limit stall, a clean finish). Also the reset of
// a card whose process exited while its session may go on, and what a click on a card acknowledges.
#pragma once

#include "ZovirOrez/SessionList/SessionDoneSeal.h"
#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"

namespace vidav {

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::removeSession(const std::string& sessionId, StatusRemovalReason reason) {
    driverCarryForeignAsks(sessionId);
    if (holdsProtectedAsks(sessionId)) {
        driverLog("removal kept a card holding a protected ask session=" + sessionId +
                      " reason=" + std::string(rawValue(reason)),
                  StatusDriverLogCategory::permissionDeny);
        return;
    }
    drainPermissions(sessionId, std::nullopt, "removeSession", {}, false);
    drainQuestions(sessionId, std::nullopt, "removeSession", QuestionDrainDisposition::resolve, {}, false);
    driverSessionLeavingSurface(sessionId);
    if (removalTakesCard(sessionId, reason))
        sessions().erase(sessionId);
    driverSessionRemoved(sessionId);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::removalTakesCard(const std::string& sessionId, StatusRemovalReason reason) {
    if (!mintsTombstones(reason))
        return true;
    // Each step reads the card afresh: the host's calls before it may have changed or removed it.
    const auto card = [&]() -> SessionSnapshot* {
        const auto found = sessions().find(sessionId);
        return found == sessions().end() ? nullptr : &found->second;
    };
    if (reason == StatusRemovalReason::sessionDied && card() && card()->archived &&
        !card()->holdsUnseenFailure()) {
        // An archived row outlives its process; only the process identity goes.
        driverLog("archived row outlives its process session=" + sessionId,
                  StatusDriverLogCategory::appState);
        card()->cliPid.reset();
        card()->cliStartTime.reset();
        return false;
    }
    if (card() && card()->holdsUnseenFailure()) {
        if (!card()->isTombstone)
            convertToFailureTombstone(sessionId);
        return false;
    }
    if (card() && card()->limitStall) {
        if (!card()->isTombstone)
            convertToStallTombstone(sessionId);
        return false;
    }
    if (reason == StatusRemovalReason::sessionEnded || !card() || card()->isTombstone)
        return true;

    // A dead session's card may earn the done seal. Without git facts to go by, a local card seals on its
    // exit only once its working folder is known to hold no repository.
    SessionSnapshot copy = *card();
    const bool sealsOnExit =
        !copy.remoteHostId && !copy.gitBranch && (!copy.cwd || completedGitProbeCwd(sessionId) == copy.cwd);
    if (sealsOnExit)
        copy.exitSealed = true;
    if (copy.manuallyDone &&
        (copy.status == AgentActivity::working || copy.status == AgentActivity::workingBackground)) {
        settleTickedCardForItsDeath(sessionId);
        if (SessionSnapshot* settled = card()) {
            settled->currentTool.reset();
            settled->toolDescription.reset();
            const bool exitSealed = copy.exitSealed;
            copy = *settled;
            copy.exitSealed = exitSealed;
        }
    }
    if (!SessionDoneSeal::sessionDoneSeal(copy, copy.gitFacts))
        return true;
    convertToDoneTombstone(sessionId);
    return false;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resetForProcessExit(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end() || found->second.status == AgentActivity::idle)
        return;
    driverCarryForeignAsks(sessionId);
    if (holdsProtectedAsks(sessionId)) {
        driverLog("process-exit reset kept a card holding a protected ask session=" + sessionId,
                  StatusDriverLogCategory::permissionDeny);
        return;
    }
    if (const auto card = sessions().find(sessionId);
        card != sessions().end() && !card->second.holdsUnseenFailure()) {
        settleCardOfExitedProcess(sessionId);
        if (const auto settled = sessions().find(sessionId); settled != sessions().end()) {
            settled->second.currentTool.reset();
            settled->second.toolDescription.reset();
        }
    }
    drainPermissions(sessionId, std::nullopt, "process-exited", {}, false);
    drainQuestions(sessionId, std::nullopt, "process-exited", QuestionDrainDisposition::resolve, {}, false);
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::convertToStallTombstone(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end())
        return;
    SessionSnapshot& card = found->second;
    card.isTombstone = true;
    card.cliPid.reset();
    card.cliStartTime.reset();
    card.subagents.clear();
    card.backgroundTasks.clear();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::convertToDoneTombstone(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end())
        return;
    // A done tombstone is an exit-sealed card, not one marked as a tombstone.
    SessionSnapshot& card = found->second;
    card.exitSealed = true;
    card.cliPid.reset();
    card.cliStartTime.reset();
    card.subagents.clear();
    card.backgroundTasks.clear();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::acknowledgeCardClick(const std::string& sessionId) {
    const auto found = sessions().find(sessionId);
    if (found == sessions().end())
        return;
    if (found->second.holdsUnseenFailure()) {
        promptInput(StatusInput::failureAcknowledged(), sessionId);
        if (const auto card = sessions().find(sessionId);
            card != sessions().end() && card->second.isTombstone)
            removeSession(sessionId, StatusRemovalReason::cardWithdrawn);
    } else if (found->second.status == AgentActivity::finishedFlare) {
        promptInput(StatusInput::flareConsumed(), sessionId);
    }
}

} // namespace vidav
