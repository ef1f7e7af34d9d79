// Re-reads a card's git facts and provider title after events. Stand-in: reads nothing until session facts
// arrive.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class SessionFactsRefresh {
public:
    virtual ~SessionFactsRefresh() = default;
    virtual void maybeRefreshGitBranch(const std::string& sessionId,
                                       const std::optional<std::string>& cwdBefore,
                                       const std::string& normalizedEventName) {
        (void)sessionId;
        (void)cwdBefore;
        (void)normalizedEventName;
    }
    virtual void refreshProviderTitle(const std::string& sessionId,
                                      const std::optional<std::string>& providerSessionId, bool readNow) {
        (void)sessionId;
        (void)providerSessionId;
        (void)readNow;
    }

    /// The open list came on screen: probes the git facts of a few sessions, at most every 5 s, and returns
    /// the sessions chosen. Stand-in: counts the calls and probes nothing.
    virtual std::vector<std::string> refreshGitFactsOnPanelExpand(TimePoint now) {
        (void)now;
        ++panelExpandRefreshes_;
        return {};
    }
    std::size_t panelExpandRefreshes() const { return panelExpandRefreshes_; }

    // The herdr facts joined to the cards on every sweep; stand-ins (no rows, no labels) until they arrive.

    /// The herdr roster row of each card, by session id.
    virtual std::map<std::string, HerdrWitnessAgent> rosterRowsBySession() { return {}; }
    /// Reads herdr's workspace labels again when they are due.
    virtual void refreshWorkspaceLabelsIfNeeded(TimePoint now) { (void)now; }
    /// The label of a herdr workspace; absent when unknown or empty.
    virtual std::optional<std::string> workspaceLabel(const std::string& workspaceID) {
        (void)workspaceID;
        return std::nullopt;
    }
    /// Reads the terminals' tab labels again when they are due.
    virtual void refreshTabLabelsIfNeeded(TimePoint now) { (void)now; }
    /// Rebuilds what the cards' names are made from, with the roster rows.
    virtual void rebuildSessionNameInputs(const std::map<std::string, HerdrWitnessAgent>& rows) {
        (void)rows;
    }

private:
    std::size_t panelExpandRefreshes_ = 0;
};

} // namespace vidav
