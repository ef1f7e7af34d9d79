// The terminal multiplexer's pane readings: when they are trusted and what they may change.
#include "ZovirOrez/Status/StatusEngineRules.h"

#include <algorithm>

namespace vidav::status_engine {

namespace {

using PaneStatus = WitnessSample::PaneStatus;

bool isResting(std::optional<PaneStatus> status) {
    return status == PaneStatus::idle || status == PaneStatus::done;
}

/// Right after a turn ends the pane may still show the agent's last output scrolling: a "working" reading
/// then is an echo of the turn, not new work.
bool postStopWindowOpen(const SessionSnapshot& session, TimePoint now) {
    return session.postStopSuppressionUntil && now < *session.postStopSuppressionUntil;
}

/// A stand-in reading gives way to a real one the engine still trusts, and to an equal stand-in.
bool standInGivesWay(const WitnessSample& sample, const SessionSnapshot& session, TimePoint now,
                     const StatusConstants& constants) {
    if (!session.witnessStatus)
        return false;
    if (session.witnessIsStandIn)
        return *session.witnessStatus == sample.status;
    if (*session.witnessStatus != PaneStatus::unknown)
        return true;
    return session.witnessSince && now - *session.witnessSince < constants.witnessTrustWindow;
}

/// Removes the asks inferred without a hook connection; false when there were none.
bool releaseWitnessOwnedPrompts(SessionSnapshot& session, TimePoint now, const StatusConstants& constants) {
    const auto inferred = [](const OpenPrompt& prompt) {
        return prompt.origin == PromptOrigin::witness || prompt.origin == PromptOrigin::notification;
    };
    if (std::ranges::none_of(session.openPrompts, inferred))
        return false;
    const bool interrupted = std::ranges::any_of(session.openPrompts, [&](const OpenPrompt& prompt) {
        return inferred(prompt) && session.pendingInterruptAskIds.contains(prompt.id);
    });
    std::erase_if(session.openPrompts, inferred);

    settleAfterAsksClosed(session, interrupted, now, constants);
    return true;
}

void promoteFromWitness(SessionSnapshot& session, TimePoint now, const StatusConstants& constants) {
    if (session.status != AgentActivity::idle && session.status != AgentActivity::workingBackground)
        return;
    if (postStopWindowOpen(session, now))
        return;
    if (session.status == AgentActivity::idle) {
        // A card long at rest is not woken by a single reading; the tick's debounce may still do it.
        if (now - session.enteredBucketAt >= constants.deepRestPromotionGate)
            return;
        session.witnessOnlyRunning = true;
    }
    move(AgentActivity::working, session, now);
}

} // namespace

bool usableWitness(const SessionSnapshot& session, TimePoint now, const StatusConstants& constants) {
    if (session.witnessIsStandIn || !session.witnessStatus)
        return false;
    if (*session.witnessStatus != PaneStatus::unknown)
        return true;
    // "unknown" is trusted only briefly.
    return session.witnessSince && now - *session.witnessSince < constants.witnessTrustWindow;
}

void applyWitnessSample(const WitnessSample& sample, SessionSnapshot& session, TimePoint now,
                        const StatusConstants& constants) {
    if (sample.isStandIn && standInGivesWay(sample, session, now, constants))
        return;
    if (session.witnessStatus != sample.status || !session.witnessSince)
        session.witnessSince = now;
    session.witnessStatus = sample.status;
    session.witnessIsStandIn = sample.isStandIn;

    if (sample.isStandIn || sample.status == PaneStatus::blocked || sample.status == PaneStatus::unknown)
        return;
    session.witnessBlockedHysteresis = false;
    const bool released = releaseWitnessOwnedPrompts(session, now, constants);
    if (sample.status == PaneStatus::working) {
        promoteFromWitness(session, now, constants);
    } else if (released && isRunning(session.status)) {
        session.witnessOnlyRunning = true;
    }
}

void restartWitnessRestRun(SessionSnapshot& session, TimePoint now) {
    if (session.witnessIsStandIn) {
        // A stand-in said the pane rested; fresh activity proves it wrong.
        session.witnessStatus.reset();
        session.witnessSince.reset();
        session.witnessIsStandIn = false;
    } else if (isResting(session.witnessStatus) && session.witnessSince) {
        // The stall check measures the pane's rest from the newest activity.
        session.witnessSince = now;
    }
}

void pinFromWitnessBlockedIfDue(SessionSnapshot& session, const std::string& sessionId, TimePoint now,
                                const StatusConstants& constants) {
    if (session.witnessStatus != PaneStatus::blocked || session.witnessBlockedHysteresis)
        return;
    if (!session.witnessSince || now - *session.witnessSince < constants.witnessBlockedDebounce)
        return;
    const std::string id = SessionSnapshot::witnessPromptId(sessionId);
    const bool covered = std::ranges::any_of(session.openPrompts, [&](const OpenPrompt& prompt) {
        return prompt.origin == PromptOrigin::socket || prompt.id == id;
    });
    if (covered)
        return;
    openPrompt(OpenPrompt{id, PromptKind::permission, PromptOrigin::witness, now}, session, now);
}

void promoteFromWitnessWorkingIfDue(SessionSnapshot& session, TimePoint now,
                                    const StatusConstants& constants) {
    if (session.status != AgentActivity::idle || session.witnessStatus != PaneStatus::working ||
        session.witnessIsStandIn || !session.witnessSince ||
        now - *session.witnessSince < constants.witnessWorkingDebounce || postStopWindowOpen(session, now)) {
        return;
    }
    session.witnessOnlyRunning = true;
    move(AgentActivity::working, session, now);
}

} // namespace vidav::status_engine
