// The cards of the few kinds a periodic pass looks at (those holding background tasks, the archived ones, the
// local Codex terminals …), each kind kept as a set brought up to date from the changed cards, so that a pass
// over a kind costs its members rather than every card. A kind is defined by a placement: whether a card
// belongs, and the time it is ordered by (a deadline the pass waits for); a kind with no time of its own
// places every member at the same one, so its members come in id order. A placement reads nothing but the
// card and its key: anything else it read could change without the card changing and leave the kind behind.
#pragma once

#include "Vidav/CardStore/CardChanges.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class CardIndex {
public:
    /// Where a card goes in a kind: absent when it is not one of it.
    using Placement =
        std::function<std::optional<TimePoint>(const std::string& key, const SessionSnapshot& card)>;
    /// Whether a card is one of a kind, for a kind ordered by id alone.
    using Membership = std::function<bool(const std::string& key, const SessionSnapshot& card)>;
    /// A kind's members by their time, then their key.
    using Members = std::set<std::pair<TimePoint, std::string>>;
    using Kind = std::size_t;

    /// A kind of its own; its members are found at the next update.
    Kind define(Placement placement);
    Kind define(const Membership& membership);

    /// Brings every kind up to date: the cards `changes` names, or every card after a definition.
    void update(const SessionMap& cards, const CardChanges& changes);
    const Members& members(Kind kind) const { return kinds_.at(kind).members; }

private:
    struct Entry {
        Placement placement;
        Members members;
        std::map<std::string, TimePoint> placed;
    };

    static void place(Entry& entry, const std::string& key, const SessionSnapshot* card);

    std::vector<Entry> kinds_;
    bool rebuild_ = true;
};

} // namespace vidav
