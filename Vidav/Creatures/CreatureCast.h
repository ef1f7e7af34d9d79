// The creatures drawn for cards, as the application state and the settings use them. Stand-in: keeps no
// casting rules and knows no species until the creatures arrive; the zidize's idle species is stored already.
#pragma once

#include "ZovirOrez/Support/ObserverList.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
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
};

} // namespace vidav
