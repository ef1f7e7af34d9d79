#include "Vidav/CardStore/CardStore.h"

#include <algorithm>

namespace vidav {

void CardChangeSet::merge(const CardChangeSet& other) {
    cards.insert(other.cards.begin(), other.cards.end());
    fields.insert(other.fields.begin(), other.fields.end());
}

const SessionSnapshot* CardStore::card(const std::string& key) const {
    const SessionMap& stored = storedCards();
    const auto found = stored.find(key);
    return found == stored.end() ? nullptr : &found->second;
}

const CardIndex::Members& CardStore::cardsOfKind(CardIndex::Kind kind) const {
    index_.update(storedCards(), takeChanges(CardChangeTracker::Reader::cardIndex));
    return index_.members(kind);
}

std::ranges::subrange<SessionMap::const_iterator>
CardStore::cardsWithKeyPrefix(std::string_view prefix) const {
    const SessionMap& stored = storedCards();
    const auto first = stored.lower_bound(std::string(prefix));
    const auto last = std::find_if(first, stored.end(),
                                   [&](const auto& entry) { return !entry.first.starts_with(prefix); });
    return {first, last};
}

CardIndex::Kind CardStore::defineSourceKind(std::string source) {
    return defineKind([source = std::move(source)](const std::string&, const SessionSnapshot& card) {
        return card.source == source;
    });
}

CardChangeSet CardStore::upsert(const std::string& key, const SessionSnapshot& whenAbsent,
                                const Mutation& mutation) {
    changeCards({key},
                [&](SessionMap& cards) { mutation(cards.try_emplace(key, whenAbsent).first->second); });
    return report({{key}, {AppStateField::sessions}});
}

CardChangeSet CardStore::update(const std::set<std::string>& keys, const KeyedMutation& mutation) {
    std::set<std::string> present;
    const SessionMap& stored = storedCards();
    for (const std::string& key : keys)
        if (stored.contains(key))
            present.insert(key);
    if (present.empty())
        return {};
    changeCards(present, [&](SessionMap& cards) {
        for (const std::string& key : present)
            mutation(key, cards.at(key));
    });
    return report({std::move(present), {AppStateField::sessions}});
}

CardChangeSet CardStore::remove(const std::string& key, StatusRemovalReason reason) {
    if (!contains(key))
        return {};
    removeCard(key, reason);
    return report({{key}, {AppStateField::sessions}});
}

CardChangeSet CardStore::notice(AppStateField field) {
    tellField(field);
    return report({{}, {field}});
}

CardChangeSet CardStore::statusInput(const StatusInput& input, const std::string& key) {
    feedStatus(input, key);
    return report({{key}, {AppStateField::sessions}});
}

CardChangeSet CardStore::resolveOrphanPermissions(const std::string& key, const std::string& reason) {
    resolveOrphans(key, reason);
    return report({{key}, {AppStateField::permissionQueue}});
}

CardStore::ObserverId CardStore::onChange(ChangeListener listener) {
    const ObserverId id = nextListener_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

CardChangeSet CardStore::report(CardChangeSet change) {
    // A listener may stop listening while it is told: it is told from a copy.
    const auto listeners = listeners_;
    for (const auto& [id, listener] : listeners)
        listener(change);
    return change;
}

} // namespace vidav
