#include "Vidav/Creatures/CreatureCast.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>
#include <array>

namespace vidav {

namespace {

// Placeholders until the creature collections arrive; the first is the stored default collection.
const CreatureCollectionSpec& celestialCollection() {
    static const CreatureCollectionSpec collection{
        "celestial",
        "Celestial",
        {{"comet", "Comet"}, {"nebula", "Nebula"}, {"aurora", "Aurora"}, {"pulsar", "Pulsar"}}};
    return collection;
}

const CreatureCollectionSpec& meadowCollection() {
    static const CreatureCollectionSpec collection{
        "meadow", "Meadow", {{"fox", "Fox"}, {"owl", "Owl"}, {"hare", "Hare"}}};
    return collection;
}

// A stable pick for a key (FNV-1a), so a card keeps its creature from run to run.
std::uint64_t creatureKeyHash(const std::string& key) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

} // namespace

CreatureCast& CreatureCast::shared() {
    static CreatureCast cast;
    return cast;
}

CreatureCast::CreatureCast(std::function<SettingsBackend&()> settings) : settings_(std::move(settings)) {}

SettingsBackend& CreatureCast::settings() const {
    return settings_ ? settings_() : SettingsStore::defaults();
}

std::optional<CreatureRule> CreatureCast::rule(CreatureRuleScope scope, const std::string& target) const {
    const auto found = std::ranges::find_if(
        rules_, [&](const CreatureRule& rule) { return rule.scope == scope && rule.target == target; });
    return found == rules_.end() ? std::nullopt : std::optional<CreatureRule>(*found);
}

void CreatureCast::setRuleClearingOutranked(const CreatureRule& rule, const std::string& sessionKey,
                                            const std::optional<std::string>& paneKey,
                                            const std::optional<std::string>& projectKey) {
    const auto outranks = [&](const CreatureRule& other) {
        if (static_cast<int>(other.scope) >= static_cast<int>(rule.scope))
            return false;
        switch (other.scope) {
        case CreatureRuleScope::session:
            return other.target == sessionKey;
        case CreatureRuleScope::pane:
            return paneKey && other.target == *paneKey;
        case CreatureRuleScope::project:
            return projectKey && other.target == *projectKey;
        case CreatureRuleScope::cli:
            return false;
        }
        return false;
    };
    std::erase_if(rules_, outranks);
    const auto same = std::ranges::find_if(rules_, [&](const CreatureRule& other) {
        return other.scope == rule.scope && other.target == rule.target;
    });
    if (same == rules_.end())
        rules_.push_back(rule);
    else
        *same = rule;
    observers_.notify();
}

void CreatureCast::removeRule(CreatureRuleScope scope, const std::string& target) {
    if (std::erase_if(rules_, [&](const CreatureRule& rule) {
            return rule.scope == scope && rule.target == target;
        }) > 0)
        observers_.notify();
}

const CreatureCollectionSpec& CreatureCast::activeCollection() const {
    return celestialCollection();
}

std::vector<SpeciesSpec> CreatureCast::poolSpecies(const std::string& poolID) const {
    if (poolID == "active")
        return activeCollection().species;
    for (const CreatureCollectionSpec* collection : {&celestialCollection(), &meadowCollection()})
        if (collection->id == poolID)
            return collection->species;
    return {};
}

CreatureCast::Casting CreatureCast::casting(const std::string& sessionKey,
                                            const std::optional<std::string>& projectKey,
                                            const std::optional<std::string>& paneKey,
                                            const std::string& source) const {
    const std::array<std::pair<CreatureRuleScope, std::optional<std::string>>, 4> ladder{{
        {CreatureRuleScope::session, sessionKey},
        {CreatureRuleScope::pane, paneKey},
        {CreatureRuleScope::project, projectKey},
        {CreatureRuleScope::cli, source},
    }};
    const auto& species = activeCollection().species;
    const auto pick = [&](const std::vector<SpeciesSpec>& pool, const std::string& key) -> Casting {
        if (pool.empty())
            return {};
        return {pool[creatureKeyHash(key) % pool.size()]};
    };
    for (const auto& [scope, target] : ladder) {
        if (!target)
            continue;
        const auto found = rule(scope, *target);
        if (!found)
            continue;
        if (found->assignment == CreatureRuleAssignment::fixed && found->speciesID) {
            const auto chosen = std::ranges::find(species, *found->speciesID, &SpeciesSpec::id);
            if (chosen != species.end())
                return {*chosen};
        }
        if (found->pool == rodarClassicPool)
            return {std::nullopt, RodarVariant::classic};
        if (found->pool)
            return pick(poolSpecies(*found->pool), sessionKey);
        break;
    }
    return pick(species, sessionKey);
}

std::string CreatureCast::idleSpeciesID() const {
    return settings().string(idleSpeciesKey).value_or("");
}

void CreatureCast::setIdleSpecies(const std::string& id) {
    settings().setValue(idleSpeciesKey, JSONValue(id));
    observers_.notify();
}

} // namespace vidav
