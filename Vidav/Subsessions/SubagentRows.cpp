#include "Vidav/Subsessions/SubagentRows.h"

#include "Vidav/Subsessions/ParentTerminalFacts.h"
#include "ZovirOrez/Status/StatusEngine.h"

#include <set>
#include <utility>
#include <vector>

namespace vidav {

SubagentRows::SubagentRows(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

SubagentRows::Entries SubagentRows::cardsAsTheyAre() const {
    return Entries(store_.cards().begin(), store_.cards().end());
}

bool SubagentRows::rests(AgentActivity status) {
    return status == AgentActivity::finishedFlare || status == AgentActivity::idle;
}

bool SubagentRows::busy(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground ||
           status == AgentActivity::needsInput;
}

bool SubagentRows::carryAsks(const std::string& key, const std::optional<std::string>& to,
                             const std::optional<std::string>& agentId) {
    return links_.handovers->carryHeldAsksBeforeWithdrawal(key, to, agentId);
}

SubagentRows::Rows SubagentRows::withdraw(const std::string& key,
                                          const std::optional<std::string>& failureTo) {
    if (!store_.contains(key))
        return {};
    if (failureTo)
        links_.handovers->transferUnseenFailure(key, *failureTo);
    else
        links_.handovers->acknowledgeFailureBeforeHiding(key);
    Rows held = store_.card(key)->subagents;
    store_.remove(key, StatusRemovalReason::cardWithdrawn);
    return held;
}

void SubagentRows::handUp(const Rows& rows, const std::string& parentKey, const SessionSnapshot& parent,
                          TimePoint now, Duration liveness) {
    for (const auto& [rowKey, held] : rows) {
        const SessionSnapshot* stored = store_.card(parentKey);
        if (!stored)
            return;
        if (stored->subagents.contains(rowKey))
            continue;
        SubagentState row = held;
        const bool stale = parent.archived || parent.manuallyDone || now - row.lastEventAt > liveness ||
                           (rests(parent.status) && row.lastEventAt <= parent.enteredBucketAt);
        if (stale) {
            row.status = AgentActivity::idle;
            row.currentTool.reset();
        }
        putRow(parentKey, rowKey, row);
    }
}

SubagentState SubagentRows::rowOn(const SessionSnapshot& parent, const std::string& rowKey,
                                  const std::string& agentType) const {
    const auto existing = parent.subagents.find(rowKey);
    return existing != parent.subagents.end() ? existing->second
                                              : SubagentState(rowKey, agentType, links_.clock);
}

void SubagentRows::putRow(const std::string& parentKey, const std::string& rowKey, const SubagentState& row) {
    store_.update({parentKey}, [&](const std::string&, SessionSnapshot& card) {
        card.subagents.insert_or_assign(rowKey, row);
    });
}

bool SubagentRows::dropRow(const std::string& parentKey, const std::string& rowKey) {
    const SessionSnapshot* parent = store_.card(parentKey);
    if (!parent || !parent->subagents.contains(rowKey))
        return false;
    store_.update({parentKey},
                  [&](const std::string&, SessionSnapshot& card) { card.subagents.erase(rowKey); });
    return true;
}

void SubagentRows::showAgentLine(const std::string& parentKey, const std::string& description,
                                 bool overTool) {
    store_.update({parentKey},
                  [&](const std::string&, SessionSnapshot& card) { links_.engine->applyTurnActivity(card); });
    const SessionSnapshot* parent = store_.card(parentKey);
    if (!parent || (!overTool && parent->currentTool))
        return;
    store_.update({parentKey}, [&](const std::string&, SessionSnapshot& card) {
        card.currentTool = std::string(agentTool);
        card.toolDescription = description;
    });
}

void SubagentRows::takeActivity(const std::string& parentKey, TimePoint at) {
    store_.update({parentKey}, [&](const std::string&, SessionSnapshot& card) { card.lastActivity = at; });
}

bool SubagentRows::separate(const IsParent& isParent, const std::function<bool(const std::string&)>& keepRow,
                            const CardOfRow& cardOf) {
    const Entries entries = cardsAsTheyAre();
    bool changed = false;
    for (const auto& [parentKey, parent] : entries) {
        if (!isParent(parent) || parent.subagents.empty())
            continue;
        for (const auto& [rowKey, row] : parent.subagents) {
            if (keepRow(rowKey))
                continue;
            const std::string childKey = links_.chores->findCard(rowKey).value_or(rowKey);
            if (childKey == parentKey)
                continue;
            const SessionSnapshot* existing = store_.card(childKey);
            SessionSnapshot card = existing ? *existing : SessionSnapshot(row.startTime, links_.clock);
            card.source = parent.source;
            card.providerSessionId = rowKey;
            fillTerminalFactsFromParent(card, parent);
            card.setStatus(row.status, links_.clock());
            card.currentTool = row.currentTool;
            card.lastActivity = row.lastActivity;
            const Separated follow = cardOf(card, childKey, rowKey, row, parent);
            store_.upsert(childKey, card, [&](SessionSnapshot& stored) { stored = std::move(card); });
            links_.titles->readTitleNow(childKey, rowKey);
            if (follow.followTranscript)
                links_.transcripts->attachIfNeeded(childKey);
            if (follow.watchProcess)
                links_.processes->tryMonitorSession(childKey);
            store_.update({parentKey}, [&](const std::string&, SessionSnapshot& stored) {
                stored.subagents.erase(rowKey);
            });
            if (busy(row.status))
                links_.handovers->setActiveSessionId(childKey);
            changed = true;
        }
        if (const SessionSnapshot* stored = store_.card(parentKey); stored && stored->subagents.empty())
            clearAgentLine(store_, parentKey);
    }
    return changed;
}

bool SubagentRows::dropRowsWithCards(const IsParent& isParent) {
    std::vector<std::pair<std::string, std::vector<std::string>>> parents;
    for (const auto& [key, card] : store_.cards()) {
        if (!isParent(card) || card.subagents.empty())
            continue;
        std::vector<std::string> rows;
        for (const auto& [rowKey, row] : card.subagents)
            rows.push_back(rowKey);
        parents.emplace_back(key, std::move(rows));
    }
    std::set<std::string> touched;
    for (const auto& [parentKey, rows] : parents)
        for (const std::string& rowKey : rows) {
            const auto owner = links_.chores->findCard(rowKey);
            if (!owner || *owner == parentKey)
                continue;
            if (dropRow(parentKey, rowKey))
                touched.insert(parentKey);
        }
    for (const std::string& parentKey : touched)
        if (const SessionSnapshot* parent = store_.card(parentKey); parent && parent->subagents.empty())
            clearAgentLine(store_, parentKey);
    return !touched.empty();
}

bool SubagentRows::hideRows(const IsParent& isParent) {
    std::vector<std::string> parents;
    for (const auto& [key, card] : store_.cards())
        if (isParent(card) && !card.subagents.empty())
            parents.push_back(key);
    for (const std::string& key : parents) {
        store_.update({key}, [](const std::string&, SessionSnapshot& card) { card.subagents.clear(); });
        clearAgentLine(store_, key);
    }
    return !parents.empty();
}

void SubagentRows::clearAgentLine(CardStore& store, const std::string& key) {
    const SessionSnapshot* card = store.card(key);
    if (!card || card->currentTool != agentTool)
        return;
    store.update({key}, [](const std::string&, SessionSnapshot& stored) {
        stored.currentTool.reset();
        stored.toolDescription.reset();
    });
}

} // namespace vidav
