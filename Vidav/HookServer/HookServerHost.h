// What the hook server asks of the application state: the doors it hands requests through and the few
// facts its rules read. The application state implements it; tests serve it with a small double.
#pragma once

#include "Vidav/AppState/DiagnosticHookEvent.h"
#include "Vidav/AppState/ReplyChannel.h"
#include "ZovirOrez/Codex/CodexThreadKind.h"
#include "ZovirOrez/Hooks/HookEvent.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// A remote host as the cwd filter sees it.
struct RemoteHostFilter {
    std::string id;
    /// Comma-separated working-directory patterns; absent or blank filters nothing.
    std::optional<std::string> cwdFilter;
};

class HookServerHost {
public:
    virtual ~HookServerHost() = default;

    /// Applies a plain event to its card. The server replies only after this returns.
    virtual void handleEvent(const HookEvent& event) = 0;
    /// Hold an ask until the user answers it. Each resumes `continuation` once with the reply bytes, at once
    /// when the driver answers the request itself, else when the ask is answered.
    virtual void handlePermissionRequest(const HookEvent& event, const std::string& promptId,
                                         ReplyChannel continuation) = 0;
    virtual void handleQuestion(const HookEvent& event, const std::string& promptId,
                                ReplyChannel continuation) = 0;
    virtual void handleAskUserQuestion(const HookEvent& event, const std::string& promptId,
                                       ReplyChannel continuation) = 0;
    /// The peer of a held ask went away unanswered: its prompt is withdrawn.
    virtual void handlePeerDisconnect(const std::string& sessionId, const std::string& promptId) = 0;
    /// The card a held ask of `event` is filed under.
    virtual std::string peerDisconnectSessionId(const HookEvent& event) = 0;

    /// Appends to the ring of recent hook events.
    virtual void recordHookEvent(DiagnosticHookEvent record) = 0;

    /// The ids of the cards.
    virtual std::set<std::string> sessionIds() const = 0;
    /// The card a plug-in session's payload belongs to: a recent card of the same agent whose process id is
    /// `ppid`, active ones first, then the earliest started.
    virtual std::optional<std::string> pluginSessionId(const std::optional<std::string>& source,
                                                       std::int64_t ppid) = 0;
    /// The card whose provider session id (or id) is `providerSessionId`.
    virtual std::optional<std::string> findSessionId(std::string_view providerSessionId) const = 0;
    /// The sub-agent metadata of a local Codex rollout file; none for any other thread or file.
    virtual std::optional<CodexSubagentMetadata>
    codexSubagentMetadata(const std::string& transcriptPath) const = 0;
    /// The configured remote hosts.
    virtual std::vector<RemoteHostFilter> remoteHosts() const = 0;
};

} // namespace vidav
