// Turns: beginning, activity, ending (also unobserved), and the clock tick with its stall back-stop.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav::status_engine {

namespace {

bool isWitnessOwned(const OpenPrompt& prompt) {
    return prompt.origin == PromptOrigin::witness || prompt.origin == PromptOrigin::notification ||
           prompt.origin == PromptOrigin::elicitation;
}

/// The pane the witness last saw is at rest (idle or done).
bool witnessPaneResting(const SessionSnapshot& session) {
    return session.witnessStatus == WitnessSample::PaneStatus::idle ||
           session.witnessStatus == WitnessSample::PaneStatus::done;
}

} // namespace

bool wasInterrupted(const HookEvent& event) {
    const auto reason = payloadText(event, "stop_reason");
    return reason == "user" || reason == "interrupted";
}

bool isBackgroundTaskResume(const HookEvent& event) {
    const auto prompt = payloadText(event, "prompt");
    return prompt && prompt->starts_with(StatusEngine::backgroundTaskEnvelopePrefix);
}

void resumeTurn(SessionSnapshot& session, TimePoint now) {
    session.turnEndSeen = false;
    session.turnEndStamped = false;
    session.unobservedRestPending = false;
    session.needsYouDismissLatch = false;
    session.limitStall.reset();
    session.serverWait.reset();
    session.pendingInterruptAskIds.clear();
    restartWitnessRestRun(session, now);
    session.sideState = StatusSideState::none;
    if (session.openPrompts.empty() && !session.holdsUnseenFailure())
        move(AgentActivity::working, session, now);
}

void beginTurn(SessionSnapshot& session, TimePoint now, bool humanResume, bool realActivity,
               bool spendsArchive) {
    if (realActivity)
        session.manualRestPhase.reset();
    if (spendsArchive) {
        session.archived = false;
        session.archivedAt.reset();
    }
    if (humanResume) {
        // The user carried on: whatever stopped the last turn is over, and inferred asks are stale. Asks that
        // a hook connection or a child task still holds stay, in their order.
        session.failure.reset();
        session.failureAcknowledged = false;
        session.recordedSubagentDeaths.clear();
        session.reapedSubagentDeaths.clear();
        session.lastTailError.reset();
        session.isTombstone = false;
        std::erase_if(session.openPrompts, isWitnessOwned);
    }
    resumeTurn(session, now);
}

void applyTurnStart(SessionSnapshot& session, bool realInteraction, TimePoint now) {
    takeLiveAuthority(session, now);
    session.witnessOnlyRunning = false;
    if (realInteraction)
        session.lastRealInteractionAt = now;
    session.turnStartedByHuman = realInteraction;
    session.manualRestPhase.reset();
    if (session.status != AgentActivity::working) {
        session.archived = false;
        session.archivedAt.reset();
    }
    resumeTurn(session, now);
}

void applyTurnActivity(SessionSnapshot& session, TimePoint now) {
    takeLiveAuthority(session, now);
    if (session.status != AgentActivity::needsInput)
        move(AgentActivity::working, session, now);
}

void applyTurnEnd(SessionSnapshot& session, bool interrupted, TimePoint now,
                  const StatusConstants& constants) {
    takeLiveAuthority(session, now);
    endTurn(session, interrupted, now, constants);
}

void endTurn(SessionSnapshot& session, bool interrupted, TimePoint now, const StatusConstants& constants) {
    const bool alreadyStamped = session.turnEndStamped;
    session.pendingInterruptAskIds.clear();
    session.turnEndSeen = true;
    session.needsYouDismissLatch = false;
    if (!alreadyStamped) {
        session.interrupted = interrupted;
        session.turnEndStamped = true;
    }
    session.postStopSuppressionUntil = now + constants.postStopWorkingSuppression;
    session.limitStall.reset();
    session.serverWait.reset();
    accountRecordedDeaths(session, now);
    // A failure the user has already seen is over once a turn ends normally.
    if (!alreadyStamped && !interrupted && session.failureAcknowledged && session.failure) {
        session.failure.reset();
        session.failureAcknowledged = false;
        session.recordedSubagentDeaths.clear();
        session.lastTailError.reset();
        session.limitStall.reset();
        session.serverWait.reset();
        session.isTombstone = false;
    }
    if (session.status == AgentActivity::needsInput)
        return;
    if (hasActiveSubagent(session)) {
        move(AgentActivity::working, session, now);
    } else if (session.holdsBackgroundWork()) {
        move(AgentActivity::workingBackground, session, now);
    } else if (!session.isAtRest()) {
        move(AgentActivity::finishedFlare, session, now, interrupted);
    }
}

