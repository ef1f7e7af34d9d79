// Claude's agent list and child sessions as the application state uses them. Stand-in: adopts and folds
// nothing until the census arrives.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/DiscoveredSession.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <string>

namespace vidav {

class ClaudeCensus {
public:
    virtual ~ClaudeCensus() = default;

    /// Handles the event of a child folded into its parent card.
    virtual void foldedChildEventDoor(const HookEvent& event) { (void)event; }
    /// The event comes from a spare process of the Claude agent view and is dropped.
    virtual bool isAgentViewSpareEvent(const HookEvent& event) {
        (void)event;
        return false;
    }
    /// Adopters, asked in this order; each gives the event re-addressed to the card that took it.
    virtual std::optional<HookEvent> parkedJobFoldedEvent(const HookEvent& event) {
        (void)event;
        return std::nullopt;
    }
    virtual std::optional<HookEvent> agentListAdoptedEvent(const HookEvent& event) {
        (void)event;
        return std::nullopt;
    }
    virtual std::optional<HookEvent> childFoldedEvent(const HookEvent& event) {
        (void)event;
        return std::nullopt;
    }
    /// Asks held on the leaving card that belong to folded child sessions go to their own cards.
    virtual void carryForeignAsks(const std::string& leavingCardId) { (void)leavingCardId; }
    virtual void reconcileSeparatedChildRows(const std::optional<std::string>& endedSession) {
        (void)endedSession;
    }
    virtual void refreshHeadlessSubagents(TimePoint now) { (void)now; }
    /// The agent list is watched only while observation runs.
    virtual void setAgentListActive(bool active) { (void)active; }
    /// Takes a census of the agent list when one is due.
    virtual void refreshClaudeAgentListIfDue() {}
    virtual void stopClaudeAgentListDiscovery() {}
    /// The cards of headless child runs the census tied to a parent, each with its parent's key.
    virtual const std::map<std::string, std::string>& claudeCensusHeadlessParents() const {
        static const std::map<std::string, std::string> none;
        return none;
    }
    /// Re-applies "pluginSessionMode" to the Claude child, print-mode and background cards; true when a
    /// card changed.
    virtual bool applyClaudeChildModeToKnownSessions() { return false; }
    /// The key of the census card that stands for a discovered Claude session; absent when none does.
    virtual std::optional<std::string> claudeAgentListDiscoveredKey(const DiscoveredSession& find) {
        (void)find;
        return std::nullopt;
    }
    /// Folds a discovered print or background child onto its parent card; true when it did (the find then
    /// makes no card of its own).
    virtual bool claudeDiscoveredChildFolds(const DiscoveredSession& find) {
        (void)find;
        return false;
    }
};

} // namespace vidav
