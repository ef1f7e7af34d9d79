// One agent hook payload in the parsed form every rule reads.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// A hook payload: the agent's own keys plus the underscore keys the bridge, the remote hook command or the
/// application added. Agents disagree on key names, so each field is found through a fixed list of fall-back
/// keys, at the top level first and then inside known nested containers.
struct HookEvent {
    /// The agent's event name as sent, trimmed (hookEventName()); not mapped onto the canonical names (see
    /// EventNormalizer).
    std::string eventName;
    /// Trimmed; "remote:" + host id + ":" + id for events from a remote host.
    std::optional<std::string> sessionId;
    std::optional<std::string> toolName;
    std::optional<std::string> toolUseId;
    /// The subagent's id exactly as sent: not trimmed, and an empty text stays an empty text. Absent when the
    /// payload names the agent's parent as null or empty: that agent is the session's own.
    std::optional<std::string> agentId;
    /// The tool's arguments, always a JSON object when present.
    std::optional<JSONValue> toolInput;
    /// The whole payload, every key kept.
    JSONValue rawJSON = JSONValue::object();

    bool operator==(const HookEvent&) const = default;

    /// Parses the bytes of one payload. Nothing when they are not JSON, are nested too deeply, are not an
    /// object, or carry no usable event name: the caller treats such a payload as unreadable.
    [[nodiscard]] static std::optional<HookEvent> from(std::string_view bytes);
    /// The same reading over an already parsed payload.
    [[nodiscard]] static std::optional<HookEvent> fromJSON(JSONValue payload);

    /// The event came from a remote host: its payload names one in a non-blank "_remote_host_id" (the hook
    /// server sets it from the socket the event came in on). Paths in such a payload are the host's, never
    /// files of this machine.
    bool fromRemoteHost() const;

    /// The one-line description of the tool call that cards show, computed on each read.
    std::optional<std::string> toolDescription() const;

    /// A text value trimmed, or absent when it is blank or not text. Inner line breaks stay.
    static std::optional<std::string> normalizedMultilineString(const JSONValue* value);
};

} // namespace vidav
