// The three unhappy ends of a turn: an error that waits to be seen, a usage-limit stall and a server wait.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include <algorithm>

namespace vidav::status_engine {

namespace {

/// The failure text as agents write error kinds: "invalid_request" reads "invalid request".
std::string spacedErrorText(std::string text) {
    std::ranges::replace(text, '_', ' ');
    return text;
}

/// A stored stop gives way to a new one unless it is newer; equal times replace.
template <typename Stop> void keepNewest(std::optional<Stop>& stored, const Stop& incoming) {
    if (!stored || stored->occurredAt <= incoming.occurredAt)
        stored = incoming;
}

} // namespace

FailureInfo failure(const HookEvent& event, TimePoint now) {
    const auto errorText = payloadText(event, "error");
    auto lastMessage = payloadText(event, "last_assistant_message");
    if (errorText)
        return FailureInfo{spacedErrorText(*errorText), std::move(lastMessage), now};
    return FailureInfo{lastMessage.value_or("the turn ended abnormally"), std::nullopt, now};
}

std::optional<LimitStall> limitStall(const HookEvent& event, TimePoint now) {
    return LimitStall::make(payloadText(event, "error"), payloadText(event, "last_assistant_message"),
                            std::nullopt, now, LimitStall::Source::stopFailure);
}

std::optional<ServerWait> serverWait(const HookEvent& event, TimePoint now) {
    // Unlike a wait read from a transcript, a stop-failure wait needs the agent's sentence.
    auto lastMessage = payloadText(event, "last_assistant_message");
    if (!lastMessage)
        return std::nullopt;
    return ServerWait::make(payloadText(event, "error"), std::move(lastMessage), now,
                            ServerWait::Source::stopFailure);
}

void applyStopFailure(const HookEvent& event, SessionSnapshot& session, TimePoint now) {
    const auto stall = limitStall(event, now);
    const auto wait = serverWait(event, now);
    if (const auto agentId = subagentId(event)) {
        // A subagent's stop is the subagent's; the session's own status is not touched.
        applySubagentStopFailure(*agentId, event, session, now);
        return;
    }
    session.turnEndSeen = true;
    if (stall) {
        applyLimitStall(*stall, session, now);
    } else if (!wait) {
        pinFailure(failure(event, now), session, now);
    } else {
        applyServerWait(*wait, session, now);
    }
}

void pinFailure(const FailureInfo& failure, SessionSnapshot& session, TimePoint now) {
    // The first unseen failure wins; a seen one gives way to the next.
    if (!session.failure || session.failureAcknowledged) {
        session.failure = failure;
        session.failureAcknowledged = false;
        session.limitStall.reset();
    }
    // Even a dropped second failure brings an archived card back and demands attention.
    session.sideState = StatusSideState::none;
    session.archived = false;
    session.archivedAt.reset();
    session.flareSuppressed = false;
    session.setStatus(AgentActivity::needsInput, now);
}

void applyLimitStall(const LimitStall& stall, SessionSnapshot& session, TimePoint now) {
    session.sideState = StatusSideState::none;
    keepNewest(session.limitStall, stall);
    absorbRecordedDeaths(session);
    withdrawFailurePinnedFromAbsorbedDeaths(session, now);
    if (!isRunning(session.status))
        return;
    if (session.holdsUnseenFailure()) {
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
    } else {
        // A turn stopped by the usage limit rests silently: no flare.
        move(AgentActivity::idle, session, now);
    }
}

void applyServerWait(const ServerWait& wait, SessionSnapshot& session, TimePoint now) {
    session.sideState = StatusSideState::none;
    keepNewest(session.serverWait, wait);
    if (session.holdsUnseenFailure()) {
        if (isRunning(session.status)) {
            session.flareSuppressed = false;
            session.setStatus(AgentActivity::needsInput, now);
        }
    } else if (isRunning(session.status)) {
        move(continuationActivity(session), session, now);
    }
}

AgentActivity continuationActivity(const SessionSnapshot& session) {
    if (hasActiveSubagent(session))
        return AgentActivity::working;
    if (session.holdsBackgroundWork())
        return AgentActivity::workingBackground;
    return AgentActivity::idle;
}

void withdrawFailureOnContinuation(SessionSnapshot& session, TimePoint now) {
    if (!session.failure)
        return;
    clearFailureAndStops(session);
    if (session.status == AgentActivity::needsInput && session.openPrompts.empty()) {
        move(continuationActivity(session), session, now);
    }
}

void clearFailureAndStops(SessionSnapshot& session) {
    session.failure.reset();
    session.failureAcknowledged = false;
    session.lastTailError.reset();
    session.limitStall.reset();
    session.serverWait.reset();
}

} // namespace vidav::status_engine
