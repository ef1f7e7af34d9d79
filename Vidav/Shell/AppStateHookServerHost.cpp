#include "Vidav/Shell/AppStateHookServerHost.h"

#include "ZovirOrez/Codex/CodexRolloutReaders.h"

namespace vidav {

void AppStateHookServerHost::handleEvent(const HookEvent& event) {
    appState_.handleEvent(event);
}

void AppStateHookServerHost::handlePermissionRequest(const HookEvent& event, const std::string& promptId,
                                                     ReplyChannel continuation) {
    appState_.handlePermissionRequest(event, promptId, std::move(continuation));
}

void AppStateHookServerHost::handleQuestion(const HookEvent& event, const std::string& promptId,
                                            ReplyChannel continuation) {
    appState_.handleQuestion(event, promptId, std::move(continuation));
}

void AppStateHookServerHost::handleAskUserQuestion(const HookEvent& event, const std::string& promptId,
                                                   ReplyChannel continuation) {
    appState_.handleAskUserQuestion(event, promptId, std::move(continuation));
}

void AppStateHookServerHost::handlePeerDisconnect(const std::string& sessionId, const std::string& promptId) {
    appState_.handlePeerDisconnect(sessionId, promptId);
}

std::string AppStateHookServerHost::peerDisconnectSessionId(const HookEvent& event) {
    return appState_.peerDisconnectSessionId(event);
}

void AppStateHookServerHost::recordHookEvent(DiagnosticHookEvent record) {
    appendRecentHookEvent(recentHookEvents_, std::move(record));
}

std::set<std::string> AppStateHookServerHost::sessionIds() const {
    std::set<std::string> ids;
    for (const auto& [id, card] : appState_.cards())
        ids.insert(id);
    return ids;
}

std::optional<std::string> AppStateHookServerHost::pluginSessionId(const std::optional<std::string>& source,
                                                                   std::int64_t ppid) {
    return appState_.findSessionId(source, ppid, std::nullopt, false);
}

std::optional<std::string> AppStateHookServerHost::findSessionId(std::string_view providerSessionId) const {
    for (const auto& [id, card] : appState_.cards()) {
        if (id == providerSessionId || card.providerSessionId == providerSessionId)
            return id;
    }
    return std::nullopt;
}

std::optional<CodexSubagentMetadata>
AppStateHookServerHost::codexSubagentMetadata(const std::string& transcriptPath) const {
    const auto meta = CodexRolloutReaders::meta(transcriptPath);
    if (!meta || !meta->kind.helper())
        return std::nullopt;
    return *meta->kind.helper();
}

std::vector<RemoteHostFilter> AppStateHookServerHost::remoteHosts() const {
    return remoteHosts_ ? remoteHosts_() : std::vector<RemoteHostFilter>{};
}

} // namespace vidav
