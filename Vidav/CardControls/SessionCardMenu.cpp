#include "Vidav/CardControls/SessionCardMenu.h"

#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"

#include <array>

namespace vidav::SessionCardMenuBuilder {

namespace {

// Wraps an optional callback so that choosing the item runs it when present and does nothing otherwise.
std::function<void()> cardMenuCall(const std::function<void()>& callback) {
    return [callback] {
        if (callback)
            callback();
    };
}

} // namespace

MenuEntries build(const SessionCardMenuModel& model, const SessionCardMenuCallbacks& callbacks,
                  CreatureCast& cast, const L10n& l10n, Clock now) {
    MenuEntries menu;
    if (model.canRename)
        menu.push_back(MenuEntry::command(l10n["rename_session_menu"], cardMenuCall(callbacks.onRename)));
    if (model.needsYou)
        menu.push_back(
            MenuEntry::command(l10n["dismiss_needs_you_menu"], cardMenuCall(callbacks.onDismissNeedsYou)));
    if (model.parked)
        menu.push_back(MenuEntry::command(l10n["unpark_session_menu"], cardMenuCall(callbacks.onUnpark)));
    else if (model.canPark)
        menu.push_back(MenuEntry::command(l10n["park_session_menu"], cardMenuCall(callbacks.onPark)));
    if (model.canPin)
        menu.push_back(MenuEntry::command(l10n[model.pinned ? "menu_unpin" : "menu_pin"],
                                          cardMenuCall(callbacks.onTogglePin)));
    if (model.canArchive)
        menu.push_back(MenuEntry::command(l10n["archive_session_menu"], cardMenuCall(callbacks.onArchive)));
    if (model.movedHome)
        menu.push_back(
            MenuEntry::command(l10n["card_back_to_folder"], cardMenuCall(callbacks.onBackToFolder)));
    for (const SessionRestPhase phase : model.moveTargets) {
        const char* key = phase == SessionRestPhase::pending ? "move_to_pending_menu" : "move_to_idle_menu";
        menu.push_back(MenuEntry::command(l10n[key], [onMove = callbacks.onMove, phase] {
            if (onMove)
                onMove(phase);
        }));
    }
    if (!menu.empty())
        menu.push_back(MenuEntry::separator());

    const std::vector<SpeciesRecord> listed = listedSpecies(model, cast);
    MenuEntries rungs;
    rungs.push_back(rung(l10n["creature_menu_pin"], CreatureRuleScope::session, model.sessionId, listed,
                         model, cast, l10n, now));
    if (model.projectKey)
        rungs.push_back(rung(l10n["creature_menu_project"], CreatureRuleScope::project, *model.projectKey,
                             listed, model, cast, l10n, now));
    rungs.push_back(rung(l10n.format("creature_menu_cli", {model.sourceLabel}), CreatureRuleScope::cli,
                         model.source, listed, model, cast, l10n, now));
    if (model.paneKey)
        rungs.push_back(rung(l10n["creature_menu_pane"], CreatureRuleScope::pane, *model.paneKey, listed,
                             model, cast, l10n, now));
    menu.push_back(MenuEntry::submenu(l10n["creature_menu"], std::move(rungs)));
    return menu;
}

std::vector<SpeciesRecord> listedSpecies(const SessionCardMenuModel& model, const CreatureCast& cast) {
    const std::array<std::pair<CreatureRuleScope, const std::optional<std::string>>, 4> ladder{{
        {CreatureRuleScope::session, model.sessionId},
        {CreatureRuleScope::pane, model.paneKey},
        {CreatureRuleScope::project, model.projectKey},
        {CreatureRuleScope::cli, model.source},
    }};
    for (const auto& [scope, target] : ladder) {
        if (!target)
            continue;
        const auto found = cast.rule(scope, *target);
        if (!found)
            continue;
        if (found->assignment != CreatureRuleAssignment::fixed && found->pool) {
            auto pool = cast.poolSpecies(*found->pool);
            if (!pool.empty())
                return pool;
        }
        break;
    }
    return cast.activeCollection().species;
}

MenuEntry rung(const std::string& title, CreatureRuleScope scope, const std::string& target,
               const std::vector<SpeciesRecord>& listed, const SessionCardMenuModel& model,
               CreatureCast& cast, const L10n& l10n, Clock now) {
    const auto existing = cast.rule(scope, target);
    std::optional<std::string> marked;
    if (existing && existing->speciesID)
        marked = existing->speciesID;
    else if (!existing && scope == CreatureRuleScope::session) {
        const auto shown = cast.casting(model.sessionId, model.projectKey, model.paneKey, model.source);
        if (const SpeciesRecord* species = shown.species())
            marked = species->id;
    }

    // Each choice writes its rule with the card's keys as they were when the menu was built.
    const auto choose = [&cast, &model, scope, target, now](CreatureRuleAssignment assignment,
                                                            std::optional<std::string> speciesID,
                                                            std::optional<std::string> pool) {
        return
            [&cast, scope, target, now, assignment, speciesID = std::move(speciesID), pool = std::move(pool),
             sessionKey = model.sessionId, paneKey = model.paneKey, projectKey = model.projectKey] {
                cast.setRuleClearingOutranked(
                    CreatureRule{scope, target, assignment, speciesID, pool, now ? now() : TimePoint{}},
                    sessionKey, paneKey, projectKey);
            };
    };

    MenuEntries items;
    for (const SpeciesRecord& species : listed)
        items.push_back(MenuEntry::mascot(species.name, species.id,
                                          choose(CreatureRuleAssignment::fixed, species.id, std::nullopt),
                                          marked && *marked == species.id));
    items.push_back(MenuEntry::mascot(
        "Vodav", "rodar",
        choose(CreatureRuleAssignment::rotate, std::nullopt, std::string(CreatureCast::rodarClassicPool)),
        existing && existing->pool == CreatureCast::rodarClassicPool));
    if (existing) {
        items.push_back(MenuEntry::separator());
        items.push_back(MenuEntry::command(
            l10n[scope == CreatureRuleScope::session ? "creature_menu_unpin" : "creature_rule_remove"],
            [&cast, scope, target] { cast.removeRule(scope, target); }));
    }
    return MenuEntry::submenu(title, std::move(items));
}

} // namespace vidav::SessionCardMenuBuilder
