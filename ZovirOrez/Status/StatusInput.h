// Everything the status engine is fed: hooks, census, child tasks, prompts, transcript sniffs, witness
// samples, the ledger, the clock tick and card actions.
#pragma once

#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Session/WitnessSample.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptInterrupt.h"

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace vidav {

/// One input of `StatusEngine::apply`. Build it with the factory named after the case
/// (`StatusInput::hook(event)`, `StatusInput::tick(sessionId)`, `StatusInput::flareConfirmed()`).
struct StatusInput {
    /// The Claude agent-list census saw the session in this state.
    struct ClaudeAgentListObserved {
        ClaudeAgentList::Activity activity;
        bool operator==(const ClaudeAgentListObserved&) const = default;
    };
    struct ChildTasksObserved {
        ChildTaskObservation observation;
        bool operator==(const ChildTasksObserved&) const = default;
    };
    /// One hook event of the session's agent, already reduced into the session's metadata. Shared, or lent
    /// for the one `apply` that reads it (`lentHook`): the tool input of a large Write is a megabyte, and
    /// the engine only reads it.
    struct Hook {
        std::shared_ptr<const HookEvent> event;
        bool operator==(const Hook& other) const { return *event == *other.event; }
    };
    struct PromptOpened {
        OpenPrompt prompt;
        bool operator==(const PromptOpened&) const = default;
    };
    /// A child task's ask shown on the parent's card.
    struct ChildTaskAskOpened {
        OpenPrompt prompt;
        std::string child;
        bool operator==(const ChildTaskAskOpened&) const = default;
    };
    struct ChildTaskWorked {
        std::string child;
        bool operator==(const ChildTaskWorked&) const = default;
    };
    struct ChildTaskEnded {
        std::string child;
        bool operator==(const ChildTaskEnded&) const = default;
    };
    /// The prompt was answered or withdrawn.
    struct PromptResolved {
        std::string id;
        bool operator==(const PromptResolved&) const = default;
    };
    /// The hook connection that held the prompt closed before an answer was sent.
    struct PromptSocketDisconnected {
        std::string id;
        bool operator==(const PromptSocketDisconnected&) const = default;
    };
    struct FailureDetected {
        FailureInfo failure;
        bool fromSniff = false;
        bool operator==(const FailureDetected&) const = default;
    };
    struct LimitStallDetected {
        LimitStall stall;
        bool fromSniff = false;
        bool operator==(const LimitStallDetected&) const = default;
    };
    struct LimitStallCleared {
        LimitStall::Source source;
        bool operator==(const LimitStallCleared&) const = default;
    };
    struct ServerWaitDetected {
        ServerWait wait;
        bool fromSniff = false;
        bool operator==(const ServerWaitDetected&) const = default;
    };
    struct ServerWaitCleared {
        ServerWait::Source source;
        bool operator==(const ServerWaitCleared&) const = default;
    };
    /// The user moved the resting card's rest phase.
    struct RestMoved {
        SessionRestPhase phase;
        bool operator==(const RestMoved&) const = default;
    };
    struct TranscriptTurnInterrupted {
        ClaudeTranscriptInterrupt interrupt;
        bool operator==(const TranscriptTurnInterrupted&) const = default;
    };
    struct WitnessSampleTaken {
        WitnessSample sample;
        bool operator==(const WitnessSampleTaken&) const = default;
    };
    struct LedgerTaskCompleted {
        std::string toolUseId;
        bool operator==(const LedgerTaskCompleted&) const = default;
    };
    struct LedgerTaskDead {
        std::string toolUseId;
        bool operator==(const LedgerTaskDead&) const = default;
    };
    /// The periodic clock pass; `sessionId` is the session's key in the host's sessions.
    struct Tick {
        std::string sessionId;
        bool operator==(const Tick&) const = default;
    };
    struct FailureWithdrawnByContinuation {
        bool operator==(const FailureWithdrawnByContinuation&) const = default;
    };
    /// The transcript tail showed no error after a stall sniff.
    struct FlareConfirmed {
        bool operator==(const FlareConfirmed&) const = default;
    };
    struct FailureAcknowledged {
        bool operator==(const FailureAcknowledged&) const = default;
    };
    struct HumanAnswered {
        bool operator==(const HumanAnswered&) const = default;
    };
    struct FlareConsumed {
        bool operator==(const FlareConsumed&) const = default;
    };
    struct NeedsYouDismissed {
        bool operator==(const NeedsYouDismissed&) const = default;
    };
    struct SessionParked {
        bool operator==(const SessionParked&) const = default;
    };
    struct SessionUnparked {
        bool operator==(const SessionUnparked&) const = default;
    };
    struct SessionArchived {
        bool operator==(const SessionArchived&) const = default;
    };
    struct SessionUnarchived {
        bool operator==(const SessionUnarchived&) const = default;
    };
    /// The application stopped seeing the session's running turn.
    struct ObservationEnded {
        bool operator==(const ObservationEnded&) const = default;
    };
    /// A turn is known to have ended while it was not observed.
    struct UnobservedTurnEnded {
        bool operator==(const UnobservedTurnEnded&) const = default;
    };
    struct WitnessUnusable {
        bool operator==(const WitnessUnusable&) const = default;
    };

    /// The cases in their declared order, those with payloads first.
    using Value =
        std::variant<ClaudeAgentListObserved, ChildTasksObserved, Hook, PromptOpened, ChildTaskAskOpened,
                     ChildTaskWorked, ChildTaskEnded, PromptResolved, PromptSocketDisconnected,
                     FailureDetected, LimitStallDetected, LimitStallCleared, ServerWaitDetected,
                     ServerWaitCleared, RestMoved, TranscriptTurnInterrupted, WitnessSampleTaken,
                     LedgerTaskCompleted, LedgerTaskDead, Tick, FailureWithdrawnByContinuation,
                     FlareConfirmed, FailureAcknowledged, HumanAnswered, FlareConsumed, NeedsYouDismissed,
                     SessionParked, SessionUnparked, SessionArchived, SessionUnarchived, ObservationEnded,
                     UnobservedTurnEnded, WitnessUnusable>;
    Value value;

    static StatusInput claudeAgentListObserved(ClaudeAgentList::Activity activity) {
        return {ClaudeAgentListObserved{activity}};
    }
    static StatusInput childTasksObserved(ChildTaskObservation observation) {
        return {ChildTasksObserved{std::move(observation)}};
    }
    static StatusInput hook(HookEvent event) {
        return {Hook{std::make_shared<const HookEvent>(std::move(event))}};
    }
    /// The event without a copy: the input must not outlive `event`.
    static StatusInput lentHook(const HookEvent& event) {
        return {Hook{std::shared_ptr<const HookEvent>(std::shared_ptr<const HookEvent>(), &event)}};
    }
    static StatusInput promptOpened(OpenPrompt prompt) { return {PromptOpened{std::move(prompt)}}; }
    static StatusInput childTaskAskOpened(OpenPrompt prompt, std::string child) {
        return {ChildTaskAskOpened{std::move(prompt), std::move(child)}};
    }
    static StatusInput childTaskWorked(std::string child) { return {ChildTaskWorked{std::move(child)}}; }
    static StatusInput childTaskEnded(std::string child) { return {ChildTaskEnded{std::move(child)}}; }
    static StatusInput promptResolved(std::string id) { return {PromptResolved{std::move(id)}}; }
    static StatusInput promptSocketDisconnected(std::string id) {
        return {PromptSocketDisconnected{std::move(id)}};
    }
    static StatusInput failureDetected(FailureInfo failure, bool fromSniff) {
        return {FailureDetected{std::move(failure), fromSniff}};
    }
    static StatusInput limitStallDetected(LimitStall stall, bool fromSniff) {
        return {LimitStallDetected{std::move(stall), fromSniff}};
    }
    static StatusInput limitStallCleared(LimitStall::Source source) { return {LimitStallCleared{source}}; }
    static StatusInput serverWaitDetected(ServerWait wait, bool fromSniff) {
        return {ServerWaitDetected{std::move(wait), fromSniff}};
    }
    static StatusInput serverWaitCleared(ServerWait::Source source) { return {ServerWaitCleared{source}}; }
    static StatusInput restMoved(SessionRestPhase phase) { return {RestMoved{phase}}; }
    static StatusInput transcriptTurnInterrupted(ClaudeTranscriptInterrupt interrupt) {
        return {TranscriptTurnInterrupted{std::move(interrupt)}};
    }
    static StatusInput witnessSample(WitnessSample sample) { return {WitnessSampleTaken{sample}}; }
    static StatusInput ledgerTaskCompleted(std::string toolUseId) {
        return {LedgerTaskCompleted{std::move(toolUseId)}};
    }
    static StatusInput ledgerTaskDead(std::string toolUseId) {
        return {LedgerTaskDead{std::move(toolUseId)}};
    }
    static StatusInput tick(std::string sessionId) { return {Tick{std::move(sessionId)}}; }
    static StatusInput failureWithdrawnByContinuation() { return {FailureWithdrawnByContinuation{}}; }
    static StatusInput flareConfirmed() { return {FlareConfirmed{}}; }
    static StatusInput failureAcknowledged() { return {FailureAcknowledged{}}; }
    static StatusInput humanAnswered() { return {HumanAnswered{}}; }
    static StatusInput flareConsumed() { return {FlareConsumed{}}; }
    static StatusInput needsYouDismissed() { return {NeedsYouDismissed{}}; }
    static StatusInput sessionParked() { return {SessionParked{}}; }
    static StatusInput sessionUnparked() { return {SessionUnparked{}}; }
    static StatusInput sessionArchived() { return {SessionArchived{}}; }
    static StatusInput sessionUnarchived() { return {SessionUnarchived{}}; }
    static StatusInput observationEnded() { return {ObservationEnded{}}; }
    static StatusInput unobservedTurnEnded() { return {UnobservedTurnEnded{}}; }
    static StatusInput witnessUnusable() { return {WitnessUnusable{}}; }

    bool operator==(const StatusInput&) const = default;
};

} // namespace vidav
