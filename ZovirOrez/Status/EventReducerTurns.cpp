// Turn events: the prompt that starts a turn, the reply and the stop that end it, as far as a card's
// conversation and its turn flags need them.
#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Status/CursorSessionFolding.h"
#include "ZovirOrez/Status/EventReducer.h"
#include "ZovirOrez/Status/EventReducerRules.h"
#include "ZovirOrez/Status/HookMetadata.h"
#include "ZovirOrez/Support/Text.h"
#include "ZovirOrez/Transcripts/CodexInjectedContext.h"

#include <algorithm>
#include <utility>

namespace vidav::event_reducer {
namespace {

const std::vector<std::string> promptKeys{"prompt", "user_prompt", "userPrompt", "message",
                                          "input",  "content",     "text"};
const std::vector<std::string> ideResponseKeys{"text", "message"};
const std::vector<std::string> finalReplyKeys{"last_assistant_message", "text", "message", "summary"};

void finalReply(const Reduction& reduction, SessionSnapshot& session) {
    if (auto reply = HookMetadata::firstStringFromEvent(reduction.event, finalReplyKeys, true)) {
        session.lastAssistantMessage = *reply;
        session.addRecentMessage(ChatMessage(false, std::move(*reply)), SessionSnapshot::recentMessageWindow);
        return;
    }
    // A turn that ended without saying anything still ends the user's line with a reply.
    if (!session.lastAssistantMessage && !session.recentMessages.empty() &&
        session.recentMessages.back().isUser)
        session.addRecentMessage(ChatMessage(false, std::string(EventReducer::replyPlaceholder)),
                                 SessionSnapshot::recentMessageWindow);
}

/// While subagents still run the turn goes on: an empty tool line shows them.
void showRunningSubagents(const Reduction& reduction, SessionSnapshot& session) {
    if (!reduction.wasNeedsInput && !session.currentTool)
        session.currentTool = std::string(EventReducer::agentToolLine);
}

} // namespace

void userPromptSubmit(Reduction& reduction, SessionSnapshot& session) {
    session.interrupted = false;
    session.taskRoundEnded = false;
    // Cline hands over a prompt without waiting for its script, but waits for its tool scripts: a prompt
    // that lands while a tool is in hand came before that tool, and the tool's end must still find it.
    if (session.source != "cline" || !session.currentTool)
        clearActivityLine(session);
    // A Cursor child conversation that a stop folded away is open again once it is prompted.
    if (isCursor(session.source))
        session.closedSubagentIds.erase(reduction.sid);
    auto prompt = HookMetadata::firstStringFromEvent(reduction.event, promptKeys, true);
    const bool woken = AgentSources::isMachineWokenTurn(prompt, reduction.event.agentId);
    session.turnStartedByHuman = !woken;
    reduction.playsSound = !woken;
    if (!prompt)
        return;
    if (!woken && trimmedNonEmpty(*prompt))
        session.lastRealInteractionAt = reduction.now();
    // Codex hands the user's answer to a question back as a user message; it is no prompt of the user's.
    if (session.source == "codex" && CodexInjectedContext::isQuestionReply(*prompt))
        return;
    session.lastUserPrompt = *prompt;
    // A prompt after an unanswered one replaces its line rather than stacking.
    if (!session.recentMessages.empty() && session.recentMessages.back().isUser)
        session.recentMessages.pop_back();
    session.addRecentMessage(ChatMessage(true, std::move(*prompt)), SessionSnapshot::recentMessageWindow);
}

void afterAgentResponse(const Reduction& reduction, SessionSnapshot& session) {
    if (auto text = HookMetadata::firstStringFromEvent(reduction.event, ideResponseKeys, true);
        text && !text->empty()) {
        session.lastAssistantMessage = *text;
        session.addRecentMessage(ChatMessage(false, std::move(*text)), SessionSnapshot::recentMessageWindow);
    }
    // Only agents hosted in an IDE end their turn with the response; the rest send a stop after it.
    if (!AgentSources::contains(AgentSources::ideCompletionSources, session.source))
        return;
    if (!hasActiveSubagent(session)) {
        clearActivityLine(session);
        reduction.effects.push_back(SideEffect::enqueueCompletion(reduction.sid));
        return;
    }
    showRunningSubagents(reduction, session);
}

void taskRoundComplete(const Reduction& reduction, SessionSnapshot& session) {
    // The normaliser folds a cancelled round into the same name; only the raw name tells them apart.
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
    // A Cursor child conversation that belongs to another card closes as that card's subagent: its own
    // process is no longer this card's to watch.
    if (!busy && isCursor(session.source) &&
        CursorSessionFolding::foldTarget(reduction.sid, session.transcriptPath)) {
        session.closedSubagentIds.insert(reduction.sid);
        session.cliPid.reset();
        session.cliStartTime.reset();
    }
    finalReply(reduction, session);
    if (const auto lastUserMessage = payloadText(reduction.event, "last_user_message");
        !session.lastUserPrompt && lastUserMessage) {
        session.lastUserPrompt = *lastUserMessage;
        // Before the reply just added: the prompt came first.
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
    showRunningSubagents(reduction, session);
}

} // namespace vidav::event_reducer
