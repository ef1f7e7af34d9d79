// The creatures drawn for cards, as the application state, the settings and the card menu use them. Stand-in
// until the creatures arrive: the user's rules live in memory only, the active collection is a few
// placeholder species and no thumbnails are drawn; the zidize's idle species is stored already.
#pragma once

#include "Vidav/Creatures/CreatureRule.h"
#include "ZovirOrez/Support/ObserverList.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class L10n;
class SettingsBackend;

/// One collection's species, as a picker lists them: the collection's title and each species' id and name.
struct CreatureSpeciesGroup {
    std::string title;
    std::vector<std::pair<std::string, std::string>> species;
    bool operator==(const CreatureSpeciesGroup&) const = default;
};

class CreatureCast {
public:
    /// What a card's mascot shows: a species, or (without one) the Vodav character in `rodar`.
    struct Casting {
        std::optional<SpeciesSpec> species;
        RodarVariant rodar = RodarVariant::classic;
        bool operator==(const Casting&) const = default;
    };
    /// The pool of the classic Vodav character.
    static constexpr const char* rodarClassicPool = "rodar-classic";

    using ObserverID = ObserverList::ID;
    /// The key under which the zidize's idle species is stored; "" lets the casting choose.
    static constexpr const char* idleSpeciesKey = "creatureIdleSpecies";

    /// The one cast the settings window's foot shows, over `SettingsStore::defaults()`.
    static CreatureCast& shared();
    /// Reads and writes the store `settings` gives at each use (the process-wide store when none is given).
    explicit CreatureCast(std::function<SettingsBackend&()> settings = {});
    virtual ~CreatureCast() = default;

    /// Drops the rules of sessions and panes that no longer exist.
    virtual void pruneRules(const std::set<std::string>& liveSessionKeys,
                            const std::set<std::string>& livePaneKeys, TimePoint now) {
        (void)liveSessionKeys;
        (void)livePaneKeys;
        (void)now;
    }

    /// The first rule of that scope and target, if any.
    std::optional<CreatureRule> rule(CreatureRuleScope scope, const std::string& target) const;
    /// Removes every rule that would outrank `rule` for this card (a narrower scope targeting the card's
    /// session, pane or project key), then inserts `rule` or replaces the one of its scope and target.
    void setRuleClearingOutranked(const CreatureRule& rule, const std::string& sessionKey,
                                  const std::optional<std::string>& paneKey,
                                  const std::optional<std::string>& projectKey);
    /// Deletes the rule of that scope and target.
    void removeRule(CreatureRuleScope scope, const std::string& target);
    const std::vector<CreatureRule>& rules() const { return rules_; }

    /// The collection pickers offer.
    const CreatureCollectionSpec& activeCollection() const;
    /// A rotation pool's species: "active" is the active collection, any other id a built-in collection's
    /// species; empty for an id no collection has.
    std::vector<SpeciesSpec> poolSpecies(const std::string& poolID) const;
    /// What the card's mascot shows now: the first rule that applies (session, pane, project, source), else a
    /// species of the active collection picked by the session key.
    Casting casting(const std::string& sessionKey, const std::optional<std::string>& projectKey,
                    const std::optional<std::string>& paneKey, const std::string& source) const;

    /// The stored idle species, "" when none is chosen.
    std::string idleSpeciesID() const;
    /// Stores `id` and tells the observers.
    void setIdleSpecies(const std::string& id);
    ObserverID addObserver(std::function<void()> observer) { return observers_.add(std::move(observer)); }
    void removeObserver(ObserverID id) { observers_.remove(id); }

    /// The species a picker offers, one group per collection; none are known yet.
    virtual std::vector<CreatureSpeciesGroup> speciesOptions(const L10n& l10n) const {
        (void)l10n;
        return {};
    }

private:
    SettingsBackend& settings() const;

    std::function<SettingsBackend&()> settings_;
    ObserverList observers_;
    std::vector<CreatureRule> rules_;
};

} // namespace vidav
