// A user's creature rule and the species it names: what the card menu writes and the casting reads.
#pragma once

#include "ZovirOrez/Support/Time.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// The scopes a creature rule applies at, tried in this order.
enum class CreatureRuleScope { session, pane, project, cli };

/// How a rule picks the creature: one species, a rotation over a pool, or a hash of the card's key.
enum class CreatureRuleAssignment { fixed, rotate, hash };

/// One rule: at `scope` for the card key `target`.
struct CreatureRule {
    CreatureRuleScope scope = CreatureRuleScope::session;
    std::string target;
    CreatureRuleAssignment assignment = CreatureRuleAssignment::fixed;
    std::optional<std::string> speciesID;
    std::optional<std::string> pool;
    TimePoint updatedAt{};
    bool operator==(const CreatureRule&) const = default;
};

/// One species: its stored id and its shown name.
struct SpeciesSpec {
    std::string id;
    std::string name;
    bool operator==(const SpeciesSpec&) const = default;
};

/// A collection of species, in the order pickers list them.
struct CreatureCollectionSpec {
    std::string id;
    std::string name;
    std::vector<SpeciesSpec> species;
};

/// The looks of the Vodav character.
enum class RodarVariant { classic, starlight };

} // namespace vidav
