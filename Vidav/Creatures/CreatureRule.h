// A user's creature rule: what the card menu and the rules section write and the casting reads, with the
// keyed JSON form the cast stores its rules in.
#pragma once

#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class JSONReader;

/// The scopes a creature rule applies at, tried in this order: the first scope that has a rule decides.
enum class CreatureRuleScope { session, pane, project, cli };
constexpr std::array<EnumName<CreatureRuleScope>, 4> enumNames(CreatureRuleScope) {
    return {{{CreatureRuleScope::session, "session"},
             {CreatureRuleScope::pane, "pane"},
             {CreatureRuleScope::project, "project"},
             {CreatureRuleScope::cli, "cli"}}};
}

/// How a rule picks the creature: one species, a seat kept by rotation over a pool, or a pool's species
/// picked by a hash of the rule's target (nothing kept).
enum class CreatureRuleAssignment { fixed, rotate, hash };
constexpr std::array<EnumName<CreatureRuleAssignment>, 3> enumNames(CreatureRuleAssignment) {
    return {{{CreatureRuleAssignment::fixed, "fixed"},
             {CreatureRuleAssignment::rotate, "rotate"},
             {CreatureRuleAssignment::hash, "hash"}}};
}

/// How cards without a rule get their creature: cards of one project share one, every card shows the single
/// species, or every session gets its own.
enum class CreatureAssignmentMode { perProject, single, perSession };
constexpr std::array<EnumName<CreatureAssignmentMode>, 3> enumNames(CreatureAssignmentMode) {
    return {{{CreatureAssignmentMode::perProject, "perProject"},
             {CreatureAssignmentMode::single, "single"},
             {CreatureAssignmentMode::perSession, "perSession"}}};
}

/// One rule: at `scope` for the card key `target` (a session id, a herdr pane id, a project key or an agent
/// source id). At most one rule exists per scope and target.
struct CreatureRule {
    CreatureRuleScope scope = CreatureRuleScope::session;
    std::string target;
    CreatureRuleAssignment assignment = CreatureRuleAssignment::fixed;
    std::optional<std::string> speciesID; ///< a `fixed` rule's species
    std::optional<std::string> pool;      ///< a `rotate` or `hash` rule's pool; absent is "active"
    TimePoint updatedAt{};                ///< when set or last refreshed: pane rules age by it
    bool operator==(const CreatureRule&) const = default;

    /// The unit under which a rotating rule keeps its seat in its pool's book: the target, prefixed with
    /// "pane:" or "cli:" for those scopes so units of different scopes never meet in one book.
    std::string bookUnit() const;

    /// The stored object: "scope", "target", "assignment", "updatedAt" (seconds since 2001-01-01 UTC) and
    /// "speciesID" and "pool" only when present.
    JSONValue toJSON() const;
    /// Fails on a missing or mistyped required key and on a scope or assignment that is no raw value,
    /// exactly; a null "speciesID" or "pool" reads as absent, other keys are ignored.
    static JSONDecoded<CreatureRule> fromJSON(const JSONValue& json);
    void decodeFields(JSONReader& reader);
};

} // namespace vidav
