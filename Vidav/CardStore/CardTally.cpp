#include "Vidav/CardStore/CardTally.h"

#include <algorithm>
#include <iterator>

namespace vidav {

void CardTally::forget(const std::string& id) {
    flaring_.erase(id);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return;
    const Entry& entry = found->second;
    if (entry.counted) {
        --counted_;
        active_ -= entry.active ? 1 : 0;
        byRank_.erase({entry.rank, id});
        if (entry.resting)
            resting_.erase({entry.lastActivity, id});
    }
    entries_.erase(found);
}

void CardTally::take(const std::string& id, const SessionSnapshot& card, bool hidden) {
    forget(id);
    if (card.status == AgentActivity::finishedFlare && !card.flareSuppressed)
        flaring_.insert(id);
    Entry entry;
    entry.counted = !(card.archived && card.status != AgentActivity::needsInput) && !hidden;
    if (entry.counted) {
        entry.rank = summaryRank(card);
        entry.active = card.status == AgentActivity::working ||
                       card.status == AgentActivity::workingBackground ||
                       card.status == AgentActivity::needsInput;
        entry.resting = !card.archived && card.isAtRest();
        entry.lastActivity = card.lastActivity;
        ++counted_;
        active_ += entry.active ? 1 : 0;
        byRank_.insert({entry.rank, id});
        if (entry.resting)
            resting_.insert({entry.lastActivity, id});
    }
    entries_.insert_or_assign(id, entry);
}

void CardTally::update(const SessionMap& cards, const CardChanges& changes,
                       const std::set<std::string>& hidden) {
    if (changes.all()) {
        *this = CardTally{};
        for (const auto& [id, card] : cards)
            take(id, card, hidden.contains(id));
        hidden_ = hidden;
        return;
    }
    // Cards that came into or left the hidden set are counted again too.
    std::set<std::string> moved;
    std::set_symmetric_difference(hidden.begin(), hidden.end(), hidden_.begin(), hidden_.end(),
                                  std::inserter(moved, moved.end()));
    if (!moved.empty())
        hidden_ = hidden;
    const auto retake = [&](const std::string& id) {
        if (const auto card = cards.find(id); card != cards.end())
            take(id, card->second, hidden.contains(id));
        else
            forget(id);
    };
    for (const std::string& id : changes.keys())
        retake(id);
    for (const std::string& id : moved)
        if (!changes.keys().contains(id))
            retake(id);
}

SessionSummary CardTally::summary(const SessionMap& cards) const {
    SessionSummary summary;
    summary.totalSessionCount = counted_;
    summary.activeSessionCount = active_;
    if (byRank_.empty())
        return summary;
    const auto leader = cards.find(byRank_.begin()->second);
    if (leader == cards.end())
        return summary;
    summary.status = leader->second.status;
    summary.primarySource = leader->second.source;
    if (leader->second.status == AgentActivity::idle && !resting_.empty())
        if (const auto latest = cards.find(resting_.begin()->second); latest != cards.end())
            summary.primarySource = latest->second.source;
    return summary;
}

} // namespace vidav
