// Dispatch of every input, the move primitive, the census and the card actions.
#include "ZovirOrez/Status/StatusEngine.h"

#include "ZovirOrez/Status/StatusEngineRules.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/Text.h"

#include <type_traits>
#include <utility>

namespace vidav {

using namespace status_engine;

StatusEngine::StatusEngine(std::function<TimePoint()> clock, StatusConstants constants)
    : clock_{std::move(clock)}, constants_(constants) {}

StatusEngine::StatusEngine(VidavClock clock, StatusConstants constants)
    : clock_(std::move(clock)), constants_(constants) {}

std::vector<SideEffect> StatusEngine::apply(const StatusInput& input, SessionSnapshot& session) const {
    // One input is one change of the card: passing through another bucket on the way (a census wait
    // dropped to idle just before a real ask opens) is no move, and the card keeps its age and its place.
    const StatusBucket bucketBefore = bucket(session.status);
    const TimePoint enteredBefore = session.enteredBucketAt;
    std::vector<SideEffect> effects = applyInput(input, session);
    if (bucket(session.status) == bucketBefore)
        session.enteredBucketAt = enteredBefore;
    return effects;
}

bool StatusEngine::tickMayAct(const SessionSnapshot& session) const {
    return status_engine::tickMayAct(session);
}

std::vector<SideEffect> StatusEngine::applyInput(const StatusInput& input, SessionSnapshot& session) const {
    const TimePoint now = clock_();
    using In = StatusInput;
    return std::visit(
        [&](const auto& in) -> std::vector<SideEffect> {
            using Case = std::decay_t<decltype(in)>;
            if constexpr (std::is_same_v<Case, In::ClaudeAgentListObserved>) {
                observeCensus(in.activity, session, now);
            } else if constexpr (std::is_same_v<Case, In::ChildTasksObserved>) {
                applyChildTasks(in.observation, session, now);
            } else if constexpr (std::is_same_v<Case, In::Hook>) {
                takeLiveAuthority(session, now);
                session.witnessOnlyRunning = false;
                session.childTaskRunning = false;
                session.childTaskEpisodeChildren.clear();
                noteClaudeTurnPromptId(*in.event, session);
                return applyHook(*in.event, session, now, constants_);
            } else if constexpr (std::is_same_v<Case, In::PromptOpened>) {
                takeLiveAuthority(session, now);
                session.witnessOnlyRunning = false;
                session.pendingInterruptAskIds.clear();
                openPrompt(in.prompt, session, now);
            } else if constexpr (std::is_same_v<Case, In::ChildTaskAskOpened>) {
                const bool tracked = session.isAtRest() || session.childTaskRunning;
                takeLiveAuthority(session, now);
                session.witnessOnlyRunning = false;
                session.pendingInterruptAskIds.clear();
                openPrompt(in.prompt, session, now);
                if (tracked) {
                    session.childTaskRunning = true;
                    if (!in.child.empty())
                        session.childTaskEpisodeChildren.insert(in.child);
                }
            } else if constexpr (std::is_same_v<Case, In::ChildTaskWorked>) {
                const bool tracked = session.isAtRest() || session.childTaskRunning;
                takeLiveAuthority(session, now);
                if (session.status != AgentActivity::needsInput)
                    move(AgentActivity::working, session, now);
                if (tracked) {
                    session.childTaskRunning = true;
                    if (!in.child.empty())
                        session.childTaskEpisodeChildren.insert(in.child);
                }
            } else if constexpr (std::is_same_v<Case, In::ChildTaskEnded>) {
                endHookedChildTask(in.child, session, now);
            } else if constexpr (std::is_same_v<Case, In::PromptResolved>) {
                resolvePrompt(in.id, session, now);
            } else if constexpr (std::is_same_v<Case, In::PromptSocketDisconnected>) {
                disconnectPrompt(in.id, session, now, constants_);
            } else if constexpr (std::is_same_v<Case, In::FailureDetected>) {
                // A sniff answer counts only while the engine still waits for it.
                if (in.fromSniff && session.sideState != StatusSideState::sniffPending)
                    return {};
                pinFailure(in.failure, session, now);
            } else if constexpr (std::is_same_v<Case, In::LimitStallDetected>) {
                if (in.fromSniff && session.sideState != StatusSideState::sniffPending)
                    return {};
                applyLimitStall(in.stall, session, now);
            } else if constexpr (std::is_same_v<Case, In::ServerWaitDetected>) {
                if (in.fromSniff && session.sideState != StatusSideState::sniffPending)
                    return {};
                applyServerWait(in.wait, session, now);
            } else if constexpr (std::is_same_v<Case, In::LimitStallCleared>) {
                // Whatever source reported the all-clear, and whatever source the stall came from.
                session.limitStall.reset();
            } else if constexpr (std::is_same_v<Case, In::ServerWaitCleared>) {
                session.serverWait.reset();
            } else if constexpr (std::is_same_v<Case, In::RestMoved>) {
                moveRest(in.phase, session, now);
            } else if constexpr (std::is_same_v<Case, In::TranscriptTurnInterrupted>) {
                applyTranscriptInterrupt(in.interrupt, session, now, constants_);
            } else if constexpr (std::is_same_v<Case, In::WitnessSampleTaken>) {
                if (!session.claudeAgentListOnly)
                    applyWitnessSample(in.sample, session, now, constants_);
            } else if constexpr (std::is_same_v<Case, In::LedgerTaskCompleted> ||
                                 std::is_same_v<Case, In::LedgerTaskDead>) {
                removeLedgerEntries({in.toolUseId}, session, now);
            } else if constexpr (std::is_same_v<Case, In::Tick>) {
                return applyTick(in.sessionId, session, now, constants_);
            } else if constexpr (std::is_same_v<Case, In::FailureWithdrawnByContinuation>) {
                withdrawFailureOnContinuation(session, now);
            } else if constexpr (std::is_same_v<Case, In::FlareConfirmed>) {
                confirmFlare(session, now);
            } else if constexpr (std::is_same_v<Case, In::FailureAcknowledged>) {
                session.failureAcknowledged = true;
                if (session.status == AgentActivity::needsInput && session.openPrompts.empty()) {
                    move(AgentActivity::idle, session, now);
                }
            } else if constexpr (std::is_same_v<Case, In::HumanAnswered>) {
                clearFailureAndStops(session);
            } else if constexpr (std::is_same_v<Case, In::FlareConsumed>) {
                if (session.status == AgentActivity::finishedFlare)
                    move(AgentActivity::idle, session, now);
            } else if constexpr (std::is_same_v<Case, In::NeedsYouDismissed>) {
                dismissNeedsYou(session, now);
            } else if constexpr (std::is_same_v<Case, In::SessionParked>) {
                session.parked = true;
            } else if constexpr (std::is_same_v<Case, In::SessionUnparked>) {
                session.parked = false;
                session.lastActivity = now;
            } else if constexpr (std::is_same_v<Case, In::SessionArchived>) {
                // A card that waits for the user is never archived out of sight.
                if (session.status != AgentActivity::needsInput) {
                    session.archived = true;
                    session.archivedAt = now;
                }
            } else if constexpr (std::is_same_v<Case, In::SessionUnarchived>) {
                if (session.archived) {
                    session.archived = false;
                    session.archivedAt.reset();
                    session.lastActivity = now;
                }
            } else if constexpr (std::is_same_v<Case, In::ObservationEnded>) {
                restUnobservedTurn(session, now);
            } else if constexpr (std::is_same_v<Case, In::UnobservedTurnEnded>) {
                endUnobservedTurn(session, now, constants_);
            } else if constexpr (std::is_same_v<Case, In::WitnessUnusable>) {
                session.witnessStatus.reset();
                session.witnessSince.reset();
                session.witnessIsStandIn = false;
            } else {
                static_assert(std::is_same_v<Case, void>, "every input case is dispatched");
            }
            return {};
        },
        input.value);
}

void StatusEngine::applyTurnStart(SessionSnapshot& session, bool realInteraction) const {
    status_engine::applyTurnStart(session, realInteraction, clock_());
}

void StatusEngine::applyTurnEnd(SessionSnapshot& session, bool interrupted) const {
    status_engine::applyTurnEnd(session, interrupted, clock_(), constants_);
}

void StatusEngine::applyTurnActivity(SessionSnapshot& session) const {
    status_engine::applyTurnActivity(session, clock_());
}

std::optional<ReapedSubagentDeath> StatusEngine::applyCompletionFromReapedSubagent(const std::string& agentId,
                                                                                   SessionSnapshot& session,
                                                                                   TimePoint now) const {
    return status_engine::applyCompletionFromReapedSubagent(agentId, session, now);
}

} // namespace vidav

