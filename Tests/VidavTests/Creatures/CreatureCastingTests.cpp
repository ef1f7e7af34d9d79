// Which creature a mascot shows: rules narrowest first, then the mode's seats, spread least recently used
// first with the optional Vodav seat; the idle mascot; and what a casting writes and when.
#include "Vidav/Creatures/CreatureCast.h"

#include "CountedSettings.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Theme/Fnv1a64.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::CountedSettings;
using Key = std::optional<std::string>;

/// "h" for the first species of the cast, and so on; "classic" and "starlight" for the Vodav character.
std::string shortName(const CreatureCasting& shown, const std::vector<SpeciesRecord>& cast) {
    if (const auto rodar = shown.rodar())
        return std::string(rawValue(*rodar));
    for (std::size_t index = 0; index < cast.size(); ++index)
        if (cast[index].id == shown.species()->id)
            return std::to_string(index + 1);
    return shown.species()->id;
}

/// The celestial collection cut to its first three species, beside the others.
std::vector<CreatureCollection> threeSpeciesCollections() {
    std::vector<CreatureCollection> collections = CreatureCast::builtInCollections();
    collections.front().species.resize(3);
    return collections;
}

struct CreatureCastingTest : ::testing::Test {
    CountedSettings settings;
    ManualMainQueue queue;
    std::unique_ptr<CreatureCast> cast;

    CreatureCast& open(std::vector<CreatureCollection> collections = threeSpeciesCollections()) {
        cast = std::make_unique<CreatureCast>([this]() -> SettingsBackend& { return settings; },
                                              std::move(collections));
        cast->setMainQueue(&queue);
        return *cast;
    }
    std::string cast1(const Key& session, const Key& project = std::nullopt, const Key& pane = std::nullopt,
                      const Key& source = "claude") {
        return shortName(cast->casting(session, project, pane, source), cast->seatingCast());
    }
};

