#include "Vidav/CardStore/CardIndex.h"

namespace vidav {

CardIndex::Kind CardIndex::define(Placement placement) {
    kinds_.push_back({std::move(placement), {}, {}});
    rebuild_ = true;
    return kinds_.size() - 1;
}

CardIndex::Kind CardIndex::define(const Membership& membership) {
    return define(
        [membership](const std::string& key, const SessionSnapshot& card) -> std::optional<TimePoint> {
            if (membership(key, card))
                return TimePoint{};
            return std::nullopt;
        });
}

void CardIndex::place(Entry& entry, const std::string& key, const SessionSnapshot* card) {
    if (const auto was = entry.placed.find(key); was != entry.placed.end()) {
        entry.members.erase({was->second, key});
        entry.placed.erase(was);
    }
    if (card == nullptr)
        return;
    if (const std::optional<TimePoint> at = entry.placement(key, *card)) {
        entry.members.emplace(*at, key);
        entry.placed.emplace(key, *at);
    }
}

void CardIndex::update(const SessionMap& cards, const CardChanges& changes) {
    if (rebuild_ || changes.all()) {
        rebuild_ = false;
        for (Entry& entry : kinds_) {
            entry.members.clear();
            entry.placed.clear();
        }
        for (const auto& [key, card] : cards)
            for (Entry& entry : kinds_)
                place(entry, key, &card);
        return;
    }
    changes.visit(
        cards,
        [this](const std::string& key, const SessionSnapshot& card) {
            for (Entry& entry : kinds_)
                place(entry, key, &card);
        },
        [this](const std::string& key) {
            for (Entry& entry : kinds_)
                place(entry, key, nullptr);
        });
}

} // namespace vidav
