// A user's creature rule: what the card menu writes and the casting reads.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// The scopes a creature rule applies at, tried in this order.
enum class CreatureRuleScope { session, pane, project, cli };

/// How a rule picks the creature: one species, a rotation over a pool, or a hash of the card's key.
enum class CreatureRuleAssignment { fixed, rotate, hash };

/// How cards without a rule get their creature: cards of one project share one, every card shows the single
/// species, or every session gets its own.
enum class CreatureAssignmentMode { perProject, single, perSession };
constexpr std::array<EnumName<CreatureAssignmentMode>, 3> enumNames(CreatureAssignmentMode) {
    return {{{CreatureAssignmentMode::perProject, "perProject"},
             {CreatureAssignmentMode::single, "single"},
             {CreatureAssignmentMode::perSession, "perSession"}}};
}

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

} // namespace vidav
