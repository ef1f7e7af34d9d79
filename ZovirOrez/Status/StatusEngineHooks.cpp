// Hook events: the agents' own reports, the strongest evidence the engine gets.
#include "ZovirOrez/Status/StatusEngine.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Status/StatusEngineSupport.h"

namespace vidav {

using namespace status_engine;

std::vector<SideEffect> StatusEngine::applyHook(const HookEvent& event, SessionSnapshot& session,
                                                TimePoint now) const {
    const std::string name = EventNormalizer::normalize(event.eventName);

    if (name == "UserPromptSubmit") {
        const bool fromUser = !isBackgroundTaskResume(event);
        beginTurn(session, now, fromUser, fromUser, fromUser);
        if (!subagentId(event)) {
            // The main agent's prompt names the turn, so transcript interrupts can be matched to it.
            session.claudeTurnPromptId = payloadText(event, "prompt_id");
            session.claudeTurnStartedAt = now;
        }
        learnMonitorFromWake(event, session, now);
        completeLedgerTaskFromEnvelope(event, session, now);
    } else if (name == "PreToolUse") {
        // A tool is about to run: the turn is live again, whatever stopped it.
        resumeTurn(session, now);
        openLedgerEntryForExplicitLaunch(event, session, now);
    } else if (name == "PostToolUse") {
        keepWorkingUnlessWaiting(session, now);
        applyLaunchResult(event, session, now);
        applyShellKill(event, session, now);
        learnMonitorFromArm(event, session, now);
    } else if (name == "PostToolUseFailure") {
        keepWorkingUnlessWaiting(session, now);
        applyLaunchResult(event, session, now);
    } else if (name == "PermissionDenied" || name == "SubagentStart" || name == "PreCompact") {
        keepWorkingUnlessWaiting(session, now);
    } else if (name == "Stop") {
        restateLedger(event, session, now);
        endTurn(session, wasInterrupted(event), now);
    } else if (name == "AfterAgentResponse") {
        if (AgentSources::contains(AgentSources::ideCompletionSources, session.source)) {
            endTurn(session, false, now);
        } else {
            keepWorkingUnlessWaiting(session, now);
        }
    } else if (name == "TaskRoundComplete") {
        if (session.source == "cline") {
            endTurn(session, event.eventName == "TaskCancel" || wasInterrupted(event), now);
        } else {
            keepWorkingUnlessWaiting(session, now);
        }
    } else if (name == "StopFailure") {
        applyStopFailure(event, session, now);
    } else if (name == "SessionStart") {
        resetForSessionStart(session, now);
    } else if (name == "SessionEnd") {
        const bool hasId = event.sessionId && !event.sessionId->empty();
        return {SideEffect::removeSession(hasId ? *event.sessionId : "default")};
    } else if (name == "Notification") {
        applyNotification(event, session, now);
    } else if (name == "Elicitation") {
        session.elicitationHooksSeen = true;
        const bool hasId = event.sessionId && !event.sessionId->empty();
        openElicitation(hasId ? *event.sessionId : "default", session, now);
    } else if (name == "ElicitationResult") {
        session.elicitationHooksSeen = true;
        closeElicitation(session, now);
    }
    return {};
}

void StatusEngine::keepWorkingUnlessWaiting(SessionSnapshot& session, TimePoint now) const {
    if (session.status != AgentActivity::needsInput)
        move(AgentActivity::working, session, now);
}

void StatusEngine::resetForSessionStart(SessionSnapshot& session, TimePoint now) const {
    session.turnEndSeen = false;
    session.turnEndStamped = false;
    session.unobservedRestPending = false;
    session.claudeTurnPromptId.reset();
    session.claudeTurnStartedAt.reset();
    session.pendingInterruptAskIds.clear();
    session.failure.reset();
    session.failureAcknowledged = false;
    session.recordedSubagentDeaths.clear();
    session.reapedSubagentDeaths.clear();
    session.lastTailError.reset();
    session.limitStall.reset();
    session.serverWait.reset();
    session.isTombstone = false;
    move(AgentActivity::idle, session, now);
}

} // namespace vidav