namespace vidav::status_engine {

std::optional<std::string> payloadText(const HookEvent& event, const char* key) {
    if (!event.rawJSON.is_object())
        return std::nullopt;
    const auto found = event.rawJSON.find(key);
    if (found == event.rawJSON.end() || !found->is_string())
        return std::nullopt;
    return trimmedNonEmpty(found->get_ref<const std::string&>());
}

std::optional<std::string> subagentId(const HookEvent& event) {
    if (!event.agentId)
        return std::nullopt;
    return trimmedNonEmpty(*event.agentId);
}

void move(AgentActivity target, SessionSnapshot& session, TimePoint now, bool suppressFlare) {
    if (target == AgentActivity::finishedFlare && session.holdsUnseenFailure()) {
        // An unseen failure outranks the finish: the card keeps asking for attention.
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
        return;
    }
    session.flareSuppressed = target == AgentActivity::finishedFlare ? suppressFlare : false;
    if (target != AgentActivity::needsInput)
        session.pendingInterruptAskIds.clear();
    session.setStatus(target, now);
}

void takeLiveAuthority(SessionSnapshot& session, TimePoint now) {
    if (session.claudeAgentListOnly && session.status == AgentActivity::needsInput &&
        session.openPrompts.empty() && !session.holdsUnseenFailure()) {
        move(AgentActivity::idle, session, now);
    }
    session.claudeAgentListOnly = false;
}

void observeCensus(ClaudeAgentList::Activity activity, SessionSnapshot& session, TimePoint now) {
    // The census speaks only for cards that no hook has confirmed yet.
    if (session.source != "claude" || !session.claudeAgentListOnly || !session.openPrompts.empty() ||
        session.holdsUnseenFailure()) {
        return;
    }
    switch (activity) {
    case ClaudeAgentList::Activity::working:
        session.needsYouDismissLatch = false;
        move(AgentActivity::working, session, now);
        break;
    case ClaudeAgentList::Activity::waiting:
        // The user dismissed this wait already; the census must not raise it again.
        if (session.needsYouDismissLatch)
            break;
        session.flareSuppressed = false;
        session.setStatus(AgentActivity::needsInput, now);
        break;
    case ClaudeAgentList::Activity::idle:
        session.needsYouDismissLatch = false;
        move(AgentActivity::idle, session, now);
        break;
    case ClaudeAgentList::Activity::unknown:
        if (session.status == AgentActivity::needsInput)
            move(AgentActivity::idle, session, now);
        break;
    }
}

void moveRest(SessionRestPhase phase, SessionSnapshot& session, TimePoint now) {
    if (!session.isAtRest())
        return;
    session.manualRestPhase = phase;
    session.lastActivity = now;
}

void confirmFlare(SessionSnapshot& session, TimePoint now) {
    if (session.sideState != StatusSideState::sniffPending)
        return;
    session.sideState = StatusSideState::none;
    move(AgentActivity::finishedFlare, session, now, session.turnEndStamped && session.interrupted);
}

} // namespace vidav::status_engine
