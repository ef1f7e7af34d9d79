#include "ZovirOrez/Session/EventReducer.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Hooks/CanonicalEvent.h"
#include "ZovirOrez/Hooks/EventNormalizer.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Session/CodexTerminalSessions.h"
#include "ZovirOrez/Session/HookMetadata.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <utility>

namespace vidav::EventReducer {
namespace {

const std::vector<std::string> notificationKeys{"message", "text", "summary", "status", "detail"};
const std::vector<std::string> promptKeys{"prompt", "user_prompt", "userPrompt", "message",
                                          "input",  "content",     "text"};
const std::vector<std::string> finalReplyKeys{"last_assistant_message", "text", "message", "summary"};

/// What every handler reads: the event, its card's key, the engine and the state the frame took.
struct Reduction {
    SessionMap& sessions;
    const HookEvent& event;
    const std::string& sid;
    const StatusEngine& engine;
    int maxHistory;
    bool isRemote;
    bool wasNeedsInput;
    std::vector<SideEffect>& effects;
    bool playsSound = true;

    SessionSnapshot* record() const {
        const auto found = sessions.find(sid);
        return found == sessions.end() ? nullptr : &found->second;
    }
    TimePoint now() const { return engine.clock()(); }
};

bool is(std::string_view name, CanonicalEvent event) {
    return name == rawValue(event);
}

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

void clearActivityLine(SessionSnapshot& session) {
    session.currentTool.reset();
    session.toolDescription.reset();
}

bool hasActiveSubagent(const SessionSnapshot& session) {
    return session.activeSubagentCount() > 0;
}

/// The subagent tracker consumes the events sent from inside a subagent. Until it exists every such event
/// goes on as an event of the parent session.
bool handleSubagentEvent(const Reduction&, const std::string& /*agentId*/) {
    return false;
}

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

// Turn events: the prompt, the reply and the turn's end, as far as a card's conversation needs them.

void finalReply(const Reduction& reduction, SessionSnapshot& session) {
    if (auto reply = HookMetadata::firstStringFromEvent(reduction.event, finalReplyKeys, true)) {
        session.lastAssistantMessage = *reply;
        session.addRecentMessage(ChatMessage(false, std::move(*reply)), SessionSnapshot::recentMessageWindow);
        return;
    }
    if (!session.lastAssistantMessage && !session.recentMessages.empty() &&
        session.recentMessages.back().isUser)
        session.addRecentMessage(ChatMessage(false, std::string(replyPlaceholder)),
                                 SessionSnapshot::recentMessageWindow);
}

void userPromptSubmit(Reduction& reduction, SessionSnapshot& session) {
    session.interrupted = false;
    session.taskRoundEnded = false;
    clearActivityLine(session);
    if (session.source == "cursor" || session.source == "cursor-cli")
        session.closedSubagentIds.erase(reduction.sid);
    auto prompt = HookMetadata::firstStringFromEvent(reduction.event, promptKeys, true);
    const bool woken = AgentSources::isMachineWokenTurn(prompt, reduction.event.agentId);
    session.turnStartedByHuman = !woken;
    reduction.playsSound = !woken;
    if (!prompt)
        return;
    session.lastUserPrompt = *prompt;
    if (!session.recentMessages.empty() && session.recentMessages.back().isUser)
        session.recentMessages.pop_back();
    const bool real = trimmedNonEmpty(*prompt).has_value() && !woken;
    session.addRecentMessage(ChatMessage(true, std::move(*prompt)), SessionSnapshot::recentMessageWindow);
    if (real)
        session.lastRealInteractionAt = reduction.now();
}

void taskRoundComplete(const Reduction& reduction, SessionSnapshot& session) {
    session.interrupted = reduction.event.eventName == "TaskCancel";
    clearActivityLine(session);
    finalReply(reduction, session);
    if (session.source == "cline")
        session.taskRoundEnded = true;
    reduction.effects.push_back(SideEffect::enqueueCompletion(reduction.sid));
}

void stop(const Reduction& reduction, SessionSnapshot& session) {
    const auto stopReason = payloadText(reduction.event, "stop_reason").value_or("");
    const bool userStop = stopReason == "user" || stopReason == "interrupted";
    const bool busy = hasActiveSubagent(session);
    finalReply(reduction, session);
    if (const auto lastUserMessage = payloadText(reduction.event, "last_user_message");
        !session.lastUserPrompt && lastUserMessage) {
        session.lastUserPrompt = *lastUserMessage;
        const int beforeLast = std::max(0, static_cast<int>(session.recentMessages.size()) - 1);
        session.insertRecentMessage(ChatMessage(true, *lastUserMessage), beforeLast,
                                    SessionSnapshot::recentMessageWindow);
    }
    if (!busy) {
        session.interrupted = userStop;
        clearActivityLine(session);
        reduction.effects.push_back(SideEffect::enqueueCompletion(reduction.sid));
        return;
    }
    // Subagents still run: the turn is not over yet.
    if (!reduction.wasNeedsInput && !session.currentTool)
        session.currentTool = std::string(agentToolLine);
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
            session.currentTool = std::string(agentToolLine);
            session.toolDescription = payloadText(reduction.event, "agent_type");
        }
    } else if (is(name, CanonicalEvent::taskRoundComplete))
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
        session.toolDescription = std::string(compactingDescription);
    return true;
}

} // namespace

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

    Reduction reduction{sessions, event, sid, engine, maxHistory, isRemote, false, effects};
    if (event.agentId && handleSubagentEvent(reduction, *event.agentId))
        return effects;

    reduction.wasNeedsInput = sessions.at(sid).status == AgentActivity::needsInput;
    {
        SessionSnapshot copy = sessions.at(sid);
        auto engineEffects = engine.apply(StatusInput::hook(event), copy);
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
