#include "Vidav/SettingsUI/CreatureRulesSection.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/CreatureKeys.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <set>

namespace vidav {
namespace {

/// The scopes in the order the section lists them, with each one's symbol and label.
struct ScopeLook {
    CreatureRuleScope scope;
    std::string_view symbol;
    std::string_view labelKey;
};
constexpr std::array<ScopeLook, 4> scopeLooks{
    {{CreatureRuleScope::session, "pin", "creature_scope_session"},
     {CreatureRuleScope::pane, "rectangle.split.2x1", "creature_scope_pane"},
     {CreatureRuleScope::project, "folder", "creature_scope_project"},
     {CreatureRuleScope::cli, "terminal", "creature_scope_cli"}}};

const ScopeLook& lookOf(CreatureRuleScope scope) {
    return scopeLooks[static_cast<std::size_t>(scope)];
}

std::string lastPathComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// An agent's label as its cards show it.
std::string sourceLabelOf(const std::string& source) {
    SessionSnapshot session(VidavClock::system()(), VidavClock::system());
    session.source = source;
    return session.sourceLabel();
}

} // namespace

// ---- CreatureRuleRow ----

CreatureRuleRow::CreatureRuleRow(CreatureRule rule, L10n& l10n, CreatureCast& cast,
                                 const SettingsSessionCards& cards, std::function<TimePoint()> now)
    : rule_(std::move(rule)), l10n_(&l10n), cast_(&cast), cards_(&cards), now_(std::move(now)) {}

std::string CreatureRuleRow::id() const {
    std::string id(rawValue(rule_.scope));
    id += '|';
    id += rule_.target;
    return id;
}

std::string CreatureRuleRow::name() const {
    switch (rule_.scope) {
    case CreatureRuleScope::project:
        return lastPathComponent(rule_.target);
    case CreatureRuleScope::cli:
        return sourceLabelOf(rule_.target);
    case CreatureRuleScope::pane:
        return rule_.target;
    case CreatureRuleScope::session:
        break;
    }
    if (cards_->present()) {
        const SessionMap& sessions = cards_->cards();
        if (const auto found = sessions.find(rule_.target); found != sessions.end()) {
            const std::optional<std::string> pane =
                cards_->paneName ? cards_->paneName(rule_.target) : std::nullopt;
            return found->second.resolvedCardTitle(pane).title;
        }
    }
    return scopeLabel();
}

std::string CreatureRuleRow::scopeLabel() const {
    return (*l10n_)[lookOf(rule_.scope).labelKey];
}

std::string_view CreatureRuleRow::symbol() const {
    return lookOf(rule_.scope).symbol;
}

std::vector<CreatureRuleRow::Option> CreatureRuleRow::assignmentOptions() const {
    std::vector<Option> options{{(*l10n_)["creature_assignment_fixed"], "fixed"},
                                {(*l10n_)["creature_assignment_rotate"], "rotate"}};
    // A rule can leave hash here but is never given it.
    if (rule_.assignment == CreatureRuleAssignment::hash)
        options.push_back({(*l10n_)["creature_assignment_hash"], "hash"});
    return options;
}

int CreatureRuleRow::assignmentIndex() const {
    return static_cast<int>(rule_.assignment);
}

void CreatureRuleRow::chooseAssignment(const std::string& assignment) {
    const auto chosen = enumFromRaw<CreatureRuleAssignment>(assignment);
    if (!chosen ||
        (*chosen == CreatureRuleAssignment::hash && rule_.assignment != CreatureRuleAssignment::hash))
        return;
    CreatureRule changed = rule_;
    changed.assignment = *chosen;
    if (*chosen == CreatureRuleAssignment::fixed) {
        if (!changed.speciesID)
            changed.speciesID = CreatureRulesSection::defaultSpeciesID(*cast_);
        changed.pool.reset();
    } else {
        if (!changed.pool)
            changed.pool = CreatureCast::activePool;
        changed.speciesID.reset();
    }
    store(std::move(changed));
}

std::vector<CreatureRuleRow::Option> CreatureRuleRow::speciesOptions() const {
    std::vector<Option> options;
    for (const CreatureSpeciesGroup& group : cast_->speciesOptions(*l10n_)) {
        options.push_back({group.title, {}, true});
        for (const auto& [id, name] : group.species)
            options.push_back({name, id});
    }
    options.push_back({(*l10n_)["collection_rodar_classic"], CreatureCast::rodarClassicPool});
    return options;
}

int CreatureRuleRow::speciesIndex() const {
    if (!rule_.speciesID)
        return -1;
    const std::vector<Option> options = speciesOptions();
    const auto found = std::ranges::find_if(
        options, [&](const Option& option) { return !option.header && option.value == *rule_.speciesID; });
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

void CreatureRuleRow::chooseSpecies(const std::string& speciesID) {
    CreatureRule changed = rule_;
    if (speciesID == CreatureCast::rodarClassicPool) {
        changed.assignment = CreatureRuleAssignment::rotate;
        changed.speciesID.reset();
        changed.pool = CreatureCast::rodarClassicPool;
    } else {
        changed.speciesID = speciesID;
    }
    store(std::move(changed));
}

std::vector<CreatureRuleRow::Option> CreatureRuleRow::poolOptions() const {
    std::vector<Option> options{{(*l10n_)["creature_pool_active"], CreatureCast::activePool}};
    for (const CreatureCollection& collection : CreatureCast::builtInCollections())
        if (!collection.species.empty())
            options.push_back({CreatureCast::collectionTitle(*l10n_, collection.id), collection.id});
    options.push_back({(*l10n_)["collection_menagerie"], CreatureCast::menageriePool});
    options.push_back({(*l10n_)["collection_rodar_classic"], CreatureCast::rodarClassicPool});
    return options;
}

int CreatureRuleRow::poolIndex() const {
    const std::string pool = rule_.pool.value_or(CreatureCast::activePool);
    const std::vector<Option> options = poolOptions();
    const auto found = std::ranges::find(options, pool, &Option::value);
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

void CreatureRuleRow::choosePool(const std::string& pool) {
    CreatureRule changed = rule_;
    changed.pool = pool;
    store(std::move(changed));
}

void CreatureRuleRow::remove() const {
    cast_->removeRule(rule_.scope, rule_.target);
}

void CreatureRuleRow::store(CreatureRule changed) const {
    changed.updatedAt = now_ ? now_() : VidavClock::system()();
    cast_->setRule(changed);
}

// ---- CreatureRulesSection ----

CreatureRulesSection::CreatureRulesSection(Services services) : services_(std::move(services)) {}

TimePoint CreatureRulesSection::now() const {
    return services_.now ? services_.now() : VidavClock::system()();
}

std::vector<CreatureRule> CreatureRulesSection::sortedRules() const {
    std::vector<CreatureRule> rules = services_.cast.rules();
    std::ranges::stable_sort(rules, [](const CreatureRule& a, const CreatureRule& b) {
        if (a.scope != b.scope)
            return a.scope < b.scope;
        return a.target < b.target;
    });
    return rules;
}

std::vector<CreatureRuleRow> CreatureRulesSection::rows() const {
    std::vector<CreatureRuleRow> rows;
    for (CreatureRule& rule : sortedRules())
        rows.emplace_back(std::move(rule), services_.l10n, services_.cast, services_.cards, services_.now);
    return rows;
}

const std::vector<CreatureRulesSection::CLITool>& CreatureRulesSection::cliTools() {
    // Built once: an agent the user defines while the application runs is offered after the next start.
    static const std::vector<CLITool> tools = [] {
        std::set<std::string> sources(AgentSources::supportedSources.begin(),
                                      AgentSources::supportedSources.end());
        sources.merge(AgentSources::loadCustomSources());
        std::vector<CLITool> found;
        for (const std::string& source : sources)
            found.push_back({source, sourceLabelOf(source)});
        std::ranges::sort(found, [](const CLITool& a, const CLITool& b) {
            return a.label != b.label ? a.label < b.label : a.source < b.source;
        });
        return found;
    }();
    return tools;
}

std::vector<std::string> CreatureRulesSection::offeredProjects() const {
    std::set<std::string> ruled;
    for (const CreatureRule& rule : services_.cast.rules())
        if (rule.scope == CreatureRuleScope::project)
            ruled.insert(rule.target);
    std::vector<std::string> offered;
    std::set<std::string> taken = ruled;
    for (const std::string& recent : services_.cast.recentProjectKeys())
        if (taken.insert(recent).second)
            offered.push_back(recent);
    if (!services_.cards.present())
        return offered;
    struct LiveProject {
        std::string folded;
        std::string path;
    };
    std::vector<LiveProject> live;
    for (const auto& [id, session] : services_.cards.cards())
        if (auto key = creatureProjectKey(session); key && taken.insert(*key).second)
            live.push_back({lowercased(lastPathComponent(*key)), std::move(*key)});
    std::ranges::sort(live, [](const LiveProject& a, const LiveProject& b) {
        return a.folded != b.folded ? a.folded < b.folded : a.path < b.path;
    });
    for (LiveProject& project : live)
        offered.push_back(std::move(project.path));
    return offered;
}

void CreatureRulesSection::add(CreatureRuleScope scope, const std::string& target) {
    if (services_.cast.rule(scope, target))
        return;
    services_.cast.setRule(CreatureRule{scope, target, CreatureRuleAssignment::fixed,
                                        defaultSpeciesID(services_.cast), std::nullopt, now()});
    if (scope == CreatureRuleScope::project)
        services_.cast.noteProject(target);
}

bool CreatureRulesSection::addProjectFolder(const std::string& chosen) {
    // The same normalisation that gives the cards their project keys, so the folder and the sessions in it
    // meet on one key.
    const std::optional<std::string> project = CreatureKeys::normalizedProjectPath(chosen);
    if (!project)
        return false;
    add(CreatureRuleScope::project, *project);
    return true;
}

std::optional<std::string> CreatureRulesSection::defaultSpeciesID(const CreatureCast& cast) {
    if (const auto& species = cast.activeCollection().species; !species.empty())
        return species.front().id;
    if (const auto& all = CreatureCast::menagerie().species; !all.empty())
        return all.front().id;
    return std::nullopt;
}

} // namespace vidav
