// The application state as the hook server's host.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/AppState/DiagnosticHookEvent.h"
#include "Vidav/HookServer/HookServerHost.h"

#include <deque>
#include <functional>
#include <vector>

namespace vidav {

/// Hands the server's requests to `AppState`'s hook entry points. Keeps the ring of recent hook events the
/// diagnostics archive reads.
class AppStateHookServerHost final : public HookServerHost {
public:
    /// `remoteHosts` gives the configured remote hosts for the cwd filter; none when absent.
    explicit AppStateHookServerHost(AppState& appState,
                                    std::function<std::vector<RemoteHostFilter>()> remoteHosts = nullptr)
        : appState_(appState), remoteHosts_(std::move(remoteHosts)) {}

    void handleEvent(const HookEvent& event) override;
    void handlePermissionRequest(const HookEvent& event, const std::string& promptId,
                                 ReplyChannel continuation) override;
    void handleQuestion(const HookEvent& event, const std::string& promptId,
                        ReplyChannel continuation) override;
    void handleAskUserQuestion(const HookEvent& event, const std::string& promptId,
                               ReplyChannel continuation) override;
    void handlePeerDisconnect(const std::string& sessionId, const std::string& promptId) override;
    std::string peerDisconnectSessionId(const HookEvent& event) override;
    void recordHookEvent(DiagnosticHookEvent record) override;
    std::set<std::string> sessionIds() const override;
    std::optional<std::string> pluginSessionId(const std::optional<std::string>& source,
                                               std::int64_t ppid) override;
    std::optional<std::string> findSessionId(std::string_view providerSessionId) const override;
    std::optional<CodexSubagentMetadata>
    codexSubagentMetadata(const std::string& transcriptPath) const override;
    std::vector<RemoteHostFilter> remoteHosts() const override;

    /// The last hook events received, oldest first.
    const std::deque<DiagnosticHookEvent>& recentHookEvents() const { return recentHookEvents_; }

private:
    AppState& appState_;
    std::function<std::vector<RemoteHostFilter>()> remoteHosts_;
    std::deque<DiagnosticHookEvent> recentHookEvents_;
};

} // namespace vidav
