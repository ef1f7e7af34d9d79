#include "TestSupport.h"
#include "Vidav/CardControls/SessionCardMenu.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace vidav {
namespace {

using namespace std::chrono_literals;

// Titles top to bottom, a separator as "—", a checked item with a leading "✓".
std::vector<std::string> cardMenuTitles(const MenuEntries& entries) {
    std::vector<std::string> titles;
    for (const MenuEntry& entry : entries)
        titles.push_back(entry.kind == MenuEntry::Kind::separator ? "—"
                                                                  : (entry.checked ? "✓" : "") + entry.title);
    return titles;
}

const MenuEntry& cardMenuEntry(const MenuEntries& entries, const std::string& title) {
    for (const MenuEntry& entry : entries)
        if (entry.title == title)
            return entry;
    ADD_FAILURE() << "no entry " << title;
    static const MenuEntry none;
    return none;
}

struct SessionCardMenuTest : ::testing::Test {
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    InMemorySettingsBackend settings;
    CreatureCast cast{[this]() -> SettingsBackend& { return settings; }};
    TimePoint clock = TimePoint{} + 1000s;
    SessionCardMenuBuilder::Clock now = [this] { return clock; };

    static SessionCardMenuModel bareModel() {
        SessionCardMenuModel model;
        model.sessionId = "s1";
        model.source = "codex";
        model.sourceLabel = "Codex";
        return model;
    }
    MenuEntries build(const SessionCardMenuModel& model, const SessionCardMenuCallbacks& callbacks = {}) {
        return SessionCardMenuBuilder::build(model, callbacks, cast, l10n, now);
    }
    const MenuEntry& rungOf(const SessionCardMenuModel& model, const std::string& title) {
        menu_ = build(model);
        return cardMenuEntry(menu_.back().children, title);
    }

private:
    MenuEntries menu_;
};

TEST_F(SessionCardMenuTest, ItemsFollowTheModel) {
    struct Case {
        std::function<void(SessionCardMenuModel&)> change;
        std::vector<std::string> titles;
    };
    using Phase = SessionRestPhase;
    const std::vector<Case> cases{
        {[](auto&) {}, {"Mascot"}},
        {[](auto& m) { m.parked = true; }, {"Remove priority", "—", "Mascot"}},
        {[](auto& m) { m.parked = m.canPark = true; }, {"Remove priority", "—", "Mascot"}},
        {[](auto& m) { m.canPark = true; }, {"Mark as priority", "—", "Mascot"}},
        {[](auto& m) {
             m.moveTargets = {Phase::dormant, Phase::pending};
         },
         {"Move to Backlog", "Move to Pending", "—", "Mascot"}},
        {[](auto& m) { m.movedHome = true; }, {"Back to its folder", "—", "Mascot"}},
        {[](auto& m) { m.canPin = true; }, {"Pin", "—", "Mascot"}},
        {[](auto& m) { m.pinned = true; }, {"Mascot"}},
        {[](auto& m) {
             m.canRename = m.needsYou = m.canPark = m.canPin = m.pinned = m.canArchive = m.movedHome = true;
             m.moveTargets = {Phase::pending};
         },
         {"Rename Session…", "Dismiss from Needs you", "Mark as priority", "Unpin", "Archive session",
          "Back to its folder", "Move to Pending", "—", "Mascot"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SessionCardMenuModel model = bareModel();
        cases[i].change(model);
        EXPECT_EQ(cardMenuTitles(build(model)), cases[i].titles) << "case " << i;
    }
}

TEST_F(SessionCardMenuTest, EachItemCallsItsOwnCallbackOnceAndAnAbsentOneDoesNothing) {
    std::vector<std::string> calls;
    SessionCardMenuCallbacks callbacks;
    callbacks.onRename = [&] { calls.push_back("rename"); };
    callbacks.onUnpark = [&] { calls.push_back("unpark"); };
    callbacks.onMove = [&](SessionRestPhase phase) {
        calls.push_back(phase == SessionRestPhase::pending ? "pending" : "dormant");
    };
    callbacks.onBackToFolder = [&] { calls.push_back("home"); };
    SessionCardMenuModel model = bareModel();
    model.canRename = model.parked = model.canArchive = model.movedHome = true;
    model.moveTargets = {SessionRestPhase::dormant, SessionRestPhase::pending};
    const MenuEntries menu = build(model, callbacks);

    for (const auto* title :
         {"Move to Pending", "Rename Session…", "Remove priority", "Move to Backlog", "Back to its folder"})
        cardMenuEntry(menu, title).run();
    EXPECT_EQ(calls, (std::vector<std::string>{"pending", "rename", "unpark", "dormant", "home"}));
    cardMenuEntry(menu, "Archive session").run(); // no onArchive: nothing happens, nothing breaks
    EXPECT_EQ(calls.size(), 5u);
}

TEST_F(SessionCardMenuTest, MascotRungsFollowTheCardsKeys) {
    struct Case {
        std::optional<std::string> project;
        std::optional<std::string> pane;
        std::vector<std::string> rungs;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, {"Pin This Session", "All Codex Sessions"}},
        {"/work/app", std::nullopt, {"Pin This Session", "This Project", "All Codex Sessions"}},
        {std::nullopt, "%3", {"Pin This Session", "All Codex Sessions", "This Pane"}},
        {"/work/app", "%3", {"Pin This Session", "This Project", "All Codex Sessions", "This Pane"}},
    };
    for (const Case& c : cases) {
        SessionCardMenuModel model = bareModel();
        model.projectKey = c.project;
        model.paneKey = c.pane;
        const MenuEntries menu = build(model);
        ASSERT_EQ(menu.back().kind, MenuEntry::Kind::submenu);
        EXPECT_EQ(cardMenuTitles(menu.back().children), c.rungs);
    }
}

TEST_F(SessionCardMenuTest, SessionRungWithoutRuleMarksWhatTheCardShowsAndVodavMarksNothing) {
    const SessionCardMenuModel model = bareModel();
    const auto shown = cast.casting("s1", std::nullopt, std::nullopt, "codex");
    ASSERT_TRUE(shown.species());
    std::vector<std::string> expected;
    for (const SpeciesRecord& species : cast.activeCollection().species)
        expected.push_back((species.id == shown.species()->id ? "✓" : "") + species.name);
    expected.push_back("Vodav");
    EXPECT_EQ(cardMenuTitles(rungOf(model, "Pin This Session").children), expected);

    // The agent-wide rule shows the Vodav character: no species is marked on the session rung, and the agent
    // rung marks "Vodav" and offers its removal.
    cast.setRuleClearingOutranked({CreatureRuleScope::cli, "codex", CreatureRuleAssignment::rotate,
                                   std::nullopt, std::string("rodar-classic"), clock},
                                  "s1", std::nullopt, std::nullopt);
    for (const MenuEntry& item : rungOf(model, "Pin This Session").children)
        EXPECT_FALSE(item.checked) << item.title;
    const auto agentRung = cardMenuTitles(rungOf(model, "All Codex Sessions").children);
    EXPECT_EQ(std::vector<std::string>(agentRung.end() - 3, agentRung.end()),
              (std::vector<std::string>{"✓Vodav", "—", "Remove Rule"}));
}

TEST_F(SessionCardMenuTest, EveryMascotEntryNamesItsPictureAndNothingElseHasOne) {
    SessionCardMenuModel model = bareModel();
    model.projectKey = "/work/app";
    const MenuEntries menu = build(model);
    for (const MenuEntry& entry : menu) {
        if (entry.kind != MenuEntry::Kind::submenu) {
            EXPECT_EQ(entry.thumbnail, "") << entry.title;
        }
    }
    for (const MenuEntry& rungEntry : menu.back().children) {
        SCOPED_TRACE(rungEntry.title);
        EXPECT_EQ(rungEntry.thumbnail, "");
        const auto& items = rungEntry.children;
        ASSERT_EQ(items.size(), cast.activeCollection().species.size() + 1);
        for (std::size_t i = 0; i + 1 < items.size(); ++i)
            EXPECT_EQ(items[i].thumbnail, cast.activeCollection().species[i].id);
        EXPECT_EQ(items.back().thumbnail, "rodar");
    }
}

TEST_F(SessionCardMenuTest, ChoicesWriteRulesWithTheCardsKeysAndTheTimeOfTheChoice) {
    SessionCardMenuModel model = bareModel();
    model.projectKey = "/work/app";
    model.paneKey = "%3";
    // The pane rule first: the session rule outranks it and setting it afterwards keeps both.
    cast.setRuleClearingOutranked({CreatureRuleScope::pane, "%3", CreatureRuleAssignment::fixed,
                                   std::string("ansa"), std::nullopt, clock},
                                  "s1", "%3", "/work/app");
    cast.setRuleClearingOutranked({CreatureRuleScope::session, "s1", CreatureRuleAssignment::fixed,
                                   std::string("ansa"), std::nullopt, clock},
                                  "s1", "%3", "/work/app");
    ASSERT_EQ(cast.rules().size(), 2u);
    const MenuEntries menu = build(model);
    clock += 5s;
    cardMenuEntry(cardMenuEntry(menu.back().children, "This Project").children, "Accretia").run();
    // The project choice clears the session and pane rules that would hide it on this card.
    ASSERT_EQ(cast.rules().size(), 1u);
    EXPECT_EQ(cast.rules()[0],
              (CreatureRule{CreatureRuleScope::project, "/work/app", CreatureRuleAssignment::fixed,
                            std::string("accretia-dopplerii"), std::nullopt, clock}));
    EXPECT_EQ(cast.casting("s1", "/work/app", "%3", "codex").species()->id, "accretia-dopplerii");

    clock += 5s;
    cardMenuEntry(rungOf(model, "This Pane").children, "Vodav").run();
    EXPECT_EQ(cast.rule(CreatureRuleScope::pane, "%3"),
              (CreatureRule{CreatureRuleScope::pane, "%3", CreatureRuleAssignment::rotate, std::nullopt,
                            std::string("rodar-classic"), clock}));
    EXPECT_TRUE(cast.rule(CreatureRuleScope::project, "/work/app")); // a wider rule stays

    const auto paneRung = cardMenuTitles(rungOf(model, "This Pane").children);
    EXPECT_EQ(paneRung.back(), "Remove Rule");
    cardMenuEntry(rungOf(model, "This Pane").children, "Remove Rule").run();
    EXPECT_FALSE(cast.rule(CreatureRuleScope::pane, "%3"));

    cardMenuEntry(rungOf(model, "Pin This Session").children, "Lunula").run();
    const auto sessionRung = cardMenuTitles(rungOf(model, "Pin This Session").children);
    EXPECT_EQ(std::vector<std::string>(sessionRung.end() - 2, sessionRung.end()),
              (std::vector<std::string>{"—", "Unpin"}));
    EXPECT_NE(std::ranges::find(sessionRung, "✓Lunula"), sessionRung.end());
}

TEST_F(SessionCardMenuTest, ARuleChosenAtAnyMomentReadsBackFromTheSettingsFileEqual) {
    const std::filesystem::path file = testing::testHome() / ".config" / "vidav-card-menu" / "settings.json";
    const auto castOver = [](SettingsBackend& store) {
        return std::make_unique<CreatureCast>([&store]() -> SettingsBackend& { return store; });
    };
    FileSettingsBackend written(file);
    const auto writer = castOver(written);
    SessionCardMenuModel model = bareModel();
    model.projectKey = "/work/app";
    // A clock reading between two milliseconds, as a real one does.
    clock = TimePoint{} + 1'798'675'770s + 123ms + 456'789ns;
    MenuEntries menu = SessionCardMenuBuilder::build(model, {}, *writer, l10n, now);
    cardMenuEntry(cardMenuEntry(menu.back().children, "This Project").children, "Accretia").run();
    const auto chosen = writer->rule(CreatureRuleScope::project, "/work/app");
    ASSERT_TRUE(chosen);
    EXPECT_LE(abs(chosen->updatedAt - clock), 500us);

    FileSettingsBackend reread(file);
    EXPECT_EQ(castOver(reread)->rule(CreatureRuleScope::project, "/work/app"), chosen);
}

TEST_F(SessionCardMenuTest, OfferedSpeciesFollowTheFirstRuleFound) {
    SessionCardMenuModel model = bareModel();
    model.projectKey = "/work/app";
    model.paneKey = "%3";
    const auto active = cast.activeCollection().species;
    const auto rotating = [&](CreatureRuleScope scope, const std::string& target, const std::string& pool) {
        cast.setRuleClearingOutranked(
            {scope, target, CreatureRuleAssignment::rotate, std::nullopt, pool, clock}, "other", {}, {});
    };
    EXPECT_EQ(SessionCardMenuBuilder::listedSpecies(model, cast), active);

    // A rotating agent rule offers its pool's species.
    rotating(CreatureRuleScope::cli, "codex", "apparatus");
    EXPECT_EQ(SessionCardMenuBuilder::listedSpecies(model, cast), cast.poolSpecies("apparatus"));
    EXPECT_NE(cast.poolSpecies("apparatus"), active);
    // A project rule decides before it; its pool has no species, so the active collection is offered.
    rotating(CreatureRuleScope::project, "/work/app", "rodar-classic");
    EXPECT_EQ(SessionCardMenuBuilder::listedSpecies(model, cast), active);
    // A pane rule decides before the project rule.
    rotating(CreatureRuleScope::pane, "%3", "apparatus");
    EXPECT_EQ(SessionCardMenuBuilder::listedSpecies(model, cast), cast.poolSpecies("apparatus"));
    // A fixed session rule decides first and offers the active collection.
    cast.setRuleClearingOutranked({CreatureRuleScope::session, "s1", CreatureRuleAssignment::fixed,
                                   std::string("ansa"), std::nullopt, clock},
                                  "s1", {}, {});
    EXPECT_EQ(SessionCardMenuBuilder::listedSpecies(model, cast), active);
}

} // namespace
} // namespace vidav
