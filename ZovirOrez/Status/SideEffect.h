// What the status engine, the hook reducer and the status driver ask their host to do.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace vidav {

/// One request to the host. The driver hands each, in list order and after the session has been stored back,
/// to the host's `executeEffect(effect, sessionId)`.
struct SideEffect {
    /// Play the sound that belongs to this canonical event name, if any.
    struct PlaySound {
        std::string eventName;
        bool operator==(const PlaySound&) const = default;
    };
    /// Start watching the session's agent process for its exit, when it can be identified.
    struct TryMonitorSession {
        std::string sessionId;
        bool operator==(const TryMonitorSession&) const = default;
    };
    struct StopMonitor {
        std::string sessionId;
        bool operator==(const StopMonitor&) const = default;
    };
    /// Remove the session, with its asks and monitors.
    struct RemoveSession {
        std::string sessionId;
        bool operator==(const RemoveSession&) const = default;
    };
    /// Queue the session's just-finished presentation.
    struct EnqueueCompletion {
        std::string sessionId;
        bool operator==(const EnqueueCompletion&) const = default;
    };
    /// Make the session the panel's active one; absent clears it.
    struct SetActiveSession {
        std::optional<std::string> sessionId;
        bool operator==(const SetActiveSession&) const = default;
    };
    /// Read the tail of the session's transcript for an error of the current turn and answer the engine with
    /// exactly one of a stall, a server wait, a failure (each marked as coming from the sniff) or
    /// `flareConfirmed`.
    struct SniffTranscriptTail {
        std::string sessionId;
        bool operator==(const SniffTranscriptTail&) const = default;
    };

    using Value = std::variant<PlaySound, TryMonitorSession, StopMonitor, RemoveSession, EnqueueCompletion,
                               SetActiveSession, SniffTranscriptTail>;
    Value value;

    static SideEffect playSound(std::string eventName) { return {PlaySound{std::move(eventName)}}; }
    static SideEffect tryMonitorSession(std::string sessionId) {
        return {TryMonitorSession{std::move(sessionId)}};
    }
    static SideEffect stopMonitor(std::string sessionId) { return {StopMonitor{std::move(sessionId)}}; }
    static SideEffect removeSession(std::string sessionId) { return {RemoveSession{std::move(sessionId)}}; }
    static SideEffect enqueueCompletion(std::string sessionId) {
        return {EnqueueCompletion{std::move(sessionId)}};
    }
    static SideEffect setActiveSession(std::optional<std::string> sessionId) {
        return {SetActiveSession{std::move(sessionId)}};
    }
    static SideEffect sniffTranscriptTail(std::string sessionId) {
        return {SniffTranscriptTail{std::move(sessionId)}};
    }

    bool operator==(const SideEffect&) const = default;
};

/// A readable form for logs and test failures, e.g. `removeSession(default)`.
std::string describe(const SideEffect& effect);

} // namespace vidav