void noteClaudeTurnPromptId(const HookEvent& event, SessionSnapshot& session) {
    if (subagentId(event) || session.claudeTurnPromptId)
        return;
    if (auto promptId = payloadText(event, "prompt_id"))
        session.claudeTurnPromptId = std::move(promptId);
}

void restUnobservedTurn(SessionSnapshot& session, TimePoint now) {
    if (!isRunning(session.status) || session.holdsBackgroundWork() || hasActiveSubagent(session))
        return;
    session.sideState = StatusSideState::none;
    // A quiet rest: nobody saw the turn end, so there is no flare to show yet.
    move(session.holdsUnseenFailure() ? AgentActivity::needsInput : AgentActivity::idle, session, now);
    session.unobservedRestPending = session.status == AgentActivity::idle;
}

void endUnobservedTurn(SessionSnapshot& session, TimePoint now, const StatusConstants& constants) {
    takeLiveAuthority(session, now);
    const bool restedQuietly = session.unobservedRestPending;
    session.unobservedRestPending = false;
    endTurn(session, false, now, constants);
    // The end is known at last: the quietly rested card still gets its flare.
    if (restedQuietly && session.status == AgentActivity::idle)
        move(AgentActivity::finishedFlare, session, now);
}

bool tickMayAct(const SessionSnapshot& session) {
    // Each clause is the guard of one step of the tick below: a card that passes none of them is left as it
    // is.
    if (session.claudeAgentListOnly)
        return false;
    return !session.subagents.empty() || !session.recordedSubagentDeaths.empty() ||
           session.witnessStatus == WitnessSample::PaneStatus::blocked ||
           session.witnessStatus == WitnessSample::PaneStatus::working || isRunning(session.status) ||
           session.status == AgentActivity::finishedFlare;
}

std::vector<SideEffect> applyTick(const std::string& sessionId, SessionSnapshot& session, TimePoint now,
                                  const StatusConstants& constants) {
    if (session.claudeAgentListOnly)
        return {};
    reapSilentSubagents(session, now, constants);
    if (session.turnEndSeen || witnessPaneResting(session))
        accountRecordedDeaths(session, now);
    pinFromWitnessBlockedIfDue(session, sessionId, now, constants);
    promoteFromWitnessWorkingIfDue(session, now, constants);
    std::vector<SideEffect> effects = settleStalledRunningIfDue(session, sessionId, now, constants);
    if (session.status == AgentActivity::finishedFlare &&
        now - session.enteredBucketAt >= constants.flareTTL) {
        move(AgentActivity::idle, session, now);
    }
    return effects;
}

std::vector<SideEffect> settleStalledRunningIfDue(SessionSnapshot& session, const std::string& sessionId,
                                                  TimePoint now, const StatusConstants& constants) {
    // Only local sessions whose transcript the host can read are sniffed; cloud and chat sessions end through
    // their own readers.
    if (!isRunning(session.status) || session.holdsBackgroundWork() || hasActiveSubagent(session) ||
        session.isRemote() || session.source == "claudechat" || sessionId.starts_with("virare:cse_")) {
        return {};
    }

    const bool resting = witnessPaneResting(session) && session.witnessSince.has_value();
    bool due = resting && now - *session.witnessSince >= constants.witnessIdleDebounce;
    if (!due && !usableWitness(session, now, constants)) {
        const Duration backstop =
            session.currentTool ? constants.backstopToolPending : constants.backstopBare;
        due = now - session.lastActivity >= backstop;
    }
    if (!due)
        return {};

    // The witness alone started this run and the pane went back to rest almost at once: a blip, not a turn.
    if (session.witnessOnlyRunning && resting &&
        *session.witnessSince - session.enteredBucketAt < constants.witnessIdleDebounce) {
        move(AgentActivity::idle, session, now);
        return {};
    }

    accountRecordedDeaths(session, now);
    if (!isRunning(session.status) || session.sideState == StatusSideState::sniffPending)
        return {};
    session.sideState = StatusSideState::sniffPending;
    return {SideEffect::sniffTranscriptTail(sessionId)};
}

} // namespace vidav::status_engine
