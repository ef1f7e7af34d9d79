// The child-session mode brought to the Claude cards already shown when the user changes it, and the child
// rows that must leave their Claude parents when children show as cards of their own ("separate") or nowhere
// ("hide").
#include "Vidav/AppState/AppState.h"

#include <algorithm>
#include <vector>

namespace vidav {

const std::set<std::string>& AppState::hookedChildAgentTypes() {
    static const std::set<std::string> types{"claude -p", "codex exec"};
    return types;
}

bool AppState::applyClaudeChildModeToKnownSessions() {
    markCodexExecCardsForCheck();
    const std::string mode = pluginSessionMode();
    auto& stores = claudeChildStores_;
    if (mode != "merge" && mode != "hide") {
        stores.cardsAwaitingFold.clear();
        return reconcileSeparatedClaudeChildRows(std::nullopt);
    }
    bool changed = false;
    if (mode == "hide")
        changed =
            withdrawClaudePrintChildRows(false, [](const std::string&, const std::string&) { return true; });
    std::erase_if(stores.cardsAwaitingFold, [&](const std::string& key) { return !sessions_.contains(key); });

    // The keys first: folding removes cards while the walk goes on.
    std::vector<std::string> keys;
    keys.reserve(sessions_.size());
    for (const auto& [key, card] : sessions_)
        keys.push_back(key);
    const std::string homeDir = VidavHome::current().standardizedPath;
    for (const std::string& key : keys) {
        const auto found = sessions_.find(key);
        if (found == sessions_.end())
            continue;
        const SessionSnapshot& card = found->second;
        // Cheap refusals before any process query.
        if (card.source != "claude" || card.isRemote() || card.isTombstone || card.exitSealed ||
            card.archived || card.manuallyDone || card.claudeAgentListOnly ||
            stores.orphanChildTasks.contains(key))
            continue;
        if (!card.cliPid || *card.cliPid <= 1 || !card.cliStartTime)
            continue;
        const ClaudeChildLink::ProcessGeneration recorded{*card.cliPid, card.cliStartTime};
        if (claudeChildProcessFacts_.live(*card.cliPid) != recorded)
            continue;
        const std::optional<std::string> profile = nativeListProfile(card.claudeStore, homeDir);
        const ClaudePrintChildVerdict verdict = claudePrintChildLink(*card.cliPid, nullptr);
        switch (verdict.kind) {
        case ClaudePrintChildVerdict::Kind::unlinked:
            break;
        case ClaudePrintChildVerdict::Kind::orphan:
            markOrphanChildTask(key, verdict.parentSessionID);
            changed = true;
            break;
        case ClaudePrintChildVerdict::Kind::linked: {
            const auto parentKey = claudeChildParentCard(verdict.parent->sessionID, verdict.parent->process,
                                                         profile, std::nullopt);
            if (!parentKey || *parentKey == key) {
                markOrphanChildTask(key, verdict.parent->sessionID);
                changed = true;
            } else if (claudeChildCardIsAsking(key)) {
                // Folded at the child's next event once its ask is answered.
                stores.cardsAwaitingFold.insert(key);
            } else {
                foldClaudeChildCard(key, *parentKey, "claude -p");
                changed = true;
            }
            break;
        }
        }
    }
    return changed;
}

bool AppState::withdrawClaudePrintChildRows(
    bool settling, const std::function<bool(const std::string&, const std::string&)>& withdraw) {
    const auto& hooked = hookedChildAgentTypes();
    auto& helpers = claudeChildStores_.foldedChildHelpers;
    std::vector<std::string> parents;
    for (const auto& [key, card] : sessions_) {
        if (card.source != "claude")
            continue;
        if (std::ranges::any_of(card.subagents, [&](const auto& row) {
                return hooked.contains(row.second.agentType) || helpers.contains(row.first);
            }))
            parents.push_back(key);
    }
    bool withdrew = false;
    for (const std::string& parentKey : parents) {
        const auto parent = sessions_.find(parentKey);
        if (parent == sessions_.end())
            continue;
        std::vector<std::string> hookedRows;
        std::vector<std::string> helperRows;
        for (const auto& [rowId, row] : parent->second.subagents) {
            if (hooked.contains(row.agentType)) {
                if (withdraw(parentKey, rowId))
                    hookedRows.push_back(rowId);
            } else if (const auto helper = helpers.find(rowId); helper != helpers.end()) {
                if (withdraw(parentKey, helper->second))
                    helperRows.push_back(rowId);
            }
        }
        if (hookedRows.empty() && helperRows.empty())
            continue;
        updateSessions([&](SessionMap& cards) {
            auto& rows = cards.at(parentKey).subagents;
            for (const std::string& rowId : hookedRows)
                rows.erase(rowId);
            for (const std::string& rowId : helperRows)
                rows.erase(rowId);
        });
        for (const std::string& rowId : helperRows)
            helpers.erase(rowId);
        if (const auto still = sessions_.find(parentKey);
            still != sessions_.end() && still->second.subagents.empty())
            clearSubagentProjection(parentKey);
        if (settling)
            for (const std::string& rowId : hookedRows) // the map keeps them ascending
                promptInput(StatusInput::childTaskEnded(rowId), parentKey);
        withdrew = true;
    }
    return withdrew;
}

bool AppState::reconcileSeparatedClaudeChildRows(const std::optional<std::string>& endedSession) {
    if (pluginSessionMode() != "separate")
        return false;
    const auto separated = [&](const std::string& parentKey, const std::string& childId) {
        if (endedSession && childId == *endedSession)
            return true;
        const std::optional<std::string> own = findSessionId(childId);
        if (own.has_value() && own.value() != parentKey)
            return true; // it shows as a card of its own
        return isSeparatedEphemeralCodexExec(parentKey, childId);
    };
    bool changed = withdrawClaudePrintChildRows(true, separated);

    std::vector<std::string> parents;
    for (const auto& [key, card] : sessions_)
        if (card.source == "claude" && !card.childTaskEpisodeChildren.empty())
            parents.push_back(key);
    for (const std::string& parentKey : parents) {
        const auto parent = sessions_.find(parentKey);
        if (parent == sessions_.end())
            continue;
        std::vector<std::string> ended;
        for (const std::string& child : parent->second.childTaskEpisodeChildren)
            if (separated(parentKey, child))
                ended.push_back(child);
        for (const std::string& child : ended) // the set keeps them ascending
            promptInput(StatusInput::childTaskEnded(child), parentKey);
        changed |= !ended.empty();
    }
    return changed;
}

} // namespace vidav
