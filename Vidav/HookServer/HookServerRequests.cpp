// The main thread's handling of one parsed hook request: sub-session routing, the rules that drop or pass it,
// the webhook, and the route to the application or to the agent's own reviewer.
#include "Vidav/HookServer/HookServerCore.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Discovery/CodexAppWitness.h"
#include "ZovirOrez/Session/CodexTerminalSessions.h"
#include "ZovirOrez/Status/CursorSubsessionRouter.h"

namespace vidav {

namespace {

/// The agent's switch on the agents page is stored off: its hooks may still be installed (Claude's sessions
/// switch leaves them), but the application follows none of its events, a permission request included (the
/// empty reply leaves the decision to the agent). A payload without a source is Claude Code's own.
bool dropsSwitchedOffAgent(const HookEvent& event, const SettingsBackend& settings) {
    std::optional<std::string> source;
    if (const auto found = event.rawJSON.find("_source"); found != event.rawJSON.end() && found->is_string())
        source = AgentSources::normalizedSupportedSource(found->get<std::string>());
    return ConfigInstaller::switchedOff(source.value_or("claude"), settings);
}

} // namespace

std::optional<CodexSubagentMetadata> HookServer::Core::codexSubagentMetadata(const JSONValue& payload) const {
    // A remote event's path names a file on its host, never one here.
    if (payload.contains(std::string(remoteHostIdKey)))
        return std::nullopt;
    const auto path = HookRequestRules::nonEmptyString(
        payload.contains("transcript_path") ? &payload["transcript_path"] : nullptr);
    if (!path)
        return std::nullopt;
    return host.codexSubagentMetadata(*path);
}

std::optional<std::string> HookServer::Core::codexNativeSubsessionParentId(const JSONValue& payload) const {
    const auto viaPlugin = payload.find("_via_plugin");
    if (viaPlugin != payload.end() && viaPlugin->is_boolean() && viaPlugin->get<bool>())
        return std::nullopt;
    const auto source = payload.find("_source");
    if (source == payload.end() || !source->is_string() ||
        SessionSnapshot::normalizedSupportedSource(source->get_ref<const std::string&>()) != "codex")
        return std::nullopt;
    if (!HookRequestRules::rawSessionId(payload))
        return std::nullopt;
    const auto metadata = codexSubagentMetadata(payload);
    if (!metadata)
        return std::nullopt;
    return host.findSessionId(metadata->parentThreadId);
}

std::optional<std::string> HookServer::Core::routeSubsessionPayloadIfNeeded(ParsedHookRequest& request) {
    using namespace HookRequestRules;
    const std::string mode = settings.string("pluginSessionMode").value_or("merge");
    const bool hide = mode == "hide";
    const bool merge = mode == "merge";
    if (!request.pluginOrCodex && (!request.cursor || (!hide && !merge)))
        return std::nullopt;
    JSONValue* found = request.payload();
    if (found == nullptr)
        return std::nullopt;
    JSONValue& payload = *found;
    const auto hidden = [] { return std::optional<std::string>(hiddenHookAnswer); };
    const auto rewritten = [&request](JSONValue changed) {
        request.nameless.reset();
        request.event = HookEvent::fromJSON(std::move(changed));
        return std::optional<std::string>{};
    };
    const bool asks = isAskForTheUser(payload);
    // An ask for the user is never swallowed with its hidden sub-agent, only folded onto the parent.
    const CursorSubsessionRouteDecision cursor =
        CursorSubsessionRouter::decide(payload, hide && asks ? std::string_view("merge") : mode);
    if (cursor.hides())
        return hidden();
    if (const auto* fold = cursor.merging()) {
        CursorSubsessionRouter::applyMerge(payload, fold->parentSessionId, fold->childSessionId);
        if (hide)
            payload[std::string(StatusDriverRouting::hiddenSubsessionAskKey)] = true;
        return rewritten(std::move(payload));
    }
    if (!hide && !merge)
        return std::nullopt;
    const auto viaPlugin = payload.find("_via_plugin");
    const auto source = payload.find("_source");
    const std::optional<std::string> sourceText = source != payload.end() && source->is_string()
                                                      ? std::optional(source->get<std::string>())
                                                      : std::nullopt;
    if (viaPlugin != payload.end() && viaPlugin->is_boolean() && viaPlugin->get<bool>() &&
        SessionSnapshot::normalizedSupportedSource(sourceText) != "codex") {
        // Claude Code's own hooks run the bridge without a source too, so every one of its events carries the
        // plug-in mark: only a payload that another session's card already stands for (its process is that
        // card's) is a plug-in session. Hiding the rest would hide every Claude session.
        if (!sourceText)
            return std::nullopt;
        const auto ppid = pluginPpid(payload);
        if (!ppid)
            return std::nullopt;
        const auto card = host.pluginSessionId(sourceText, *ppid);
        if (!card || (hide && card == rawSessionId(payload)))
            return std::nullopt;
        if (hide && !asks)
            return hidden();
        payload["session_id"] = *card;
        return rewritten(std::move(payload));
    }
    const auto child = rawSessionId(payload);
    if (!child)
        return std::nullopt;
    const auto metadata = codexSubagentMetadata(payload);
    const auto parent = codexNativeSubsessionParentId(payload);
    if (!metadata && !parent)
        return std::nullopt;
    if (hide && !asks)
        return hidden();
    if (!parent)
        return std::nullopt;
    JSONValue merged = codexMergedSubagentPayload(std::move(payload), *parent, *child,
                                                  metadata ? metadata->agentType : std::nullopt);
    if (hide)
        merged[std::string(StatusDriverRouting::hiddenSubsessionAskKey)] = true;
    return rewritten(std::move(merged));
}

void HookServer::Core::processRequest(std::uint64_t id, ParsedHookRequest request) {
    // A plain event gets the "{}" every road below gives it: on receipt, or else here before those roads
    // run, so that its agent's hook (a Write of a megabyte among them) never waits for its card.
    bool answered = request.answeredOnReceipt;
    if (!answered && request.answerKnownOnReceipt()) {
        sendResponse(id, std::string(emptyReply));
        answered = true;
    }
    const auto answer = [this, id, answered](std::string_view bytes) {
        if (!answered)
            sendResponse(id, std::string(bytes));
    };
    if (request.claimsRemoteHost) {
        // Only a host's own socket makes an event remote; on this one the claim is a local process's.
        log(Logger::Level::error, "Dropped a hook payload on the local socket that names a remote host");
        answer(emptyReply);
        return;
    }
    if (auto hidden = routeSubsessionPayloadIfNeeded(request)) {
        answer(*hidden);
        return;
    }
    if (!request.event) {
        answer(parseFailedReply);
        return;
    }
    // The bridge reads the daemon from the process chain of every Codex hook it sends; a local terminal Codex
    // hook that comes without that reading (a bridge copy older than the application) has its tracked process
    // looked at here, so a daemon-hosted session still leaves its card no terminal to jump to.
    const HookEvent event = CodexTerminalRule::withHostDaemonReading(std::move(*request.event),
                                                                     CodexAppProcesses::isManagedCodexDaemon);
    const TimePoint now = clock();
    host.recordHookEvent(DiagnosticHookEvent::of(event, now));

    if (StatusDriverRouting::dropsUnsupportedSource(event) || dropsSwitchedOffAgent(event, settings)) {
        answer(emptyReply);
        return;
    }
    if (StatusDriverRouting::dropsExcludedCwd(event,
                                              settings.string("excludedHookCwdSubstrings").value_or(""))) {
        answer(emptyReply);
        return;
    }
    if (failsRemoteFilter(event)) {
        answer(emptyReply);
        return;
    }
    if (auto post = HookRequestRules::webhookRequest(event, now, settings))
        webhook.post(std::move(*post));

    switch (StatusDriverRouting::routeKind(event)) {
    case HookRouteKind::event:
        host.handleEvent(event);
        answer(emptyReply);
        return;
    case HookRouteKind::question:
        monitorPeerDisconnect(id, host.peerDisconnectSessionId(event));
        host.handleQuestion(event, promptId(id), replyChannel(id));
        return;
    case HookRouteKind::permission:
        break;
    }
    if (StatusDriverRouting::autoApproves(event,
                                          commaSet(settings.string("autoApproveTools").value_or("")))) {
        answer(StatusReplies::allow);
        return;
    }
    if (event.toolName == "AskUserQuestion") {
        monitorPeerDisconnect(id, event.sessionId.value_or("default"));
        host.handleAskUserQuestion(event, promptId(id), replyChannel(id));
        return;
    }
    monitorPeerDisconnect(id, host.peerDisconnectSessionId(event));
    // Only a local Codex request asks where Codex's home is: finding it reads the user's home folder, and a
    // remote one's reviewer and rollout are on its host.
    if (StatusDriverRouting::isCodexEvent(event) && !event.rawJSON.contains(std::string(remoteHostIdKey)))
        if (auto lookup = HookServer::providerDeferLookup(event, options.codexHome())) {
            deferToAutoReview(id, std::move(*lookup), event);
            return;
        }
    host.handlePermissionRequest(event, promptId(id), replyChannel(id));
}

void HookServer::Core::deferToAutoReview(std::uint64_t id, CodexPermissionRules::ReviewerLookup lookup,
                                         HookEvent event) {
    options.decideAutoReview(
        [weak = weak_from_this(), id, lookup = std::move(lookup), event = std::move(event)]() mutable {
            const bool decides = CodexPermissionRules::autoReviewDecides(lookup);
            if (auto core = weak.lock())
                core->onMain([id, decides, event = std::move(event)](Core& live) {
                    if (decides) {
                        live.sendResponse(id, std::string(CodexPermissionRules::noDecisionAnswer));
                        return;
                    }
                    if (!live.contexts.contains(id))
                        return;
                    live.host.handlePermissionRequest(event, promptId(id), live.replyChannel(id));
                });
        });
}

bool HookServer::Core::failsRemoteFilter(const HookEvent& event) const {
    const auto filter = HookRequestRules::remoteCwdFilter(event, host.remoteHosts());
    if (!filter)
        return false;
    const JSONValue& payload = event.rawJSON;
    std::optional<std::string> cwd;
    if (const auto found = payload.find("cwd"); found != payload.end() && found->is_string())
        cwd = found->get<std::string>();
    std::optional<std::vector<std::string>> roots;
    if (const auto found = payload.find("workspace_roots"); found != payload.end() && found->is_array()) {
        roots.emplace();
        for (const auto& root : *found) {
            if (!root.is_string()) {
                roots.reset();
                break;
            }
            roots->push_back(root.get<std::string>());
        }
    }
    if (HookRequestRules::remoteEventPassesCwdFilter(cwd, roots, *filter))
        return false;
    return !HookRequestRules::remoteEventBypassesCwdFilter(event.eventName, event.sessionId,
                                                           host.sessionIds());
}

} // namespace vidav
