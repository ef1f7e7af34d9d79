// The tool-use cache: keeps the permission and question queues in step with the hook events about one tool
// call (its PreToolUse, a repeated PermissionRequest, its completion) and with new human prompts that leave
// open asks behind.
#pragma once

#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Status/StatusDriver.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Status/ToolUseCacheRules.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace vidav {

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::cachePreToolUseIfApplicable(const HookEvent& event) {
    if (ToolUseCacheRules::canonicalName(event) != CanonicalEvent::preToolUse ||
        !ToolUseCacheRules::isPresentId(event.toolUseId))
        return;
    auto& records = pendingToolUses();
    const auto kept =
        records
            .insert_or_assign(*event.toolUseId,
                              PreToolUseRecord{ToolUseCacheRules::sessionKey(event), event.toolName,
                                               event.toolDescription(), statusEngine().clock()()})
            .first;
    if (records.size() <= pendingToolUseLimit)
        return;
    // The oldest other record goes; the one just announced stays even if the clock stepped back.
    auto oldest = records.end();
    for (auto record = records.begin(); record != records.end(); ++record)
        if (record != kept &&
            (oldest == records.end() || record->second.receivedAt < oldest->second.receivedAt))
            oldest = record;
    records.erase(oldest);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::enrichPermissionRequestFromCache(const std::string& sessionId,
                                                          const HookEvent& event) {
    if (!ToolUseCacheRules::isPresentId(event.toolUseId))
        return;
    const auto record = pendingToolUses().find(*event.toolUseId);
    if (record == pendingToolUses().end() || record->second.sessionId != sessionId)
        return;
    const auto card = sessions().find(sessionId);
    if (card == sessions().end())
        return;
    if (!card->second.currentTool && record->second.toolName)
        card->second.currentTool = record->second.toolName;
    if (!card->second.toolDescription && record->second.toolDescription)
        card->second.toolDescription = record->second.toolDescription;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::mergeDuplicatePermissionRequest(const Permission& request) {
    const std::optional<std::string> toolUseId = request.toolUseId();
    if (!ToolUseCacheRules::isPresentId(toolUseId))
        return false;
    const std::string key = ToolUseCacheRules::sessionKey(request.event());
    auto& queue = permissionQueue();
    const auto older = std::find_if(queue.begin(), queue.end(), [&](const Permission& queued) {
        return queued.toolUseId() == toolUseId && ToolUseCacheRules::sessionKey(queued.event()) == key;
    });
    if (older == queue.end() || CodexTerminalRule::isProtectedAsk(older->event().rawJSON) ||
        CodexTerminalRule::isProtectedAsk(request.event().rawJSON) ||
        !ToolUseCacheRules::sameInputOrEmpty(older->event(), request.event()))
        return false;
    const auto position = static_cast<std::size_t>(std::distance(queue.begin(), older));
    const Permission superseded = *older;
    driverLog(ToolUseCacheRules::LogLine::duplicateMerged(superseded.event().sessionId, *toolUseId,
                                                          superseded.event().toolName),
              StatusDriverLogCategory::permissionDeny);
    // No decision rather than a deny: when the agent runs the hook twice for one call (installed in two
    // settings files), both connections are open at once and the agent lets a deny from either win over the
    // user's allow on the other.
    answerPermission(superseded, StatusReplies::noDecision);
    if (auto& current = permissionQueue(); position < current.size())
        current[position] = request;
    if (superseded.promptId() != request.promptId())
        promptInput(StatusInput::promptResolved(superseded.promptId()),
                    ToolUseCacheRules::sessionKey(superseded.event()));
    return true;
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::shouldKeepQueuedPermissionForCompletedEvent(const HookEvent& event,
                                                                     const std::string& normalizedEventName) {
    if (normalizedEventName == "PermissionDenied")
        return false;
    std::optional<std::string> source = ToolUseCacheRules::source(event);
    if (!source) {
        const std::string key = ToolUseCacheRules::sessionKey(event);
        const auto& queue = permissionQueue();
        const auto queued = std::find_if(queue.begin(), queue.end(), [&](const Permission& request) {
            return request.toolUseId() == event.toolUseId &&
                   ToolUseCacheRules::sessionKey(request.event()) == key;
        });
        if (queued != queue.end())
            source = ToolUseCacheRules::source(queued->event());
    }
    return source && ToolUseCacheRules::completionLeavesPermissionOpen(*source);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resolveToolUseIfCompleted(const HookEvent& event) {
    if (!ToolUseCacheRules::isCompletion(ToolUseCacheRules::canonicalName(event)) ||
        !ToolUseCacheRules::isPresentId(event.toolUseId))
        return;
    pendingToolUses().erase(*event.toolUseId);
    const std::string key = ToolUseCacheRules::sessionKey(event);
    auto& queue = permissionQueue();
    const auto match = std::find_if(queue.begin(), queue.end(), [&](const Permission& queued) {
        return queued.toolUseId() == event.toolUseId &&
               ToolUseCacheRules::sessionKey(queued.event()) == key &&
               !CodexTerminalRule::isProtectedAsk(queued.event().rawJSON);
    });
    const std::string name = ToolUseCacheRules::normalizedName(event);
    if (match == queue.end() || shouldKeepQueuedPermissionForCompletedEvent(event, name))
        return;
    // The keep rule only reads the queue, so `match` still stands.
    const bool wasHead = match == queue.begin();
    const Permission request = *match;
    queue.erase(match);
    driverLog(ToolUseCacheRules::LogLine::completedToolCallDenied(request.event().sessionId, *event.toolUseId,
                                                                  request.event().toolName, name),
              StatusDriverLogCategory::permissionDeny);
    answerPermission(request, StatusReplies::deny);
    promptInput(StatusInput::promptResolved(request.promptId()),
                ToolUseCacheRules::sessionKey(request.event()));
    if (wasHead)
        driverPermissionHeadLeft();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resolveAnsweredQuestionsOnToolCompletion(const HookEvent& event) {
    if (!ToolUseCacheRules::isCompletion(ToolUseCacheRules::canonicalName(event)) ||
        event.toolName != "AskUserQuestion")
        return;
    const std::string key = ToolUseCacheRules::sessionKey(event);
    auto& queue = questionQueue();
    std::vector<std::size_t> candidates;
    for (std::size_t index = 0; index < queue.size(); ++index) {
        const Question& question = queue[index];
        const HookEvent& asked = question.event();
        if (ToolUseCacheRules::sessionKey(asked) == key && question.isFromPermission() &&
            !question.isCodexAppServer() && !CodexTerminalRule::isProtectedAsk(asked.rawJSON) &&
            asked.toolName == "AskUserQuestion" && ToolUseCacheRules::sameAgent(asked, event))
            candidates.push_back(index);
    }
    if (candidates.empty())
        return;
    auto chosen = std::find_if(candidates.begin(), candidates.end(), [&](std::size_t index) {
        return ToolUseCacheRules::sameInput(queue[index].event(), event);
    });
    if (chosen == candidates.end()) {
        // Answered in the terminal, but which of several open asks cannot be told: leave them all open.
        if (candidates.size() > 1) {
            driverLog(ToolUseCacheRules::LogLine::questionMatchRefused(key, candidates.size()),
                      StatusDriverLogCategory::permissionDeny);
            return;
        }
        chosen = candidates.begin();
    }
    const Question question = queue[*chosen];
    queue.erase(queue.begin() + static_cast<std::ptrdiff_t>(*chosen));
    driverLog(ToolUseCacheRules::LogLine::answeredQuestion(ToolUseCacheRules::normalizedName(event), key,
                                                           question.promptId()),
              StatusDriverLogCategory::permissionDeny);
    answerQuestion(question, StatusReplies::noDecision);
    promptInput(StatusInput::humanAnswered(), key);
    promptInput(StatusInput::promptResolved(question.promptId()), key);
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resolveAnsweredPermissionsOnToolCompletion(const HookEvent& event) {
    if (!ToolUseCacheRules::isCompletion(ToolUseCacheRules::canonicalName(event)) || !event.toolName ||
        *event.toolName == "AskUserQuestion" || !event.toolInput ||
        shouldKeepQueuedPermissionForCompletedEvent(event, ToolUseCacheRules::normalizedName(event)))
        return;
    const std::string key = ToolUseCacheRules::sessionKey(event);
    auto& queue = permissionQueue();
    const auto match = std::find_if(queue.begin(), queue.end(), [&](const Permission& queued) {
        const HookEvent& asked = queued.event();
        return ToolUseCacheRules::sessionKey(asked) == key &&
               !CodexTerminalRule::isProtectedAsk(asked.rawJSON) &&
               !ToolUseCacheRules::isPresentId(queued.toolUseId()) && asked.toolName == event.toolName &&
               ToolUseCacheRules::sameAgent(asked, event) && ToolUseCacheRules::sameInput(asked, event);
    });
    if (match == queue.end())
        return;
    const bool wasHead = match == queue.begin();
    const Permission request = *match;
    queue.erase(match);
    driverLog(ToolUseCacheRules::LogLine::answeredPermissionWithoutId(
                  ToolUseCacheRules::normalizedName(event), key, *event.toolName),
              StatusDriverLogCategory::permissionDeny);
    answerPermission(request, StatusReplies::noDecision);
    promptInput(StatusInput::humanAnswered(), key);
    promptInput(StatusInput::promptResolved(request.promptId()), key);
    if (wasHead)
        driverPermissionHeadLeft();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resolveOrphanPermissionsOnHumanPrompt(const HookEvent& event) {
    if (!ToolUseCacheRules::isHumanPrompt(event) || StatusDriverRouting::isFoldedChild(event))
        return;
    resolveOrphanPermissions(ToolUseCacheRules::sessionKey(event), "human-prompt");
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resolveOrphanPermissions(const std::string& sessionId, const std::string& reason) {
    const auto isOrphan = [&](const Permission& queued) {
        const HookEvent& asked = queued.event();
        return ToolUseCacheRules::sessionKey(asked) == sessionId &&
               !ToolUseCacheRules::isPresentId(queued.toolUseId()) &&
               !StatusDriverRouting::isFoldedChild(asked) &&
               !CodexTerminalRule::isProtectedAsk(asked.rawJSON);
    };
    auto& queue = permissionQueue();
    if (std::none_of(queue.begin(), queue.end(), isOrphan))
        return;
    const bool headWasOrphan = isOrphan(queue.front());
    std::vector<std::string> resolved;
    std::erase_if(queue, [&](const Permission& queued) {
        if (!isOrphan(queued))
            return false;
        driverLog(ToolUseCacheRules::LogLine::orphanPermission(reason, sessionId, queued.event().toolName),
                  StatusDriverLogCategory::permissionDeny);
        answerPermission(queued, StatusReplies::noDecision);
        resolved.push_back(queued.promptId());
        return true;
    });
    for (const std::string& promptId : resolved)
        promptInput(StatusInput::promptResolved(promptId), sessionId);
    if (headWasOrphan)
        driverPermissionHeadLeft();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::resolveAbandonedQuestionsOnHumanPrompt(const HookEvent& event) {
    // A subagent's prompt is the agent talking to itself; the user's open questions still stand.
    if (!ToolUseCacheRules::isHumanPrompt(event) || event.agentId)
        return;
    const std::string key = ToolUseCacheRules::sessionKey(event);
    const auto isAbandoned = [&](const Question& question) {
        const HookEvent& asked = question.event();
        return ToolUseCacheRules::sessionKey(asked) == key && !question.isCodexAppServer() &&
               !question.isCodexCLI() && !StatusDriverRouting::isFoldedChild(asked) &&
               !CodexTerminalRule::isProtectedAsk(asked.rawJSON);
    };
    auto& queue = questionQueue();
    std::vector<Question> abandoned;
    std::vector<Question> kept;
    for (const Question& question : queue)
        (isAbandoned(question) ? abandoned : kept).push_back(question);
    if (abandoned.empty())
        return;
    queue = std::move(kept);
    for (const Question& question : abandoned) {
        driverLog(ToolUseCacheRules::LogLine::abandonedQuestion(key, question.promptId()),
                  StatusDriverLogCategory::permissionDeny);
        answerQuestion(question, StatusReplies::noDecision);
        promptInput(StatusInput::promptResolved(question.promptId()), key);
    }
    driverShowNextPending();
    driverRefresh();
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
bool StatusDriver<P, Q>::isBackgroundTaskCompletionPrompt(const HookEvent& event) {
    return ToolUseCacheRules::isBackgroundTaskCompletionPrompt(event);
}

template <StatusDriverPermission P, StatusDriverQuestion Q>
void StatusDriver<P, Q>::prunePendingToolUses(std::optional<TimePoint> now) {
    const TimePoint cutoff = now.value_or(statusEngine().clock()()) - pendingToolUseTTL;
    std::erase_if(pendingToolUses(), [&](const auto& entry) { return entry.second.receivedAt < cutoff; });
}

} // namespace vidav
