// The narrow door through which an evidence channel reads and changes the cards: a card read by key, a card
// inserted or updated by key with a mutation, a card removed with a reason, the status driver's entry points,
// and the observed fields. Every change it makes is reported as a change set naming the cards and fields.
#pragma once

#include "Vidav/CardStore/AppStateField.h"
#include "Vidav/CardStore/CardChangeTracker.h"
#include "Vidav/CardStore/CardIndex.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"

#include <cstdint>
#include <functional>
#include <map>
#include <ranges>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vidav {

struct StatusInput;

/// What one operation of the store changed: the cards by id and the observed fields it told.
struct CardChangeSet {
    std::set<std::string> cards;
    std::set<AppStateField> fields;

    bool empty() const { return cards.empty() && fields.empty(); }
    void merge(const CardChangeSet& other);
    bool operator==(const CardChangeSet&) const = default;
};

/// The store's operations over a backing that holds the cards (the application state, or a test's map).
/// Main thread only.
class CardStore {
public:
    using Mutation = std::function<void(SessionSnapshot&)>;
    using KeyedMutation = std::function<void(const std::string&, SessionSnapshot&)>;
    using ChangeListener = std::function<void(const CardChangeSet&)>;
    using ObserverId = std::uint64_t;

    CardStore() = default;
    CardStore(const CardStore&) = delete;
    CardStore& operator=(const CardStore&) = delete;
    virtual ~CardStore() = default;

    // ---- Reading ----

    const SessionMap& cards() const { return storedCards(); }
    /// The card under `key`; null when there is none.
    const SessionSnapshot* card(const std::string& key) const;
    /// The cards whose key begins with `prefix`, in key order: a stretch of the ordered cards, found without
    /// a walk over the others.
    std::ranges::subrange<SessionMap::const_iterator> cardsWithKeyPrefix(std::string_view prefix) const;
    bool contains(const std::string& key) const { return storedCards().contains(key); }
    /// The cards changed since `reader` last asked; every card where the backing keeps no log.
    CardChanges changesFor(CardChangeTracker::Reader reader) const { return takeChanges(reader); }
    /// The cards of `kind`, brought up to date with the cards changed since the index last looked; held until
    /// the next call.
    const CardIndex::Members& cardsOfKind(CardIndex::Kind kind) const;

    // ---- Indexing ----

    /// Keeps the cards `placement` places as a kind of their own, read with `cardsOfKind`.
    CardIndex::Kind defineKind(CardIndex::Placement placement) { return index_.define(std::move(placement)); }
    CardIndex::Kind defineKind(const CardIndex::Membership& membership) { return index_.define(membership); }
    /// The cards of one source.
    CardIndex::Kind defineSourceKind(std::string source);

    // ---- Changing ----

    /// Applies `mutation` to the card under `key`, inserting `whenAbsent` there first when there is none.
    CardChangeSet upsert(const std::string& key, const SessionSnapshot& whenAbsent, const Mutation& mutation);
    /// Applies `mutation` to every card of `keys` that exists, in key order, in one write; keys without a
    /// card are passed over. Nothing is written, and nobody told, when none exists.
    CardChangeSet update(const std::set<std::string>& keys, const KeyedMutation& mutation);
    /// Removes the card through the status driver, which withdraws what it held; nothing without a card.
    CardChangeSet remove(const std::string& key, StatusRemovalReason reason);
    /// Tells the observers of `field` (on the main queue's next turn).
    CardChangeSet notice(AppStateField field);
    /// Stores `value` and tells `field`, unless it equals the stored one; true when it changed.
    template <typename Value> bool publish(AppStateField field, Value& stored, Value value) {
        if (stored == value)
            return false;
        stored = std::move(value);
        notice(field);
        return true;
    }

    // ---- The status driver ----

    /// Feeds one status input to the card under `key`.
    CardChangeSet statusInput(const StatusInput& input, const std::string& key);
    /// Withdraws the card's held permissions that no longer stand, logged with `reason`.
    CardChangeSet resolveOrphanPermissions(const std::string& key, const std::string& reason);

    // ---- Observing ----

    /// Told every change set this store reports, as it is made.
    ObserverId onChange(ChangeListener listener);

protected:
    virtual const SessionMap& storedCards() const = 0;
    virtual CardChanges takeChanges(CardChangeTracker::Reader) const { return CardChanges::everything(); }
    /// Changes the cards under `keys` in place and tells `sessions`.
    virtual void changeCards(const std::set<std::string>& keys,
                             const std::function<void(SessionMap&)>& change) = 0;
    virtual void removeCard(const std::string& key, StatusRemovalReason reason) = 0;
    virtual void tellField(AppStateField field) = 0;
    virtual void feedStatus(const StatusInput& input, const std::string& key) = 0;
    virtual void resolveOrphans(const std::string& key, const std::string& reason) = 0;

private:
    CardChangeSet report(CardChangeSet change);

    std::map<ObserverId, ChangeListener> listeners_;
    ObserverId nextListener_ = 1;
    mutable CardIndex index_;
};

} // namespace vidav
