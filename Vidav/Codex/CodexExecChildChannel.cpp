// How a `codex exec` child finds its launcher card and how its events are rewritten onto it.
#include "Vidav/Codex/CodexExecChildChannel.h"

#include "ZovirOrez/Agents/CodexArgv.h"
#include "ZovirOrez/Agents/CodexTerminalRule.h"
#include "ZovirOrez/Codex/CodexVisibility.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>

namespace vidav {
namespace {

bool execEventCarriesTranscript(const HookEvent& event) {
    if (event.fromRemoteHost())
        return false;
    const JSONValue* path = jsonMember(event.rawJSON, "transcript_path");
    return path != nullptr && path->is_string() && !path->get_ref<const std::string&>().empty();
}

bool isLiveLocalCodexTerminalCard(const std::string& key, const SessionSnapshot& card) {
    return card.source == "codex" && !card.isRemote() && !card.isTombstone && !card.exitSealed &&
           CodexTerminalRule::isLocalCodexTerminalCard(card, key);
}

} // namespace

CodexExecChildChannel::CodexExecChildChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

bool CodexExecChildChannel::foldingMode() const {
    const std::string mode = links_.chores->pluginSessionMode();
    return mode == "merge" || mode == "hide";
}

bool CodexExecChildChannel::cardMayFold(const std::string& key) const {
    const SessionSnapshot* card = store_.card(key);
    if (!card)
        return false;
    if (!isLiveLocalCodexTerminalCard(key, *card) || card->archived || card->manuallyDone)
        return false;
    return !card->codexTerminalHook || claude_->isOrphan(key) || memos_.cardsAwaitingCheck.contains(key);
}

ClaudePrintChildVerdict CodexExecChildChannel::childLink(std::int32_t pid) {
    const ClaudeChildLink::ProcessFacts& facts = claude_->processFacts();
    return rememberedChildVerdict(memos_.childLinks, pid, memoBound, facts,
                                  [&] { return ClaudeChildLink::codexExecParent(pid, facts); });
}

std::optional<std::pair<std::string, ClaudeChildLink::ProcessGeneration>>
CodexExecChildChannel::launcherCard(std::int32_t pid, const std::string& childId,
                                    const std::optional<std::string>& own) {
    if (own)
        return std::nullopt;
    auto& memos = memos_.launchers;
    const ClaudeChildLink::ProcessFacts& facts = claude_->processFacts();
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
        if (!memos.contains(pid) && memos.size() >= memoBound)
            std::erase_if(memos,
                          [&](const auto& entry) { return facts.live(entry.first) != entry.second.child; });
        memo = memos.insert_or_assign(pid, std::move(fresh)).first;
    }
    const CodexExecLauncherMemo& known = memo->second;
    if (!known.hostIsDaemon || known.threads.empty())
        return std::nullopt;
    for (const std::string& thread : known.threads) {
        std::optional<std::string> candidate;
        if (store_.contains(thread)) {
            candidate = thread;
        } else if (auto found = links_.chores->findCard(thread)) {
            candidate = std::move(found);
        } else if (const auto fold = memos_.foldedThreads.find(thread);
                   fold != memos_.foldedThreads.end() && store_.contains(fold->second.parentKey)) {
            // The launching thread is itself a folded exec child: its own launcher's card stands for it.
            candidate = fold->second.parentKey;
        }
        if (!candidate || *candidate == childId)
            continue;
        const SessionSnapshot& card = *store_.card(*candidate);
        if (!isLiveLocalCodexTerminalCard(*candidate, card) || card.isNativeAppMode() ||
            claude_->isOrphan(*candidate) || card.codexDaemonHosted != known.hostIsDaemon)
            continue;
        return std::pair{*candidate, known.child};
    }
    return std::nullopt;
}

void CodexExecChildChannel::noteFold(const std::string& childId, const std::string& parentKey,
                                     const ClaudeChildLink::ProcessGeneration& child,
                                     const HookEvent& event) {
    auto& folds = memos_.foldedThreads;
    bool ephemeral = !execEventCarriesTranscript(event);
    if (const auto earlier = folds.find(childId); earlier != folds.end() && !earlier->second.ephemeral)
        ephemeral = false;
    if (!folds.contains(childId) && folds.size() >= memoBound) {
        const auto& live = claude_->processFacts().live;
        std::erase_if(folds, [&](const auto& entry) {
            return !store_.contains(entry.second.parentKey) ||
                   live(entry.second.child.pid) != entry.second.child;
        });
    }
    folds.insert_or_assign(childId, CodexExecFold{parentKey, ephemeral, child});
}

