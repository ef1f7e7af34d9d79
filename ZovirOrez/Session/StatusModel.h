// The small values in which the status engine and driver keep what they know about one session: its activity
// and bucket, open prompts, why it stopped, its background-task ledger and its dead subagents.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

/// What a session (or a subagent) is doing. Stored as the case name.
enum class AgentActivity {
    working,           ///< running a turn
    workingBackground, ///< the turn ended, but work it launched goes on in the background
    needsInput,        ///< a permission or question waits for the user, or a failure waits to be seen
    finishedFlare,     ///< the turn has just finished (the brief "done" state)
    idle,              ///< at rest
};

constexpr std::array<EnumName<AgentActivity>, 5> enumNames(AgentActivity) {
    return {{{AgentActivity::working, "working"},
             {AgentActivity::workingBackground, "workingBackground"},
             {AgentActivity::needsInput, "needsInput"},
             {AgentActivity::finishedFlare, "finishedFlare"},
             {AgentActivity::idle, "idle"}}};
}

/// The group the panel sorts a session into. Ordered by raw value: an ascending sort puts needsYou first.
enum class StatusBucket : int { needsYou = 0, running = 1, idle = 2 };

StatusBucket bucket(AgentActivity activity);
/// Working, in the background or in the foreground, or waiting on the user: neither finished nor at rest.
[[nodiscard]] bool isActive(AgentActivity activity);

/// `sniffPending`: the engine asked its host to read the transcript tail for an error and waits for the
/// answer before it shows the finished flare.
enum class StatusSideState { none, sniffPending };

enum class PromptKind { question, permission };

constexpr std::array<EnumName<PromptKind>, 2> enumNames(PromptKind) {
    return {{{PromptKind::question, "question"}, {PromptKind::permission, "permission"}}};
}

/// Where an open prompt came from.
enum class PromptOrigin {
    socket,       ///< a waiting hook connection holds it
    witness,      ///< inferred from a multiplexer pane reported as blocked
    notification, ///< from a notification hook
    childTask,    ///< a child task's ask shown on its parent's card
    elicitation,  ///< from an elicitation hook
};

constexpr std::array<EnumName<PromptOrigin>, 5> enumNames(PromptOrigin) {
    return {{{PromptOrigin::socket, "socket"},
             {PromptOrigin::witness, "witness"},
             {PromptOrigin::notification, "notification"},
             {PromptOrigin::childTask, "childTask"},
             {PromptOrigin::elicitation, "elicitation"}}};
}

/// A question or permission waiting for the user. `id` is unique within one session's open prompts.
struct OpenPrompt {
    std::string id;
    PromptKind kind = PromptKind::question;
    PromptOrigin origin = PromptOrigin::socket;
    TimePoint openedAt{};

    bool operator==(const OpenPrompt&) const = default;

    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<OpenPrompt> fromJSON(const JSONValue& json);
    /// Reads the fields of the object `reader` is on (see JSONReader).
    void decodeFields(JSONReader& reader);
};

/// Why a session stopped on an error, and what the user can do about it.
struct FailureInfo {
    std::string reason;
    std::optional<std::string> recoveryHint;
    TimePoint occurredAt{};

    bool operator==(const FailureInfo&) const = default;

    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<FailureInfo> fromJSON(const JSONValue& json);
    /// Reads the fields of the object `reader` is on (see JSONReader).
    void decodeFields(JSONReader& reader);
};

/// An error kind as rules compare it: trimmed, every "_" a space, lower-cased ("Rate_Limit " → "rate limit").
std::string normalizedErrorKind(std::string_view errorKind);

/// A stop on a usage limit.
struct LimitStall {
    /// Whether the stall was read from the transcript or from a stop-failure hook.
    enum class Source { transcript, stopFailure };

    std::string sentence; ///< the limit sentence the source reported, trimmed
    std::optional<std::string> window;
    TimePoint occurredAt{};
    Source source = Source::transcript;

    bool operator==(const LimitStall&) const = default;

