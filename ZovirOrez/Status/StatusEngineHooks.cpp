// Hook events: the agents' own reports, the strongest evidence the engine gets.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"

namespace vidav::status_engine {

std::vector<SideEffect> applyHook(const HookEvent& event, SessionSnapshot& session, TimePoint now,
                                  const StatusConstants& constants) {
    const auto name = EventNormalizer::canonicalEvent(event.eventName);
    if (!name)
        return {};

    switch (*name) {
    case CanonicalEvent::userPromptSubmit: {
        const bool fromUser = !isBackgroundTaskResume(event);
        beginTurn(session, now, fromUser, fromUser, fromUser);
        if (!subagentId(event)) {
            // The main agent's prompt names the turn, so transcript interrupts can be matched to it.
            session.claudeTurnPromptId = payloadText(event, "prompt_id");
            session.claudeTurnStartedAt = now;
        }
        learnMonitorFromWake(event, session, now);
        completeLedgerTaskFromEnvelope(event, session, now);
        break;
    }
    case CanonicalEvent::preToolUse:
        // A tool is about to run: the turn is live again, whatever stopped it.
        resumeTurn(session, now);
        openLedgerEntryForExplicitLaunch(event, session, now);
        break;
    case CanonicalEvent::postToolUse:
        keepWorkingUnlessWaiting(session, now);
        applyLaunchResult(event, session, now);
        applyShellKill(event, session, now);
        learnMonitorFromArm(event, session, now);
        break;
    case CanonicalEvent::postToolUseFailure:
        keepWorkingUnlessWaiting(session, now);
        applyLaunchResult(event, session, now);
        break;
    case CanonicalEvent::permissionDenied:
    case CanonicalEvent::subagentStart:
    case CanonicalEvent::preCompact:
        keepWorkingUnlessWaiting(session, now);
        break;
    case CanonicalEvent::stop:
        restateLedger(event, session, now);
        endTurn(session, wasInterrupted(event), now, constants);
        break;
    case CanonicalEvent::afterAgentResponse:
        if (AgentSources::contains(AgentSources::ideCompletionSources, session.source)) {
            endTurn(session, false, now, constants);
        } else {
            keepWorkingUnlessWaiting(session, now);
        }
        break;
    case CanonicalEvent::taskRoundComplete:
        if (session.source == "cline") {
            // The agent's own name tells a cancelled task from a completed one.
            endTurn(session, event.eventName == "TaskCancel" || wasInterrupted(event), now, constants);
        } else {
            keepWorkingUnlessWaiting(session, now);
        }
        break;
    case CanonicalEvent::stopFailure:
        applyStopFailure(event, session, now);
        break;
    case CanonicalEvent::sessionStart:
        resetForSessionStart(session, now);
        break;
    case CanonicalEvent::sessionEnd: {
        const bool hasId = event.sessionId && !event.sessionId->empty();
        return {SideEffect::removeSession(hasId ? *event.sessionId : "default")};
    }
    case CanonicalEvent::notification:
        applyNotification(event, session, now, constants);
        break;
    case CanonicalEvent::elicitation: {
        session.elicitationHooksSeen = true;
        const bool hasId = event.sessionId && !event.sessionId->empty();
        openElicitation(hasId ? *event.sessionId : "default", session, now);
        break;
    }
    case CanonicalEvent::elicitationResult:
        session.elicitationHooksSeen = true;
        closeElicitation(session, now, constants);
        break;
    case CanonicalEvent::permissionRequest:
    case CanonicalEvent::subagentStop:
    case CanonicalEvent::postCompact:
        // Asks reach the engine as prompt inputs and subagent records are the reducer's: no status change.
        break;
    }
    return {};
}

void keepWorkingUnlessWaiting(SessionSnapshot& session, TimePoint now) {
    if (session.status != AgentActivity::needsInput)
        move(AgentActivity::working, session, now);
}

void resetForSessionStart(SessionSnapshot& session, TimePoint now) {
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

} // namespace vidav::status_engine
