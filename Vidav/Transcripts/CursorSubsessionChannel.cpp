#include "Vidav/Transcripts/CursorSubsessionChannel.h"

#include "ZovirOrez/Status/CursorSessionFolding.h"
#include "ZovirOrez/Status/CursorSubsessionRouter.h"

#include <optional>
#include <utility>
#include <vector>

namespace vidav {
namespace {

bool isCursorSubsessionCard(const SessionSnapshot& card) {
    return card.source == "cursor" || card.source == "cursor-cli";
}

/// A Cursor card seen as a subagent: its child id, the parent conversation and the parent's card key.
struct CursorFold {
    std::string childId;
    std::string target;
    std::string parentKey;
};

} // namespace

CursorSubsessionChannel::CursorSubsessionChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)), rows_(store, links_.rows) {}

void CursorSubsessionChannel::createParent(const std::string& parentKey, const std::string& target,
                                           const SessionSnapshot& child, bool closed) {
    const VidavClock& clock = links_.rows.clock;
    SessionSnapshot parent(child.startTime, clock);
    parent.source = child.source;
    parent.cwd = child.cwd;
    parent.model = child.model;
    parent.termApp = child.termApp;
    parent.termBundleId = child.termBundleId;
    parent.codexAppBundleIsProcessGuess = child.codexAppBundleIsProcessGuess;
    parent.transcriptPath = child.transcriptPath;
    parent.providerSessionId = target;
    if (closed) {
        parent.setStatus(AgentActivity::idle, clock());
    } else {
        parent.openPrompts = child.openPrompts;
        parent.setStatus(child.status, clock());
        parent.failure = child.failure;
        parent.failureAcknowledged = child.failureAcknowledged;
    }
    parent.lastActivity = child.lastActivity;
    store_.upsert(parentKey, parent, [&](SessionSnapshot& stored) { stored = std::move(parent); });
}

bool CursorSubsessionChannel::applyModeToKnownSessions() {
    const std::string mode = links_.rows.chores->pluginSessionMode();
    const bool merge = mode == "merge";
    if (!merge && mode != "hide")
        return false;
    const SubagentRows::Entries entries = rows_.cardsAsTheyAre();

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
        std::string parentKey = links_.rows.chores->findCard(*target).value_or(*target);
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
            if (!fold || !store_.contains(key))
                continue;
            if (!rows_.carryAsks(key, fold->parentKey, fold->childId))
                continue;
            (void)rows_.withdraw(key, std::nullopt);
            changed = true;
        }
        const bool rowsChanged = hideRows();
        return changed || rowsChanged;
    }

    const std::string subagentType(CursorSubsessionRouter::subagentType);
    for (const auto& [key, child] : entries) {
        if (!isCursorSubsessionCard(child))
            continue;
        const auto fold = foldOf(key, child);
        if (!fold || fold->parentKey == key)
            continue;
        const std::string& parentKey = fold->parentKey;
        const std::string& childId = fold->childId;
        // Asks with nowhere to go wait for a later pass, when the parent's card exists.
        if (links_.asks->holdsHeldAsks(key) && !store_.contains(parentKey))
            continue;
        const SessionSnapshot* storedParent = store_.card(parentKey);
        const bool closed = child.closedSubagentIds.contains(childId) ||
                            child.closedSubagentIds.contains(key) ||
                            (storedParent && storedParent->closedSubagentIds.contains(childId));

        if (closed) {
            if (!store_.contains(parentKey))
                createParent(parentKey, fold->target, child, true);
            if (!rows_.carryAsks(key, parentKey, childId))
                continue;
            promoteClosedIds(parentKey, childId, key);
            (void)rows_.withdraw(key, parentKey);
            changed = true;
            continue;
        }

        if (SubagentRows::rests(child.status)) {
            if (store_.contains(key)) {
                (void)rows_.withdraw(key, parentKey);
                changed = true;
            }
            continue;
        }

        if (const SessionSnapshot* parent = store_.card(parentKey); !parent) {
            createParent(parentKey, fold->target, child, false);
        } else if (!parent->transcriptPath && child.transcriptPath) {
            store_.update({parentKey}, [&](const std::string&, SessionSnapshot& card) {
                card.transcriptPath = child.transcriptPath;
            });
        }
        if (store_.contains(key)) {
            if (!rows_.carryAsks(key, parentKey, childId))
                continue;
            (void)rows_.withdraw(key, parentKey);
        }
        if (const SessionSnapshot* parent = store_.card(parentKey)) {
            if (parent->transcriptPath)
                links_.rows.transcripts->attachIfNeeded(parentKey);
            if (const SessionSnapshot* followed = store_.card(parentKey); followed && followed->cliPid)
                links_.rows.processes->tryMonitorSession(parentKey);
        }
        const SessionSnapshot* parent = store_.card(parentKey);
        if (!parent)
            continue;
        SubagentState row = rows_.rowOn(*parent, childId, subagentType);
        row.status = child.status;
        row.currentTool = child.currentTool;
        row.toolDescription = child.toolDescription;
        if (child.lastActivity > row.lastActivity) {
            row.lastActivity = child.lastActivity;
            row.lastEventAt = child.lastActivity;
        }
        rows_.putRow(parentKey, childId, row);
        if (store_.card(parentKey)->status != AgentActivity::needsInput)
            rows_.showAgentLine(parentKey, subagentType, false);
        if (child.lastActivity > store_.card(parentKey)->lastActivity)
            rows_.takeActivity(parentKey, child.lastActivity);
        links_.rows.handovers->setActiveSessionId(parentKey);
        changed = true;
    }
    if (changed)
        (void)links_.otherRows->syncRowsFromParentRollouts();
    return changed;
}

bool CursorSubsessionChannel::hideRows() {
    return rows_.hideRows(isCursorSubsessionCard);
}

bool CursorSubsessionChannel::separateRows() {
    return rows_.separate(
        isCursorSubsessionCard, [this](const std::string& rowKey) { return store_.contains(rowKey); },
        [](SessionSnapshot& card, const std::string&, const std::string&, const SubagentState& row,
           const SessionSnapshot& parent) {
            const std::string description = row.toolDescription.value_or(row.agentType);
            card.toolDescription = description;
            if (!card.sessionTitle)
                card.sessionTitle = description;
            if (!card.transcriptPath)
                card.transcriptPath = parent.transcriptPath;
            // Only a transcript of its own is followed for the child, and only a process of its own watched.
            return SubagentRows::Separated{card.transcriptPath != parent.transcriptPath,
                                           card.cliPid.has_value()};
        });
}

void CursorSubsessionChannel::promoteClosedIds(const std::string& parentKey, const std::string& childId,
                                               const std::string& candidateSessionId) {
    store_.update({parentKey}, [&](const std::string&, SessionSnapshot& parent) {
        parent.closedSubagentIds.insert(childId);
        if (candidateSessionId != childId)
            parent.closedSubagentIds.insert(candidateSessionId);
    });
}

} // namespace vidav
