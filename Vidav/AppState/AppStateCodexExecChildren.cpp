// `codex exec` runs started by another agent session: a Claude session (found through the child links) or a
// terminal Codex session (found through the thread the child's environment names). In "merge" and "hide" the
// child's hook events land on the launcher's card; in "separate" the child keeps a card of its own.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Codex/CodexVisibility.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>

namespace vidav {
namespace {

constexpr std::string_view execAgentType = "codex exec";
// A memo map that holds this many entries drops those of gone processes before it takes a new key.
constexpr std::size_t execMemoBound = 64;

bool carriesTranscript(const HookEvent& event) {
    const JSONValue* path = jsonMember(event.rawJSON, "transcript_path");
    return path != nullptr && path->is_string() && !path->get_ref<const std::string&>().empty();
}

bool isLiveLocalCodexTerminalCard(const std::string& key, const SessionSnapshot& card) {
    return card.source == "codex" && !card.isRemote() && !card.isTombstone && !card.exitSealed &&
           CodexTerminalRule::isLocalCodexTerminalCard(card, key);
}

} // namespace

bool AppState::codexExecCardMayFold(const std::string& key) const {
    const auto card = sessions_.find(key);
    if (card == sessions_.end())
        return false;
    if (!isLiveLocalCodexTerminalCard(key, card->second) || card->second.archived ||
        card->second.manuallyDone)
        return false;
    const auto& stores = claudeChildStores_;
    return !card->second.codexTerminalHook || stores.orphanChildTasks.contains(key) ||
           stores.codexExecCardsAwaitingCheck.contains(key);
}

ClaudePrintChildVerdict AppState::codexExecChildLink(std::int32_t pid) {
    return rememberedChildVerdict(
        claudeChildStores_.codexExecChildLinks, pid, execMemoBound, claudeChildProcessFacts_,
        [&] { return ClaudeChildLink::codexExecParent(pid, claudeChildProcessFacts_); });
}

std::optional<std::pair<std::string, ClaudeChildLink::ProcessGeneration>>
AppState::codexExecLauncherCard(std::int32_t pid, const std::string& childId,
                                const std::optional<std::string>& own) {
    if (own)
        return std::nullopt;
    auto& stores = claudeChildStores_;
    auto& memos = stores.codexExecLaunchers;
    const auto& facts = claudeChildProcessFacts_;
    const auto live = facts.live(pid);
    if (!live) {
        memos.erase(pid);
        return std::nullopt;
    }
    auto memo = memos.find(pid);
    if (memo == memos.end() || memo->second.child != *live) {
        // Read once per process generation; an empty answer is remembered too.
        CodexExecLauncherMemo fresh{*live, {}, std::nullopt};
        std::vector<std::string> threads;
        if (const auto arguments = facts.arguments(pid); arguments && CodexArgv::isExec(*arguments))
            if (const auto environment = facts.environment(pid))
                threads = CodexExecLauncher::launchingThreads(*environment, childId);
        if (!threads.empty()) {
            const CodexExecLauncher::ProcessFacts walk{facts.parentOf, facts.arguments};
            if (const auto host = CodexExecLauncher::firstCodexHost(pid, walk))
                fresh = {*live, std::move(threads), CodexArgv::isManagedDaemon(host->second)};
        }
        if (!memos.contains(pid) && memos.size() >= execMemoBound)
            std::erase_if(memos,
                          [&](const auto& entry) { return facts.live(entry.first) != entry.second.child; });
        memo = memos.insert_or_assign(pid, std::move(fresh)).first;
    }
    const CodexExecLauncherMemo& known = memo->second;
    if (!known.hostIsDaemon || known.threads.empty())
        return std::nullopt;
    for (const std::string& thread : known.threads) {
        std::optional<std::string> candidate;
        if (sessions_.contains(thread)) {
            candidate = thread;
        } else if (auto found = findSessionId(thread)) {
            candidate = std::move(found);
        } else if (const auto fold = stores.codexExecFoldedThreads.find(thread);
                   fold != stores.codexExecFoldedThreads.end() &&
                   sessions_.contains(fold->second.parentKey)) {
            // The launching thread is itself a folded exec child: its own launcher's card stands for it.
            candidate = fold->second.parentKey;
        }
        if (!candidate || *candidate == childId)
            continue;
        const SessionSnapshot& card = sessions_.at(*candidate);
        if (!isLiveLocalCodexTerminalCard(*candidate, card) || card.isNativeAppMode() ||
            stores.orphanChildTasks.contains(*candidate) || card.codexDaemonHosted != known.hostIsDaemon)
            continue;
        return std::pair{*candidate, known.child};
    }
    return std::nullopt;
}

void AppState::noteCodexExecFold(const std::string& childId, const std::string& parentKey,
                                 const ClaudeChildLink::ProcessGeneration& child, const HookEvent& event) {
    auto& folds = claudeChildStores_.codexExecFoldedThreads;
    bool ephemeral = !carriesTranscript(event);
    if (const auto earlier = folds.find(childId); earlier != folds.end() && !earlier->second.ephemeral)
        ephemeral = false;
    if (!folds.contains(childId) && folds.size() >= execMemoBound) {
        const auto& live = claudeChildProcessFacts_.live;
        std::erase_if(folds, [&](const auto& entry) {
            return !sessions_.contains(entry.second.parentKey) ||
                   live(entry.second.child.pid) != entry.second.child;
        });
    }
    folds.insert_or_assign(childId, CodexExecFold{parentKey, ephemeral, child});
}

std::optional<HookEvent> AppState::codexExecChildFoldedEvent(const HookEvent& event) {
    if (!CodexTerminalRule::isLocalCodexTerminalHook(event.rawJSON) ||
        StatusDriverRouting::isFoldedChild(event))
        return std::nullopt;
    if (!event.sessionId || event.sessionId->empty() || *event.sessionId == "default")
        return std::nullopt;
    const std::string& childId = *event.sessionId;
    const auto pid = hookProcessId(event);
    if (!pid)
        return std::nullopt;
    const std::string mode = pluginSessionMode();
    if (mode != "merge" && mode != "hide")
        return std::nullopt;
    auto& awaiting = claudeChildStores_.codexExecCardsAwaitingCheck;

    const std::optional<std::string> own = findSessionId(childId);
    if (own) {
        if (!codexExecCardMayFold(*own))
            return std::nullopt;
        // A card that asks is not folded under the user's hands: it is looked at again at its next event.
        if (claudeChildCardIsAsking(*own)) {
            awaiting.insert(*own);
            return std::nullopt;
        }
    }
    const auto giveUp = [&](const std::optional<std::string>& parentSessionID) {
        if (own)
            awaiting.erase(*own);
        if (parentSessionID)
            markOrphanChildTask(own.value_or(childId), parentSessionID);
        return std::nullopt;
    };

    std::string launcher;
    ClaudeChildLink::ProcessGeneration generation;
    const ClaudePrintChildVerdict verdict = codexExecChildLink(*pid);
    switch (verdict.kind) {
    case ClaudePrintChildVerdict::Kind::orphan:
        return giveUp(verdict.parentSessionID);
    case ClaudePrintChildVerdict::Kind::linked: {
        const auto parentKey = claudeChildParentCard(verdict.parent->sessionID, verdict.parent->process,
                                                     std::nullopt, std::nullopt);
        if (!parentKey || *parentKey == childId || *parentKey == own)
            return giveUp(verdict.parent->sessionID);
        launcher = *parentKey;
        generation = verdict.parent->child;
        break;
    }
    case ClaudePrintChildVerdict::Kind::unlinked: {
        auto found = codexExecLauncherCard(*pid, childId, own);
        if (!found)
            return giveUp(std::nullopt);
        launcher = std::move(found->first);
        generation = found->second;
        break;
    }
    }

    // Codex's own machinery (an internal thread) never folds, and changes nothing.
    if (const JSONValue* path = jsonMember(event.rawJSON, "transcript_path");
        carriesTranscript(event) && codexRolloutIsInternal(path->get<std::string>()))
        return std::nullopt;

    if (own) {
        awaiting.erase(*own);
        foldClaudeChildCard(*own, launcher, std::string(execAgentType));
        markOrphanChildTask(*own, std::nullopt);
    }
    noteCodexExecFold(childId, launcher, generation, event);
    return foldedChildEvent(event, launcher, childId, std::string(execAgentType), mode == "hide");
}

bool AppState::codexExecDiscoveredChildFolds(const DiscoveredSession& session) {
    const auto& folds = claudeChildStores_.codexExecFoldedThreads;
    const auto fold = folds.find(session.sessionId);
    if (fold == folds.end() || SessionSnapshot::normalizedSupportedSource(session.source) != "codex")
        return false;
    const std::string mode = pluginSessionMode();
    if (mode != "merge" && mode != "hide")
        return false;
    return sessions_.contains(fold->second.parentKey) && !findSessionId(session.sessionId);
}

void AppState::markCodexExecCardsForCheck() {
    auto& awaiting = claudeChildStores_.codexExecCardsAwaitingCheck;
    awaiting.clear();
    const std::string mode = pluginSessionMode();
    if (mode != "merge" && mode != "hide")
        return;
    for (const auto& [key, card] : sessions_)
        if (isLiveLocalCodexTerminalCard(key, card) && !card.archived && !card.manuallyDone)
            awaiting.insert(key);
}

bool AppState::isSeparatedEphemeralCodexExec(const std::string& parentKey, const std::string& childId) const {
    const auto& folds = claudeChildStores_.codexExecFoldedThreads;
    const auto fold = folds.find(childId);
    return fold != folds.end() && fold->second.ephemeral && fold->second.parentKey == parentKey;
}

} // namespace vidav
