// Asks: permission requests and questions that wait for the user, from every origin.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include <algorithm>

namespace vidav::status_engine {

namespace {

bool isInferred(const OpenPrompt& prompt) {
    return prompt.origin == PromptOrigin::witness || prompt.origin == PromptOrigin::notification;
}

} // namespace

void openPrompt(const OpenPrompt& prompt, SessionSnapshot& session, TimePoint now) {
    // A real ask replaces the ones inferred from a pane or a notification.
    if (prompt.origin == PromptOrigin::socket)
        std::erase_if(session.openPrompts, isInferred);
    // A new ask takes the card out of its rest phase and out of the archive.
    session.needsYouDismissLatch = false;
    session.manualRestPhase.reset();
    session.archived = false;
    session.archivedAt.reset();
    session.openPrompt(prompt, now);
    session.flareSuppressed = false;
    session.setStatus(AgentActivity::needsInput, now);
}

void resolvePrompt(const std::string& id, SessionSnapshot& session, TimePoint now) {
    const auto isThisSocketAsk = [&](const OpenPrompt& prompt) {
        return prompt.id == id && prompt.origin == PromptOrigin::socket;
    };
    if (std::ranges::none_of(session.openPrompts, isThisSocketAsk))
        return;
    std::erase_if(session.openPrompts, isThisSocketAsk);
    std::erase_if(session.openPrompts,
                  [](const OpenPrompt& prompt) { return prompt.origin == PromptOrigin::notification; });
    session.witnessBlockedHysteresis = true;
    if (session.openPrompts.empty() && !session.holdsUnseenFailure()) {
        // The agent carries on with the answer.
        move(AgentActivity::working, session, now);
    } else {
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
    }
}

void disconnectPrompt(const std::string& id, SessionSnapshot& session, TimePoint now,
                      const StatusConstants& constants) {
    const auto ask = std::ranges::find_if(session.openPrompts, [&](const OpenPrompt& prompt) {
        return prompt.id == id && prompt.origin == PromptOrigin::socket;
    });
    if (ask == session.openPrompts.end())
        return;

    if (session.witnessStatus == WitnessSample::PaneStatus::blocked &&
        usableWitness(session, now, constants)) {
        // The agent still waits in its terminal: keep the ask, now owned by the witness.
        ask->origin = PromptOrigin::witness;
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
        return;
    }

    const bool interrupted = session.pendingInterruptAskIds.contains(ask->id);
    session.openPrompts.erase(ask);
    std::erase_if(session.openPrompts,
                  [](const OpenPrompt& prompt) { return prompt.origin == PromptOrigin::notification; });
    session.witnessBlockedHysteresis = true;

    settleAfterAsksClosed(session, interrupted, now, constants);
}

void dismissNeedsYou(SessionSnapshot& session, TimePoint now) {
    if (session.status != AgentActivity::needsInput)
        return;
    for (const OpenPrompt& prompt : session.openPrompts) {
        if (prompt.origin == PromptOrigin::childTask)
            session.dismissedChildTaskWaits.insert(prompt.id);
    }
    session.openPrompts.clear();
    session.needsYouDismissLatch = true;
    session.witnessBlockedHysteresis = true;
    session.sideState = StatusSideState::none;
    if (session.failure)
        session.failureAcknowledged = true;

    if (session.limitStall) {
        move(AgentActivity::idle, session, now);
    } else if (hasActiveSubagent(session)) {
        move(AgentActivity::working, session, now);
    } else if (session.holdsBackgroundWork()) {
        move(AgentActivity::workingBackground, session, now);
    } else {
        move(AgentActivity::idle, session, now);
    }
}

void applyTranscriptInterrupt(const ClaudeTranscriptInterrupt& interrupt, SessionSnapshot& session,
                              TimePoint now, const StatusConstants& constants) {
    if (session.claudeAgentListOnly)
        return;

    // The record must belong to the current turn: by prompt id when both sides have one, else by time.
    if (interrupt.promptId && session.claudeTurnPromptId) {
        if (*interrupt.promptId != *session.claudeTurnPromptId)
            return;
    } else if (!interrupt.occurredAt || !session.claudeTurnStartedAt ||
               *interrupt.occurredAt < *session.claudeTurnStartedAt) {
        return;
    }
    if (session.turnEndStamped || session.limitStall || session.serverWait)
        return;

    if (isRunning(session.status)) {
        session.sideState = StatusSideState::none;
        endTurn(session, true, now, constants);
    } else if (session.status == AgentActivity::needsInput) {
        if (session.openPrompts.empty()) {
            endTurn(session, true, now, constants);
        } else {
            // The asks keep waiting; whichever of them later goes away unanswered ends the turn interrupted.
            session.pendingInterruptAskIds.clear();
            for (const OpenPrompt& prompt : session.openPrompts)
                session.pendingInterruptAskIds.insert(prompt.id);
        }
    } else if (session.status == AgentActivity::finishedFlare && !session.flareSuppressed) {
        session.interrupted = true;
        session.turnEndStamped = true;
        session.turnEndSeen = true;
        session.sideState = StatusSideState::none;
        move(AgentActivity::finishedFlare, session, now, true);
    }
}

void settleAfterAsksClosed(SessionSnapshot& session, bool interrupted, TimePoint now,
                           const StatusConstants& constants) {
    if (!session.openPrompts.empty()) {
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
    } else if (!session.holdsUnseenFailure()) {
        move(AgentActivity::working, session, now);
        if (interrupted)
            endTurn(session, true, now, constants);
    } else {
        if (interrupted)
            endTurn(session, true, now, constants);
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
    }
}

} // namespace vidav::status_engine
