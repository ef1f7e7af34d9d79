// Cursor subagent conversations as "pluginSessionMode" shows them, and the dispatcher that re-applies the
// mode to every known card when it changes. A Cursor subagent keeps its transcript in its parent
// conversation's folder, which is how its card is told from a conversation of its own.
#include "Vidav/AppState/AppState.h"
#include "Vidav/AppState/ParentTerminalFacts.h"

#include "ZovirOrez/Status/CursorSessionFolding.h"
#include "ZovirOrez/Status/CursorSubsessionRouter.h"

#include <utility>
#include <vector>

namespace vidav {
namespace {

bool isCursorSubsessionCard(const SessionSnapshot& card) {
    return card.source == "cursor" || card.source == "cursor-cli";
}

bool cursorStatusRests(AgentActivity status) {
    return status == AgentActivity::finishedFlare || status == AgentActivity::idle;
}

/// A Cursor card seen as a subagent: its child id, the parent conversation and the parent's card key.
struct CursorFold {
    std::string childId;
    std::string target;
    std::string parentKey;
};

} // namespace

void AppState::applyCurrentPluginSessionMode(bool persist) {
    const std::string mode = pluginSessionMode();
    // Every pass of the row runs, whatever the ones before it answered.
    bool changed = false;
    if (mode == "separate") {
        changed |= separateMergedCodexSubagents();
        changed |= separateMergedCursorSubagents();
        changed |= applyClaudeChildModeToKnownSessions();
    } else if (mode == "merge") {
        changed |= applyCodexSubsessionModeToKnownSessions();
        changed |= applyCursorSubsessionModeToKnownSessions();
        changed |= applyClaudeChildModeToKnownSessions();
    } else if (mode == "hide") {
        changed |= applyCodexSubsessionModeToKnownSessions();
        changed |= hideMergedCodexSubagents();
        changed |= applyCursorSubsessionModeToKnownSessions();
        changed |= applyClaudeChildModeToKnownSessions();
    } else {
        return;
    }
    if (!changed)
        return;
    if (persist) {
        scheduleSave();
        startRotationIfNeeded();
    }
    refreshDerivedState(clock_());
}

bool AppState::applyCursorSubsessionModeToKnownSessions() {
    const std::string mode = pluginSessionMode();
    const bool merge = mode == "merge";
    if (!merge && mode != "hide")
        return false;
    const std::vector<std::pair<std::string, SessionSnapshot>> entries(sessions_.begin(), sessions_.end());

    const auto foldOf = [this](const std::string& key,
                               const SessionSnapshot& card) -> std::optional<CursorFold> {
        std::string childId = card.providerSessionId.value_or(key);
        auto target = CursorSessionFolding::foldTarget(childId, card.transcriptPath);
        if (!target && key != childId) {
            target = CursorSessionFolding::foldTarget(key, card.transcriptPath);
            if (target)
                childId = key;
        }
        if (!target)
            return std::nullopt;
        std::string parentKey = findSessionId(*target).value_or(*target);
        if (parentKey == key)
            parentKey = *target;
        return CursorFold{std::move(childId), std::move(*target), std::move(parentKey)};
    };

    bool changed = false;
    if (!merge) {
        for (const auto& [key, card] : entries) {
            if (!isCursorSubsessionCard(card))
                continue;
            const auto fold = foldOf(key, card);
            if (!fold || !sessions_.contains(key))
                continue;
            if (!carryHeldAsksBeforeWithdrawal(key, fold->parentKey, fold->childId))
                continue;
            acknowledgeFailureBeforeHiding(key);
            removeSession(key, StatusRemovalReason::cardWithdrawn);
            changed = true;
        }
        const bool rowsChanged = hideMergedCursorSubagents();
        return changed || rowsChanged;
    }

    // A parent card made from its child: the child's facts, the parent conversation as its own session.
    const auto createParent = [this](const std::string& parentKey, const std::string& target,
                                     const SessionSnapshot& child, bool closed) {
        SessionSnapshot parent(child.startTime, clock_);
        parent.source = child.source;
        parent.cwd = child.cwd;
        parent.model = child.model;
        parent.termApp = child.termApp;
        parent.termBundleId = child.termBundleId;
        parent.codexAppBundleIsProcessGuess = child.codexAppBundleIsProcessGuess;
        parent.transcriptPath = child.transcriptPath;
        parent.providerSessionId = target;
        if (closed) {
            parent.setStatus(AgentActivity::idle, clock_());
        } else {
            parent.openPrompts = child.openPrompts;
            parent.setStatus(child.status, clock_());
            parent.failure = child.failure;
            parent.failureAcknowledged = child.failureAcknowledged;
        }
        parent.lastActivity = child.lastActivity;
        updateSessions([&](SessionMap& cards) { cards.insert_or_assign(parentKey, std::move(parent)); });
    };

    for (const auto& [key, child] : entries) {
        if (!isCursorSubsessionCard(child))
            continue;
        const auto fold = foldOf(key, child);
        if (!fold || fold->parentKey == key)
            continue;
        const std::string& parentKey = fold->parentKey;
        const std::string& childId = fold->childId;
        // Asks with nowhere to go wait for a later pass, when the parent's card exists.
        if (holdsHeldAsks(key) && !sessions_.contains(parentKey))
            continue;
        const auto storedParent = sessions_.find(parentKey);
        const bool closed =
            child.closedSubagentIds.contains(childId) || child.closedSubagentIds.contains(key) ||
            (storedParent != sessions_.end() && storedParent->second.closedSubagentIds.contains(childId));

        if (closed) {
            if (!sessions_.contains(parentKey))
                createParent(parentKey, fold->target, child, true);
            if (!carryHeldAsksBeforeWithdrawal(key, parentKey, childId))
                continue;
            promoteCursorClosedIds(parentKey, childId, key, child.closedSubagentIds);
            if (sessions_.contains(key)) {
                transferUnseenFailure(key, parentKey);
                removeSession(key, StatusRemovalReason::cardWithdrawn);
            }
            changed = true;
            continue;
        }

        if (cursorStatusRests(child.status)) {
            if (sessions_.contains(key)) {
                transferUnseenFailure(key, parentKey);
                removeSession(key, StatusRemovalReason::cardWithdrawn);
                changed = true;
            }
            continue;
        }

        if (!sessions_.contains(parentKey)) {
            createParent(parentKey, fold->target, child, false);
        } else if (!sessions_.at(parentKey).transcriptPath && child.transcriptPath) {
            updateSessions(
                [&](SessionMap& cards) { cards.at(parentKey).transcriptPath = child.transcriptPath; });
        }
        if (sessions_.contains(key)) {
            if (!carryHeldAsksBeforeWithdrawal(key, parentKey, childId))
                continue;
            transferUnseenFailure(key, parentKey);
            removeSession(key, StatusRemovalReason::cardWithdrawn);
        }
        if (const auto parent = sessions_.find(parentKey); parent != sessions_.end()) {
            if (parent->second.transcriptPath)
                attachTranscriptTailerIfNeeded(parentKey);
            if (sessions_.contains(parentKey) && sessions_.at(parentKey).cliPid)
                services_.processes->tryMonitorSession(parentKey);
        }
        const auto parent = sessions_.find(parentKey);
        if (parent == sessions_.end())
            continue;
        const auto existing = parent->second.subagents.find(childId);
        SubagentState row =
            existing != parent->second.subagents.end()
                ? existing->second
                : SubagentState(childId, std::string(CursorSubsessionRouter::subagentType), clock_);
        row.status = child.status;
        row.currentTool = child.currentTool;
        row.toolDescription = child.toolDescription;
        if (child.lastActivity > row.lastActivity) {
            row.lastActivity = child.lastActivity;
            row.lastEventAt = child.lastActivity;
        }
        updateSessions(
            [&](SessionMap& cards) { cards.at(parentKey).subagents.insert_or_assign(childId, row); });
        if (sessions_.at(parentKey).status != AgentActivity::needsInput) {
            applyTurnActivity(parentKey);
            if (!sessions_.at(parentKey).currentTool)
                updateSessions([&](SessionMap& cards) {
                    SessionSnapshot& folded = cards.at(parentKey);
                    folded.currentTool = "Agent";
                    folded.toolDescription = std::string(CursorSubsessionRouter::subagentType);
                });
        }
        if (child.lastActivity > sessions_.at(parentKey).lastActivity)
            updateSessions([&](SessionMap& cards) { cards.at(parentKey).lastActivity = child.lastActivity; });
        setActiveSessionId(parentKey);
        changed = true;
    }
    if (changed)
        (void)syncCodexSubagentsFromParentRollouts();
    return changed;
}

bool AppState::hideMergedCursorSubagents() {
    std::vector<std::string> parents;
    for (const auto& [key, card] : sessions_)
        if (isCursorSubsessionCard(card) && !card.subagents.empty())
            parents.push_back(key);
    for (const std::string& key : parents) {
        updateSessions([&](SessionMap& cards) { cards.at(key).subagents.clear(); });
        clearSubagentProjection(key);
    }
    return !parents.empty();
}

bool AppState::separateMergedCursorSubagents() {
    const std::vector<std::pair<std::string, SessionSnapshot>> entries(sessions_.begin(), sessions_.end());
    bool changed = false;
    for (const auto& [parentKey, parent] : entries) {
        if (!isCursorSubsessionCard(parent) || parent.subagents.empty())
            continue;
        for (const auto& [agentId, row] : parent.subagents) {
            if (sessions_.contains(agentId))
                continue;
            const std::string childKey = findSessionId(agentId).value_or(agentId);
            if (childKey == parentKey)
                continue;
            const auto existing = sessions_.find(childKey);
            SessionSnapshot card =
                existing != sessions_.end() ? existing->second : SessionSnapshot(row.startTime, clock_);
            card.source = parent.source;
            card.providerSessionId = agentId;
            fillTerminalFactsFromParent(card, parent);
            card.setStatus(row.status, clock_());
            card.currentTool = row.currentTool;
            const std::string description = row.toolDescription.value_or(row.agentType);
            card.toolDescription = description;
            card.lastActivity = row.lastActivity;
            if (!card.sessionTitle)
                card.sessionTitle = description;
            if (!card.transcriptPath)
                card.transcriptPath = parent.transcriptPath;
            const bool ownTranscript = card.transcriptPath != parent.transcriptPath;
            const bool hasProcess = card.cliPid.has_value();
            updateSessions([&](SessionMap& cards) { cards.insert_or_assign(childKey, std::move(card)); });
            refreshProviderTitle(childKey, agentId, true);
            if (ownTranscript)
                attachTranscriptTailerIfNeeded(childKey);
            if (hasProcess)
                services_.processes->tryMonitorSession(childKey);
            if (sessions_.contains(parentKey))
                updateSessions([&](SessionMap& cards) { cards.at(parentKey).subagents.erase(agentId); });
            if (row.status == AgentActivity::working || row.status == AgentActivity::workingBackground ||
                row.status == AgentActivity::needsInput)
                setActiveSessionId(childKey);
            changed = true;
        }
        if (const auto stored = sessions_.find(parentKey);
            stored != sessions_.end() && stored->second.subagents.empty())
            clearSubagentProjection(parentKey);
    }
    return changed;
}

void AppState::promoteCursorClosedIds(const std::string& parentKey, const std::string& childId,
                                      const std::string& candidateSessionId,
                                      const std::set<std::string>& childClosed) {
    (void)childClosed;
    if (!sessions_.contains(parentKey))
        return;
    updateSessions([&](SessionMap& cards) {
        SessionSnapshot& parent = cards.at(parentKey);
        parent.closedSubagentIds.insert(childId);
        if (candidateSessionId != childId)
            parent.closedSubagentIds.insert(candidateSessionId);
    });
}

} // namespace vidav
