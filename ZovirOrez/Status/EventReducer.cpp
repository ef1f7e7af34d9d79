#include "ZovirOrez/Status/EventReducer.h"

#include "ZovirOrez/Hooks/CanonicalEvent.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Session/CodexTerminalSessions.h"
#include "ZovirOrez/Status/EventReducerRules.h"
#include "ZovirOrez/Status/HookMetadata.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <utility>

namespace vidav::event_reducer {

const JSONValue* payloadMember(const HookEvent& event, std::string_view key) {
    if (!event.rawJSON.is_object())
        return nullptr;
    const auto found = event.rawJSON.find(key);
    return found == event.rawJSON.end() ? nullptr : &*found;
}

std::optional<std::string> payloadText(const HookEvent& event, std::string_view key) {
    const JSONValue* value = payloadMember(event, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

namespace {

void preToolUse(const Reduction& reduction, SessionSnapshot& session) {
    if (reduction.wasNeedsInput)
        return;
    session.currentTool = reduction.event.toolName;
    session.toolDescription = reduction.event.toolDescription();
}

void postToolUse(const Reduction& reduction, SessionSnapshot& session, bool success) {
    // The call recorded is the one the last PreToolUse put on the activity line, not the event's own tool.
    if (session.currentTool)
        session.recordTool(*session.currentTool, session.toolDescription, success, std::nullopt,
                           reduction.maxHistory, reduction.engine.clock());
    if (!reduction.wasNeedsInput)
        clearActivityLine(session);
}

void notification(const Reduction& reduction) {
    SessionSnapshot* session = reduction.record();
    if (auto message = HookMetadata::firstStringFromEvent(reduction.event, notificationKeys, true);
        message && trimmedNonEmpty(*message))
        session->toolDescription = std::move(*message);
    if (!QuestionPayload::from(reduction.event))
        return;
    std::erase_if(session->openPrompts,
                  [](const OpenPrompt& prompt) { return prompt.kind == PromptKind::permission; });
    SessionSnapshot copy = *session;
    OpenPrompt prompt{reduction.event.toolUseId.value_or(
                          SessionSnapshot::legacyPromptId(PromptKind::question, reduction.sid)),
                      PromptKind::question, PromptOrigin::socket, reduction.now()};
    // The engine's effects of opening the question are not the event's own effects.
    (void)reduction.engine.apply(StatusInput::promptOpened(std::move(prompt)), copy);
    *session = std::move(copy);
}

// Session start.

/// A non-empty string under `key`, of any content.
void takeNonEmpty(std::optional<std::string>& field, const HookEvent& event, std::string_view key) {
    if (auto value = payloadText(event, key); value && !value->empty())
        field = std::move(*value);
}

void sessionStart(const Reduction& reduction) {
    const HookEvent& event = reduction.event;
    reduction.effects.push_back(SideEffect::stopMonitor(reduction.sid));
    const SessionSnapshot old =
        reduction.record() ? *reduction.record() : SessionSnapshot(std::nullopt, reduction.engine.clock());

    SessionSnapshot fresh(VidavClock::system()(), VidavClock::system());
    fresh.stampBirth(reduction.engine.clock());
    fresh.manuallyDone = old.manuallyDone;
    fresh.sealVetoed = old.sealVetoed;
    fresh.model = old.model;
    fresh.parked = old.parked;
    fresh.claudeStore = old.claudeStore;
    fresh.claudeAgentListName = old.claudeAgentListName;
    fresh.claudeAgentListIdentity = old.claudeAgentListIdentity;
    fresh.providerSessionId =
        old.claudeAgentListIdentity ? old.claudeAgentListIdentity->sessionID : std::optional<std::string>();
    fresh.accountFirst = old.accountFirst;
    fresh.accountLatest = old.accountLatest;
    fresh.accountSignedOut = old.accountSignedOut;
    fresh.archived = old.archived;
    fresh.archivedAt = old.archived ? old.archivedAt : std::nullopt;
    fresh.dismissedChildTaskWaits = old.dismissedChildTaskWaits;
    reduction.sessions.insert_or_assign(reduction.sid, std::move(fresh));
    SessionSnapshot& session = *reduction.record();

    takeNonEmpty(session.cwd, event, "cwd");
    takeNonEmpty(session.model, event, "model");
    if (!old.codexTerminalHook && !CodexTerminalRule::isLocalCodexTerminalHook(event.rawJSON))
        if (const auto pid = HookMetadata::processId(payloadMember(event, "_ppid"))) {
            session.cliPid = pid;
            session.cliStartTime.reset();
        }
    if (auto source = SessionSnapshot::normalizedSupportedSource(payloadText(event, "_source")))
        session.source = std::move(*source);
    session.codexTerminalHook = old.codexTerminalHook;
    session.codexDaemonHosted = old.codexDaemonHosted;
    CodexTerminalRule::noteHook(event, reduction.sessions, reduction.sid);
    // One rule with metadata extraction: "unknown" is the bridge's word for a terminal it could not tell.
    if (auto termApp = payloadText(event, "_term_app"); termApp && !termApp->empty() && *termApp != "unknown")
        session.termApp = std::move(*termApp);
    takeNonEmpty(session.termBundleId, event, "_term_bundle");
    takeNonEmpty(session.itermSessionId, event, "_iterm_session");
    takeNonEmpty(session.ttyPath, event, "_tty");
    takeNonEmpty(session.kittyWindowId, event, "_kitty_window");
    takeNonEmpty(session.tmuxPane, event, "_tmux_pane");
    takeNonEmpty(session.tmuxClientTty, event, "_tmux_client_tty");
    takeNonEmpty(session.tmuxEnv, event, "_tmux");
    if (auto mode = payloadText(event, "permission_mode"))
        session.permissionMode = std::move(*mode);
    if (const JSONValue* roots = payloadMember(event, "workspace_roots");
        roots && roots->is_array() && !roots->empty() && roots->front().is_string() &&
        !roots->front().get_ref<const std::string&>().empty())
        session.cwd = roots->front().get<std::string>();
    if (auto store = payloadText(event, "_claude_config_dir"))
        session.claudeStore = std::move(*store);
    takeNonEmpty(session.cmuxSurfaceId, event, "_cmux_surface_id");
    takeNonEmpty(session.cmuxWorkspaceId, event, "_cmux_workspace_id");
    takeNonEmpty(session.zellijPaneId, event, "_zellij_pane_id");
    takeNonEmpty(session.zellijSessionName, event, "_zellij_session_name");
    takeNonEmpty(session.weztermPaneId, event, "_wezterm_pane");
    takeNonEmpty(session.supersetWorkspaceId, event, "_superset_workspace_id");
    takeNonEmpty(session.supersetPaneId, event, "_superset_pane_id");
    if (const JSONValue* env = payloadMember(event, "_env"); env && env->is_object()) {
        std::map<std::string, std::string> variables;
        for (const auto& [name, value] : env->items())
            if (value.is_string())
                variables.emplace(name, value.get<std::string>());
        HookMetadata::applyEnvMetadata(reduction.sessions, reduction.sid, variables);
    }
    if (auto captured = HookMetadata::capturedEnvironmentPayload(event))
        session.capturedEnvironment = std::move(*captured);
    CodexTerminalRule::noteDaemonReading(event, reduction.sessions, reduction.sid);
    HookMetadata::applyEntrypoint(reduction.sessions, reduction.sid, event);
    takeNonEmpty(session.remoteHostId, event, "_remote_host_id");
    takeNonEmpty(session.remoteHostName, event, "_remote_host_name");
    if (session.isRemote())
        takeNonEmpty(session.providerSessionId, event, "session_id");
    if (auto title = payloadText(event, "session_title"); title && trimmedNonEmpty(*title))
        session.sessionTitle = std::move(*title);

    if (!reduction.isRemote)
        reduction.effects.push_back(SideEffect::tryMonitorSession(reduction.sid));
}

/// Runs the rules of the event's canonical name. False for "SessionEnd", which skips the common tail.
bool dispatch(Reduction& reduction, std::string_view name) {
    SessionSnapshot& session = *reduction.record();
    const bool waiting = reduction.wasNeedsInput;
    if (is(name, CanonicalEvent::userPromptSubmit))
        userPromptSubmit(reduction, session);
    else if (is(name, CanonicalEvent::preToolUse))
        preToolUse(reduction, session);
    else if (is(name, CanonicalEvent::postToolUse) || is(name, CanonicalEvent::postToolUseFailure))
        postToolUse(reduction, session, is(name, CanonicalEvent::postToolUse));
    else if (is(name, CanonicalEvent::permissionDenied) || is(name, CanonicalEvent::subagentStop)) {
        if (!waiting)
            clearActivityLine(session);
    } else if (is(name, CanonicalEvent::subagentStart)) {
        if (!waiting) {
            session.currentTool = std::string(EventReducer::agentToolLine);
            session.toolDescription = payloadText(reduction.event, "agent_type");
        }
    } else if (is(name, CanonicalEvent::afterAgentResponse))
        afterAgentResponse(reduction, session);
    else if (is(name, CanonicalEvent::taskRoundComplete))
        taskRoundComplete(reduction, session);
    else if (is(name, CanonicalEvent::stop))
        stop(reduction, session);
    else if (is(name, CanonicalEvent::sessionStart))
        sessionStart(reduction);
    else if (is(name, CanonicalEvent::sessionEnd))
        return false;
    else if (is(name, CanonicalEvent::notification))
        notification(reduction);
    else if (is(name, CanonicalEvent::preCompact))
        session.toolDescription = std::string(EventReducer::compactingDescription);
    return true;
}

} // namespace

} // namespace vidav::event_reducer

namespace vidav::EventReducer {

using namespace event_reducer;

std::vector<SideEffect> reduceEvent(SessionMap& sessions, const HookEvent& event, int maxHistory,
                                    const StatusEngine& engine) {
    const std::string sid = event.sessionId.value_or("default");
    const std::string name = EventNormalizer::normalize(event.eventName);
    std::vector<SideEffect> effects;

    if (!sessions.contains(sid)) {
        SessionSnapshot minted(std::nullopt, VidavClock::system());
        minted.stampBirth(engine.clock());
        sessions.insert_or_assign(sid, std::move(minted));
    }
    if (event.agentId)
        HookMetadata::fillMissingParentMetadataFromSubagentEvent(sessions, sid, event);
    else
        HookMetadata::extractMetadata(sessions, sid, event);
    const bool isRemote = sessions.at(sid).isRemote();

    // A Cline task round that ended holds the card still until the next prompt or a new session.
    const SessionSnapshot& latched = sessions.at(sid);
    if (latched.source == "cline" && latched.taskRoundEnded && !is(name, CanonicalEvent::sessionStart) &&
        !is(name, CanonicalEvent::userPromptSubmit))
        return effects;
    // Cline runs its task's start script without waiting for it, but waits for its tool scripts, so on a
    // busy machine the start can land after the task's first tool: the task is under way by then, and
    // starting the card afresh would drop the tool it is running.
    if (latched.source == "cline" && is(name, CanonicalEvent::sessionStart) &&
        latched.status == AgentActivity::working)
        return effects;

    Reduction reduction{sessions, event, sid, engine, maxHistory, isRemote, false, effects};
    if (event.agentId && handleSubagentEvent(reduction, *event.agentId, name))
        return effects;

    reduction.wasNeedsInput = sessions.at(sid).status == AgentActivity::needsInput;
    {
        SessionSnapshot copy = sessions.at(sid);
        auto engineEffects = engine.apply(StatusInput::lentHook(event), copy);
        sessions.insert_or_assign(sid, std::move(copy));
        effects.insert(effects.end(), std::make_move_iterator(engineEffects.begin()),
                       std::make_move_iterator(engineEffects.end()));
    }

    if (!dispatch(reduction, name))
        return effects;

    SessionSnapshot& session = sessions.at(sid);
    session.lastActivity = reduction.now();
    if (session.cwd && !isRemote)
        effects.push_back(SideEffect::tryMonitorSession(sid));
    if (reduction.playsSound)
        effects.push_back(SideEffect::playSound(name));
    if (!is(name, CanonicalEvent::stop) && !session.isAtRest())
        effects.push_back(SideEffect::setActiveSession(sid));
    return effects;
}

} // namespace vidav::EventReducer
