// The creature rules as the Mascots page's "Advanced" lists them: every rule of the cast in a fixed order,
// the agents and project folders a new rule can be made for, and one row per rule that edits or removes it.
// The section and its rows keep no copy of a rule: each edit builds the changed rule from the one the cast
// holds and hands it to the cast at once, which stores it. Main thread only.
#pragma once

#include "Vidav/Creatures/CreatureRule.h"
#include "Vidav/SettingsUI/SettingsSessionCards.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class CreatureCast;
class L10n;

/// One rule's row: its title and scope, and its assignment with its species or pool.
class CreatureRuleRow {
public:
    struct Option {
        std::string title;
        std::string value;
        /// A collection's title over its species: shown, never chosen.
        bool header = false;
        bool operator==(const Option&) const = default;
    };

    CreatureRuleRow(CreatureRule rule, L10n& l10n, CreatureCast& cast, const SettingsSessionCards& cards,
                    std::function<TimePoint()> now);

    const CreatureRule& rule() const { return rule_; }
    /// The scope's raw value, a "|" and the target: the row's identity.
    std::string id() const;
    /// A project's last folder, an agent's label, a pane's key, a live session's card title, else "Session".
    std::string name() const;
    std::string scopeLabel() const;
    /// The symbol of the scope, by its name.
    std::string_view symbol() const;

    /// "Always this mascot", "Take turns", and "Fixed by name" only while the rule is a hash rule.
    std::vector<Option> assignmentOptions() const;
    int assignmentIndex() const;
    void chooseAssignment(const std::string& assignment);

    /// A fixed rule shows its species; a rotating or hashing one its pool.
    bool showsSpecies() const { return rule_.assignment == CreatureRuleAssignment::fixed; }
    /// Every collection's title and species, then the Vodav character.
    std::vector<Option> speciesOptions() const;
    /// -1 for a rule without a species or with one no row holds.
    int speciesIndex() const;
    /// The Vodav character makes the rule rotate over its own pool.
    void chooseSpecies(const std::string& speciesID);
    std::vector<Option> poolOptions() const;
    /// A rule without a pool shows the active collection.
    int poolIndex() const;
    void choosePool(const std::string& pool);

    /// Removes the rule at once.
    void remove() const;

private:
    void store(CreatureRule changed) const;

    CreatureRule rule_;
    L10n* l10n_;
    CreatureCast* cast_;
    const SettingsSessionCards* cards_;
    std::function<TimePoint()> now_;
};

class CreatureRulesSection {
public:
    using Option = CreatureRuleRow::Option;
    struct Services {
        L10n& l10n;
        CreatureCast& cast;
        SettingsSessionCards cards = {};
        /// Stamps the rules written; absent, the system clock.
        std::function<TimePoint()> now = {};
    };
    /// An agent a rule can be made for: its source and its label.
    struct CLITool {
        std::string source;
        std::string label;
        bool operator==(const CLITool&) const = default;
    };

    explicit CreatureRulesSection(Services services);

    const SettingsSessionCards& cards() const { return services_.cards; }

    /// The cast's rules: session, pane, project, then cli, each by target in plain byte order.
    std::vector<CreatureRule> sortedRules() const;
    std::vector<CreatureRuleRow> rows() const;
    /// The built-in and user-defined agents as the process found them at first use, by label.
    static const std::vector<CLITool>& cliTools();
    /// The recent projects, then the live cards' other projects by their last folder regardless of case;
    /// never a folder that has a project rule.
    std::vector<std::string> offeredProjects() const;
    /// A new fixed rule of the default species; an existing rule stays as it is. A project is noted as
    /// recent.
    void add(CreatureRuleScope scope, const std::string& target);
    /// A folder the user chose: normalised as the cards' project keys are (a worktree folds onto its
    /// project); the home and an agent's folder in it are refused. Whether a rule now exists for it.
    bool addProjectFolder(const std::string& chosen);
    /// The active collection's first species, else the menagerie's first, else none.
    static std::optional<std::string> defaultSpeciesID(const CreatureCast& cast);

private:
    TimePoint now() const;

    Services services_;
};

} // namespace vidav