    /// A stall only for an error kind that normalises to "rate limit" and a sentence that is not blank.
    /// Sentence and window are trimmed; a blank window is stored as absent.
    [[nodiscard]] static std::optional<LimitStall> make(const std::optional<std::string>& errorToken,
                                                        const std::optional<std::string>& sentence,
                                                        const std::optional<std::string>& window,
                                                        TimePoint occurredAt, Source source);

    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<LimitStall> fromJSON(const JSONValue& json);
    /// Reads the fields of the object `reader` is on (see JSONReader).
    void decodeFields(JSONReader& reader);
};

constexpr std::array<EnumName<LimitStall::Source>, 2> enumNames(LimitStall::Source) {
    return {
        {{LimitStall::Source::transcript, "transcript"}, {LimitStall::Source::stopFailure, "stopFailure"}}};
}

/// A stop on a server error.
struct ServerWait {
    /// Whether the wait was read from the transcript or from a stop-failure hook.
    enum class Source { transcript, stopFailure };

    std::optional<std::string> sentence;
    TimePoint occurredAt{};
    Source source = Source::transcript;

    bool operator==(const ServerWait&) const = default;

    /// A wait only for an error kind that normalises to "server error". The sentence is trimmed; a blank or
    /// absent one is stored as absent and does not prevent the wait.
    [[nodiscard]] static std::optional<ServerWait> make(const std::optional<std::string>& errorToken,
                                                        const std::optional<std::string>& sentence,
                                                        TimePoint occurredAt, Source source);

    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<ServerWait> fromJSON(const JSONValue& json);
    /// Reads the fields of the object `reader` is on (see JSONReader).
    void decodeFields(JSONReader& reader);
};

constexpr std::array<EnumName<ServerWait::Source>, 2> enumNames(ServerWait::Source) {
    return {
        {{ServerWait::Source::transcript, "transcript"}, {ServerWait::Source::stopFailure, "stopFailure"}}};
}

/// A subagent that went silent and was reaped, or stopped on a failure, kept so the card can account for it.
/// Sessions keep these by the subagent id under which they knew it.
struct ReapedSubagentDeath {
    std::string agentType;
    std::string reason;
    bool pinned = false;
    std::optional<TimePoint> sealedAt;
    bool absorbedByLimit = false;       ///< explained by a usage-limit stall
    bool absorbedByServerError = false; ///< explained by a server wait

    bool operator==(const ReapedSubagentDeath&) const = default;

    bool isAbsorbed() const { return absorbedByLimit || absorbedByServerError; }

    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<ReapedSubagentDeath> fromJSON(const JSONValue& json);
    /// Reads the fields of the object `reader` is on (see JSONReader).
    void decodeFields(JSONReader& reader);
};

/// One entry of a session's background-task ledger: work left running after the turn.
struct BackgroundTask {
    /// The tool-use id of the launching call, or the background task id when that call had none.
    std::string toolUseId;
    std::optional<std::string> backgroundTaskId; ///< the agent's own id of the task once known
    std::string description;
    TimePoint startedAt{};
    /// Created from the wording of a tool response rather than from an explicit task-id field.
    bool mintedFromPromotionProse = false;
    bool survivedRestatement = false;
    bool isMonitor = false; ///< monitors never count as running work

    bool operator==(const BackgroundTask&) const = default;

    JSONValue toJSON() const;
    [[nodiscard]] static JSONDecoded<BackgroundTask> fromJSON(const JSONValue& json);
    /// Reads the fields of the object `reader` is on (see JSONReader).
    void decodeFields(JSONReader& reader);
};

/// One observation of a session's child tasks.
struct ChildTaskObservation {
    /// Prompt ids (`SessionSnapshot::childTaskPromptId`) of the child tasks seen waiting for the user.
    std::set<std::string> waiting;
    bool working = false; ///< some child task is seen working

    bool operator==(const ChildTaskObservation&) const = default;
};

} // namespace vidav
