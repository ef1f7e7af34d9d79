// The figures over every card the derived state shows on each refresh (the summary's counts and leader, the
// cards still flaring), kept up to date from the changed cards and the changes of the hidden set, so a
// refresh after one event costs that event's cards rather than all of them.
#pragma once

#include "Vidav/CardStore/CardChanges.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/SessionSummary.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace vidav {

class CardTally {
public:
    /// Brings the tally up to date: the cards `changes` names, and every card whose place in `hidden`
    /// differs from the last update.
    void update(const SessionMap& cards, const CardChanges& changes, const std::set<std::string>& hidden);
    /// Equal to `deriveSessionSummary(cards, hidden)` of the last update.
    SessionSummary summary(const SessionMap& cards) const;
    /// The cards that finished and show their flare (not suppressed), hidden or not.
    const std::set<std::string>& flaring() const { return flaring_; }

private:
    struct Entry {
        std::pair<int, int> rank;
        bool counted = false;
        bool active = false;
        bool resting = false;
        TimePoint lastActivity{};
    };
    /// Most recent first, then the smallest id: the order the summary picks its resting card in.
    struct RestingOrder {
        bool operator()(const std::pair<TimePoint, std::string>& left,
                        const std::pair<TimePoint, std::string>& right) const {
            return left.first != right.first ? left.first > right.first : left.second < right.second;
        }
    };

    void forget(const std::string& id);
    void take(const std::string& id, const SessionSnapshot& card, bool hidden);

    std::map<std::string, Entry> entries_;
    std::set<std::pair<std::pair<int, int>, std::string>> byRank_;
    std::set<std::pair<TimePoint, std::string>, RestingOrder> resting_;
    std::int64_t counted_ = 0;
    std::int64_t active_ = 0;
    std::set<std::string> hidden_;
    std::set<std::string> flaring_;
};

} // namespace vidav
