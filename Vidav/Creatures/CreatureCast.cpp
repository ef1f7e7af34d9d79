#include "Vidav/Creatures/CreatureCast.h"

#include "Vidav/Creatures/AbyssSpecies.h"
#include "Vidav/Creatures/ApparatusSpecies.h"
#include "Vidav/Creatures/AviarySpecies.h"
#include "Vidav/Creatures/CelestialSpecies.h"
#include "Vidav/Creatures/DeskSpecies.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <algorithm>
#include <array>

namespace vidav {

namespace {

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

const std::vector<CreatureCollectionSpec>& CreatureCast::builtInCollections() {
    static const std::vector<CreatureCollectionSpec> collections{
        {"celestial", "Celestial", CelestialSpecies::all()},
        {"apparatus", "Laboratory", ApparatusSpecies::all()},
        {"desk", "Office", DeskSpecies::all()},
        {"aviary", "Aviary", AviarySpecies::all()},
        {"abyss", "Abyss", AbyssSpecies::all()},
        {rodarClassicPool, "Vodav Classic", {}},
        {rodarStarlightPool, "Vodav Starlight", {}},
    };
    return collections;
}

const SpeciesSpec* CreatureCast::registrySpecies(const std::string& id) {
    for (const CreatureCollectionSpec& collection : builtInCollections()) {
        const auto found = std::ranges::find(collection.species, id, &SpeciesSpec::id);
        if (found != collection.species.end())
            return &*found;
    }
    return nullptr;
}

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
    return builtInCollections().front();
}

std::vector<SpeciesSpec> CreatureCast::poolSpecies(const std::string& poolID) const {
    if (poolID == "active")
        return activeCollection().species;
    const auto& collections = builtInCollections();
    const auto found = std::ranges::find(collections, poolID, &CreatureCollectionSpec::id);
    return found == collections.end() ? std::vector<SpeciesSpec>{} : found->species;
}

std::optional<CreatureRule> CreatureCast::resolvedRule(const std::optional<std::string>& sessionKey,
                                                       const std::optional<std::string>& paneKey,
                                                       const std::optional<std::string>& projectKey,
                                                       const std::string& source) const {
    const std::array<std::pair<CreatureRuleScope, std::optional<std::string>>, 4> ladder{{
        {CreatureRuleScope::session, sessionKey},
        {CreatureRuleScope::pane, paneKey},
        {CreatureRuleScope::project, projectKey},
        {CreatureRuleScope::cli, source},
    }};
    const auto usable = [&](const CreatureRule& found) {
        if (found.assignment == CreatureRuleAssignment::fixed)
            return found.speciesID && registrySpecies(*found.speciesID) != nullptr;
        const std::string pool = found.pool.value_or("active");
        return pool == rodarClassicPool || pool == rodarStarlightPool || !poolSpecies(pool).empty();
    };
    for (const auto& [scope, target] : ladder) {
        if (!target)
            continue;
        if (auto found = rule(scope, *target))
            return usable(*found) ? found : std::nullopt;
    }
    return std::nullopt;
}

CreatureAssignmentMode CreatureCast::assignmentMode() const {
    const auto stored = settings().string(assignmentModeKey);
    return stored ? enumFromRaw<CreatureAssignmentMode>(*stored).value_or(CreatureAssignmentMode::perProject)
                  : CreatureAssignmentMode::perProject;
}

CreatureCasting CreatureCast::casting(const std::string& sessionKey,
                                      const std::optional<std::string>& projectKey,
                                      const std::optional<std::string>& paneKey,
                                      const std::string& source) const {
    const auto pick = [&](const std::vector<SpeciesSpec>& pool, const std::string& key) -> CreatureCasting {
        if (pool.empty())
            return {};
        return {pool[creatureKeyHash(key) % pool.size()]};
    };
    if (const auto found = resolvedRule(sessionKey, paneKey, projectKey, source)) {
        if (found->assignment == CreatureRuleAssignment::fixed)
            return {*registrySpecies(*found->speciesID)};
        const std::string pool = found->pool.value_or("active");
        if (pool == rodarClassicPool)
            return {RodarVariant::classic};
        if (pool == rodarStarlightPool)
            return {RodarVariant::starlight};
        return pick(poolSpecies(pool), sessionKey);
    }
    return pick(activeCollection().species, sessionKey);
}

std::string CreatureCast::idleSpeciesID() const {
    return settings().string(idleSpeciesKey).value_or("");
}

void CreatureCast::setIdleSpecies(const std::string& id) {
    settings().setValue(idleSpeciesKey, JSONValue(id));
    observers_.notify();
}

} // namespace vidav