TEST_F(CreatureCastingTest, SeatsSpreadOverTheCastLeastRecentlySeatedFirstAndStick) {
    struct Case {
        const char* name;
        CreatureAssignmentMode mode;
        std::string rodar;
        /// Session and project key of each casting, in turn.
        std::vector<std::pair<std::string, Key>> cards;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases{
        {"per session",
         CreatureAssignmentMode::perSession,
         "",
         {{"s1", {}}, {"s2", {}}, {"s3", {}}, {"s4", {}}, {"s1", {}}, {"s4", {}}},
         {"1", "2", "3", "1", "1", "1"}},
        {"per session with the Vodav seat",
         CreatureAssignmentMode::perSession,
         "rodar-classic",
         {{"s1", {}}, {"s2", {}}, {"s3", {}}, {"s4", {}}, {"s5", {}}, {"s6", {}}, {"s4", {}}},
         {"1", "2", "3", "classic", "1", "2", "classic"}},
        {"per project",
         CreatureAssignmentMode::perProject,
         "",
         {{"s1", "/a"}, {"s2", "/a"}, {"s3", "/b"}, {"s4", {}}, {"s4", "/c"}, {"s5", "/c"}, {"s6", "/d"}},
         {"1", "1", "2", "3", "3", "3", "1"}},
        {"a project already seated takes none of its new session's seat",
         CreatureAssignmentMode::perProject,
         "",
         {{"s1", "/a"}, {"s2", {}}, {"s2", "/a"}, {"s3", {}}},
         {"1", "2", "1", "3"}},
        {"a project inherits its session's Vodav seat",
         CreatureAssignmentMode::perProject,
         "rodar-starlight",
         {{"s1", "/a"}, {"s2", "/b"}, {"s3", "/c"}, {"s4", {}}, {"s4", "/d"}, {"s5", "/d"}},
         {"1", "2", "3", "starlight", "starlight", "starlight"}},
        {"single", CreatureAssignmentMode::single, "rodar-classic", {{"s1", "/a"}, {"s2", {}}}, {"1", "1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.reset();
        open();
        cast->setAssignmentMode(c.mode);
        cast->setRotationRodar(c.rodar);
        std::vector<std::string> shown;
        std::map<std::string, std::pair<Key, std::string>> last; ///< each session's last project and creature
        for (const auto& [session, project] : c.cards) {
            shown.push_back(cast1(session, project));
            last[session] = {project, shown.back()};
        }
        EXPECT_EQ(shown, c.shown);

        // A store started again from the written keys casts every card the same, and writes nothing.
        const int writes = settings.total();
        open();
        for (const auto& [session, seen] : last)
            EXPECT_EQ(cast1(session, seen.first), seen.second) << session;
        EXPECT_EQ(settings.total(), writes) << "a seat answered again costs no write";
    }
}

TEST_F(CreatureCastingTest, ANewSeatWritesOnlyItsOwnBook) {
    open();
    cast->setAssignmentMode(CreatureAssignmentMode::perSession);
    settings.writes.clear();
    (void)cast1("s1", "/a");
    EXPECT_EQ(settings.writes, (std::map<std::string, int>{{CreatureCast::assignmentsKey, 1},
                                                           {"creatureRecency.celestial", 1}}));
    settings.writes.clear();
    cast->setAssignmentMode(CreatureAssignmentMode::perProject);
    settings.writes.clear();
    (void)cast1("s1", "/a");
    EXPECT_EQ(settings.writes, (std::map<std::string, int>{{CreatureCast::projectAssignmentsKey, 1},
                                                           {"creatureProjectRecency.celestial", 1}}));
}

TEST_F(CreatureCastingTest, TheVodavSeatLeftEmptyGivesItsHolderASpeciesAtItsNextCasting) {
    open();
    cast->setAssignmentMode(CreatureAssignmentMode::perSession);
    cast->setRotationRodar("rodar-classic");
    for (const char* session : {"s1", "s2", "s3"})
        (void)cast1(session);
    EXPECT_EQ(cast1("s4"), "classic");
    cast->setRotationRodar("");
    EXPECT_EQ(cast1("s4"), "1") << "the species seated longest ago";
    cast->setRotationRodar("rodar-starlight");
    EXPECT_EQ(cast1("s4"), "1") << "a species seat still fits";
}

TEST_F(CreatureCastingTest, RulesDecideNarrowestFirstAndAnUnusableOneHidesTheBroaderOnes) {
    const auto rule = [](CreatureRuleScope scope, std::string target, CreatureRuleAssignment assignment,
                         Key species, Key pool) {
        return CreatureRule{scope, std::move(target), assignment, std::move(species), std::move(pool), {}};
    };
    using S = CreatureRuleScope;
    using A = CreatureRuleAssignment;
    const std::vector<SpeciesRecord> desk = CreatureCast::builtInCollections()[2].species;
    const auto deskIndex = [&](const std::string& text) { return desk[fnv1a64(text) % desk.size()].id; };
    struct Case {
        const char* name;
        std::vector<CreatureRule> rules;
        Key session, project, pane, source;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"a fixed rule of any collection",
         {rule(S::project, "/a", A::fixed, "pindle", {})},
         "s1",
         "/a",
         {},
         "claude",
         "pindle"},
        {"the session rule before the project's",
         {rule(S::project, "/a", A::fixed, "pindle", {}), rule(S::session, "s1", A::fixed, "bell", {})},
         "s1",
         "/a",
         {},
         "claude",
         "bell"},
        {"an unusable session rule hides the project rule",
         {rule(S::project, "/a", A::fixed, "pindle", {}), rule(S::session, "s1", A::fixed, "comet", {})},
         "s1",
         "/a",
         {},
         "claude",
         "1"},
        {"a fixed rule without a species is unusable",
         {rule(S::cli, "claude", A::fixed, {}, {})},
         "s1",
         {},
         {},
         "claude",
         "1"},
        {"a pane rule applies with a pane key",
         {rule(S::pane, "7", A::fixed, "coil", {}), rule(S::project, "/a", A::fixed, "pindle", {})},
         "s1",
         "/a",
         "7",
         "claude",
         "coil"},
        {"a pane rule needs a pane key",
         {rule(S::pane, "7", A::fixed, "coil", {}), rule(S::project, "/a", A::fixed, "pindle", {})},
         "s1",
         "/a",
         {},
         "claude",
         "pindle"},
        {"a hash rule picks by its target",
         {rule(S::cli, "codex", A::hash, {}, "desk")},
         "s1",
         {},
         {},
         "codex",
         deskIndex("codex")},
        {"a hash rule over the project's key",
         {rule(S::project, "/a", A::hash, {}, "desk")},
         "s9",
         "/a",
         {},
         "gemini",
         deskIndex("/a")},
        {"a hash rule over the active collection",
         {rule(S::cli, "codex", A::hash, {}, {})},
         "s1",
         {},
         {},
         "codex",
         std::to_string(fnv1a64("codex") % 3 + 1)},
        {"a rotate rule over the Vodav pool",
         {rule(S::cli, "claude", A::rotate, {}, "rodar-classic")},
         "s1",
         {},
         {},
         "claude",
         "classic"},
        {"a hash rule over the starlight pool",
         {rule(S::session, "s1", A::hash, {}, "rodar-starlight")},
         "s1",
         {},
         {},
         "claude",
         "starlight"},
        {"a pool that names no collection is unusable",
         {rule(S::session, "s1", A::rotate, {}, "meadow")},
         "s1",
         {},
         {},
         "claude",
         "1"},
        {"a source without a rule",
         {rule(S::cli, "codex", A::fixed, "coil", {})},
         "s1",
         {},
         {},
         "claude",
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.reset();
        open();
        cast->setAssignmentMode(CreatureAssignmentMode::single);
        for (const CreatureRule& r : c.rules)
            cast->setRule(r);
        EXPECT_EQ(cast1(c.session, c.project, c.pane, c.source), c.shown);
    }
}

TEST_F(CreatureCastingTest, RotatingRulesKeepTheirSeatsInTheirPoolsBook) {
    open(CreatureCast::builtInCollections());
    const auto rotating = [&](CreatureRuleScope scope, const std::string& target, Key pool) {
        cast->setRule({scope, target, CreatureRuleAssignment::rotate, std::nullopt, std::move(pool), {}});
    };
    const auto shownID = [&](const Key& session, const Key& project, const Key& pane = std::nullopt) {
        return cast->casting(session, project, pane, "claude").species()->id;
    };
    rotating(CreatureRuleScope::project, "/a", std::nullopt);
    rotating(CreatureRuleScope::project, "/b", std::nullopt);
    rotating(CreatureRuleScope::pane, "7", std::string("desk"));
    const std::string a = shownID("s1", "/a");
    EXPECT_EQ(shownID("s2", "/a"), a) << "one seat for the project's sessions";
    EXPECT_NE(shownID("s3", "/b"), a) << "two projects get different species while free ones remain";
    const std::string pane = shownID("s4", std::nullopt, "7");
    EXPECT_EQ(CreatureCast::registrySpecies(pane)->collectionID, "desk");
    EXPECT_EQ(settings.json("creatureRuleAssignments.desk"),
              parseJSON(R"({"pane:7":")" + pane + "\"}").value());
    EXPECT_TRUE(settings.json("creatureRuleAssignments.celestial").contains("/a"));

    // "active" is the collection active at the time: a new seat in the new collection's book, and the old
    // one found again after switching back.
    cast->setActiveCollection("abyss");
    const std::string inAbyss = shownID("s1", "/a");
    EXPECT_EQ(CreatureCast::registrySpecies(inAbyss)->collectionID, "abyss");
    EXPECT_TRUE(settings.json("creatureRuleAssignments.abyss").contains("/a"));
    cast->setActiveCollection("celestial");
    EXPECT_EQ(shownID("s1", "/a"), a);
    EXPECT_EQ(shownID("s4", std::nullopt, "7"), pane) << "a rule book is not touched by the switch";
}

TEST_F(CreatureCastingTest, TheIdleMascotFollowsTheIdleChoiceElseTheMode) {
    struct Case {
        const char* name;
        std::string collection;
        CreatureAssignmentMode mode;
        std::string single;
        std::string idle;
        std::string shown;
    };
    using M = CreatureAssignmentMode;
    const std::vector<Case> cases{
        {"no idle choice", "celestial", M::perSession, "", "", "1"},
        {"no idle choice in single mode", "celestial", M::single, "accretia-dopplerii", "", "3"},
        {"an idle species of another collection", "celestial", M::single, "", "pindle", "pindle"},
        {"an idle species nobody knows", "celestial", M::perProject, "", "comet", "1"},
        {"the starlight Vodav whatever is active", "abyss", M::perSession, "", "rodar-starlight",
         "starlight"},
        {"the classic Vodav", "celestial", M::perSession, "", "rodar-classic", "classic"},
        {"an empty cast", "rodar-starlight", M::single, "", "", "starlight"},
        {"an empty cast, classic", "rodar-classic", M::perSession, "", "comet", "classic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.reset();
        open();
        cast->setActiveCollection(c.collection);
        cast->setAssignmentMode(c.mode);
        cast->setSingleSpecies(c.single);
        cast->setIdleSpecies(c.idle);
        cast->setRule({CreatureRuleScope::cli, "claude", CreatureRuleAssignment::fixed, "bell", {}, {}});
        settings.writes.clear();
        EXPECT_EQ(cast1(std::nullopt, "/a", "7", "claude"), c.shown) << "no rule is asked";
        EXPECT_EQ(settings.total(), 0);
        EXPECT_EQ(queue.pendingCount(), 0u);
    }
}

TEST_F(CreatureCastingTest, ANewProjectIsNotedOnlyAfterTheCastingReturnedAndNotOnceTheStoreIsGone) {
    open();
    int told = 0;
    cast->addObserver([&] { ++told; });
    (void)cast1("s1", "/a");
    (void)cast1("s2", "/a");
    EXPECT_TRUE(cast->recentProjectKeys().empty()) << "not while views draw";
    EXPECT_EQ(told, 0);
    EXPECT_EQ(queue.pendingCount(), 1u) << "one note however many mascots ask";
    queue.runPending();
    EXPECT_EQ(cast->recentProjectKeys(), std::vector<std::string>{"/a"});
    EXPECT_EQ(told, 1);
    (void)cast1("s1", "/a");
    EXPECT_EQ(queue.pendingCount(), 0u) << "a known project is not noted again";

    (void)cast1("s3", "/b");
    cast.reset();
    EXPECT_EQ(queue.runPending(), 1u);
    open();
    EXPECT_EQ(cast->recentProjectKeys(), std::vector<std::string>{"/a"}) << "the gone store noted nothing";
}

} // namespace
} // namespace vidav
