#include "Vidav/SettingsUI/SourceCreaturePick.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {
namespace {

/// A hash or rotation over one of the Vodav pools reads as that pool's row.
std::optional<CreaturePickCase> rodarCase(const std::optional<std::string>& pool) {
    if (pool == CreatureCast::rodarStarlightPool)
        return CreaturePickCase::rodarStarlight;
    if (pool == CreatureCast::rodarClassicPool)
        return CreaturePickCase::rodarClassic;
    return std::nullopt;
}

} // namespace

CreaturePick CreaturePick::from(const std::optional<CreatureRule>& rule) {
    if (!rule)
        return ofCase(CreaturePickCase::inherit);
    switch (rule->assignment) {
    case CreatureRuleAssignment::fixed:
        return rule->speciesID ? species(*rule->speciesID) : ofCase(CreaturePickCase::inherit);
    case CreatureRuleAssignment::rotate:
        // A rotation over a named collection is still the take-turns row.
        return ofCase(rodarCase(rule->pool).value_or(CreaturePickCase::rotate));
    case CreatureRuleAssignment::hash:
        break;
    }
    return ofCase(rodarCase(rule->pool).value_or(CreaturePickCase::advanced));
}

CreaturePick CreaturePick::fromTag(std::string_view tag) {
    if (tag.empty())
        return ofCase(CreaturePickCase::inherit);
    if (tag == rotateTag)
        return ofCase(CreaturePickCase::rotate);
    if (tag == CreatureCast::rodarClassicPool)
        return ofCase(CreaturePickCase::rodarClassic);
    if (tag == CreatureCast::rodarStarlightPool)
        return ofCase(CreaturePickCase::rodarStarlight);
    return species(std::string(tag));
}

std::string CreaturePick::tag() const {
    switch (kind_) {
    case CreaturePickCase::rotate:
        return std::string(rotateTag);
    case CreaturePickCase::rodarClassic:
        return CreatureCast::rodarClassicPool;
    case CreaturePickCase::rodarStarlight:
        return CreatureCast::rodarStarlightPool;
    case CreaturePickCase::species:
        return speciesID_;
    case CreaturePickCase::inherit:
    case CreaturePickCase::advanced:
        break;
    }
    return {};
}

std::optional<CreatureRule> CreaturePick::creatureRule(std::string_view target, TimePoint now) const {
    CreatureRule rule;
    rule.scope = CreatureRuleScope::cli;
    rule.target = std::string(target);
    rule.updatedAt = now;
    switch (kind_) {
    case CreaturePickCase::inherit:
    case CreaturePickCase::advanced:
        return std::nullopt;
    case CreaturePickCase::species:
        rule.assignment = CreatureRuleAssignment::fixed;
        rule.speciesID = speciesID_;
        return rule;
    case CreaturePickCase::rotate:
        rule.pool = CreatureCast::activePool;
        break;
    case CreaturePickCase::rodarClassic:
        rule.pool = CreatureCast::rodarClassicPool;
        break;
    case CreaturePickCase::rodarStarlight:
        rule.pool = CreatureCast::rodarStarlightPool;
        break;
    }
    rule.assignment = CreatureRuleAssignment::rotate;
    return rule;
}

void CreaturePick::write(CreatureCast& cast, std::string_view target, TimePoint now) const {
    if (kind_ == CreaturePickCase::advanced)
        return;
    if (const auto rule = creatureRule(target, now))
        cast.setRule(*rule);
    else
        cast.removeRule(CreatureRuleScope::cli, std::string(target));
}

CreaturePickRow::CreaturePickRow(CreaturePickTexts texts, L10n& l10n, CreatureCast& cast,
                                 std::function<TimePoint()> now)
    : texts_(texts), l10n_(l10n), cast_(cast), now_(std::move(now)) {
    if (!now_)
        now_ = [] { return std::chrono::system_clock::now(); };
}

CreaturePick CreaturePickRow::pick() const {
    return CreaturePick::from(cast_.rule(CreatureRuleScope::cli, std::string(texts_.target)));
}

std::string CreaturePickRow::label() const {
    return l10n_[texts_.labelKey];
}

std::string CreaturePickRow::note() const {
    return l10n_.format(texts_.noteKey, {l10n_["mascots"], l10n_["creature_advanced_title"]});
}

std::vector<CreaturePickRow::Option> CreaturePickRow::options() const {
    std::vector<Option> options{
        {l10n_[texts_.inheritKey], "", false},
        {l10n_["creature_assignment_rotate"], std::string(CreaturePick::rotateTag), false},
        {l10n_["collection_rodar_classic"], CreatureCast::rodarClassicPool, false},
        {l10n_["creature_rodar_starlight"], CreatureCast::rodarStarlightPool, false}};
    for (const CreatureSpeciesGroup& group : cast_.speciesOptions(l10n_)) {
        options.push_back({group.title, "", true});
        for (const auto& [id, name] : group.species)
            options.push_back({name, id, false});
    }
    return options;
}

int CreaturePickRow::selectedIndex() const {
    const std::string tag = pick().tag();
    const std::vector<Option> all = options();
    for (std::size_t at = 0; at < all.size(); ++at)
        if (!all[at].header && all[at].tag == tag)
            return static_cast<int>(at);
    return -1;
}

void CreaturePickRow::choose(std::string_view tag) {
    CreaturePick::fromTag(tag).write(cast_, texts_.target, now_());
}

} // namespace vidav
