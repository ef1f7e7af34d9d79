// The herdr facts joined to the cards on every sweep. Stand-in: no rows and no labels until they arrive.
#pragma once

#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Support/Time.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class SessionFactsRefresh {
public:
    virtual ~SessionFactsRefresh() = default;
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
};

} // namespace vidav
