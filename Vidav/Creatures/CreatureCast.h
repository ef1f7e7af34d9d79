// The creatures drawn for cards, as the application state, the settings and the card menu use them. Stand-in
// until the casting arrives: the user's rules live in memory only, the active collection is always the
// celestial one, a card without a rule takes a species of it by a hash of its key (no seats are kept) and no
// thumbnails are drawn; the zidize's idle species is stored already.
#pragma once

#include "Vidav/Creatures/CreatureRule.h"
#include "Vidav/Creatures/SpeciesSpec.h"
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
    /// The pools of the Vodav character, which are also the ids of its two collections without species.
    static constexpr const char* rodarClassicPool = "rodar-classic";
    static constexpr const char* rodarStarlightPool = "rodar-starlight";
    /// The key of the stored assignment mode.
    static constexpr const char* assignmentModeKey = "creatureAssignmentMode";

    /// The built-in collections, in the order pickers list them: celestial, apparatus ("Laboratory"), desk
    /// ("Office"), aviary, abyss, and the two Vodav collections, which hold no species. Built once.
    static const std::vector<CreatureCollectionSpec>& builtInCollections();
    /// The first built-in species with that id, or null for an id no collection has (an old or hand-edited
    /// setting, a Vodav seat id).
    static const SpeciesSpec* registrySpecies(const std::string& id);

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
    /// species; empty for an id no collection has and for the Vodav collections.
    std::vector<SpeciesSpec> poolSpecies(const std::string& poolID) const;
    /// The rule that decides for a card: the first rule found at the session, pane, project and source
    /// scopes (a scope without a key is skipped), if it is usable (a fixed rule's species exists; a pool
    /// rule's pool has species or is the Vodav character); the search never goes on past the first rule.
    std::optional<CreatureRule> resolvedRule(const std::optional<std::string>& sessionKey,
                                             const std::optional<std::string>& paneKey,
                                             const std::optional<std::string>& projectKey,
                                             const std::string& source) const;
    /// How cards without a rule get their creature: the stored mode, `perProject` when none is stored or the
    /// stored text names no mode.
    CreatureAssignmentMode assignmentMode() const;
    /// What the card's mascot shows now: the deciding rule's species or Vodav character, else a species of
    /// the active collection picked by the session key.
    CreatureCasting casting(const std::string& sessionKey, const std::optional<std::string>& projectKey,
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