std::optional<HookEvent> CodexExecChildChannel::foldedEvent(const HookEvent& event) {
    if (!CodexTerminalRule::isLocalCodexTerminalHook(event.rawJSON) ||
        StatusDriverRouting::isFoldedChild(event))
        return std::nullopt;
    if (!event.sessionId || event.sessionId->empty() || *event.sessionId == "default")
        return std::nullopt;
    const std::string& childId = *event.sessionId;
    const auto pid = links_.hookProcessId(event);
    if (!pid)
        return std::nullopt;
    const std::string mode = links_.chores->pluginSessionMode();
    if (mode != "merge" && mode != "hide")
        return std::nullopt;
    auto& awaiting = memos_.cardsAwaitingCheck;

    const std::optional<std::string> own = links_.chores->findCard(childId);
    if (own) {
        if (!cardMayFold(*own))
            return std::nullopt;
        // A card that asks is not folded under the user's hands: it is looked at again at its next event.
        if (claude_->cardIsAsking(*own)) {
            awaiting.insert(*own);
            return std::nullopt;
        }
    }
    const auto giveUp = [&](const std::optional<std::string>& parentSessionID) {
        if (own)
            awaiting.erase(*own);
        if (parentSessionID)
            claude_->markOrphan(own.value_or(childId), parentSessionID);
        return std::nullopt;
    };

    std::string launcher;
    ClaudeChildLink::ProcessGeneration generation;
    const ClaudePrintChildVerdict verdict = childLink(*pid);
    switch (verdict.kind) {
    case ClaudePrintChildVerdict::Kind::orphan:
        return giveUp(verdict.parentSessionID);
    case ClaudePrintChildVerdict::Kind::linked: {
        const auto parentKey = claude_->claudeParentCard(verdict.parent->sessionID, verdict.parent->process);
        if (!parentKey || *parentKey == childId || *parentKey == own)
            return giveUp(verdict.parent->sessionID);
        launcher = *parentKey;
        generation = verdict.parent->child;
        break;
    }
    case ClaudePrintChildVerdict::Kind::unlinked: {
        auto found = launcherCard(*pid, childId, own);
        if (!found)
            return giveUp(std::nullopt);
        launcher = std::move(found->first);
        generation = found->second;
        break;
    }
    }

    // Codex's own machinery (an internal thread) never folds, and changes nothing.
    if (const JSONValue* path = jsonMember(event.rawJSON, "transcript_path");
        execEventCarriesTranscript(event) && links_.rolloutIsInternal(path->get<std::string>()))
        return std::nullopt;

    if (own) {
        awaiting.erase(*own);
        claude_->foldChildCard(*own, launcher, std::string(agentType));
        claude_->markOrphan(*own, std::nullopt);
    }
    noteFold(childId, launcher, generation, event);
    return links_.rewriteOntoParent(event, launcher, childId, std::string(agentType), mode == "hide");
}

bool CodexExecChildChannel::discoveredChildFolds(const DiscoveredSession& session) {
    const auto& folds = memos_.foldedThreads;
    const auto fold = folds.find(session.sessionId);
    if (fold == folds.end() || SessionSnapshot::normalizedSupportedSource(session.source) != "codex")
        return false;
    if (!foldingMode())
        return false;
    return store_.contains(fold->second.parentKey) && !links_.chores->findCard(session.sessionId);
}

void CodexExecChildChannel::markCardsForCheck() {
    auto& awaiting = memos_.cardsAwaitingCheck;
    awaiting.clear();
    if (!foldingMode())
        return;
    for (const auto& [key, card] : store_.cards())
        if (isLiveLocalCodexTerminalCard(key, card) && !card.archived && !card.manuallyDone)
            awaiting.insert(key);
}

bool CodexExecChildChannel::isSeparatedEphemeral(const std::string& parentKey,
                                                 const std::string& childId) const {
    const auto& folds = memos_.foldedThreads;
    const auto fold = folds.find(childId);
    return fold != folds.end() && fold->second.ephemeral && fold->second.parentKey == parentKey;
}

void CodexExecChildChannel::pruneChildLinks() {
    const auto& live = claude_->processFacts().live;
    std::erase_if(memos_.childLinks,
                  [&](const auto& entry) { return live(entry.second.child.pid) != entry.second.child; });
}

} // namespace vidav
