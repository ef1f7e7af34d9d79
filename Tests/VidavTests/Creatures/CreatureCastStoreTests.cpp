// The creature cast as a store: what it loads, what each setter writes and tells, the rule list and its
// stored form, the recent projects and the pruning of seats and rules. Over a store in memory that counts
// writes, and once over the real settings file.
#include "Vidav/Creatures/CreatureCast.h"

#include "CountedSettings.h"
#include "TestSupport.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;
using testing::CountedSettings;

constexpr TimePoint now = TimePoint{} + 800'000'000s;

CreatureRule fixedRule(CreatureRuleScope scope, std::string target, std::string species = "ansa",
                       TimePoint at = now) {
    return {scope, std::move(target), CreatureRuleAssignment::fixed, std::move(species), std::nullopt, at};
}

CreatureRule rotateRule(CreatureRuleScope scope, std::string target, std::string pool = "active") {
    return {scope, std::move(target), CreatureRuleAssignment::rotate, std::nullopt, std::move(pool), now};
}

struct CreatureCastStoreTest : ::testing::Test {
    CountedSettings settings;
    std::unique_ptr<CreatureCast> cast;
    int told = 0;

    CreatureCast& open() {
        cast = std::make_unique<CreatureCast>([this]() -> SettingsBackend& { return settings; });
        cast->addObserver([this] { ++told; });
        return *cast;
    }
    void store(const std::string& key, const std::string& text) { settings.setValue(key, JSONValue(text)); }
    /// Forgets the writes made so far.
    void settle() { settings.writes.clear(), told = 0; }
};

TEST_F(CreatureCastStoreTest, WhatIsStoredDecidesTheStartAndNothingIsWrittenByStarting) {
    const std::size_t allSpecies = CreatureCast::menagerie().species.size();
    struct Case {
        const char* name;
        std::function<void(CreatureCastStoreTest&)> arrange;
        std::function<void(CreatureCast&)> check;
    };
    const std::vector<Case> cases{
        {"nothing stored", [](auto&) {},
         [](CreatureCast& c) {
             EXPECT_EQ(c.activeCollectionID(), "celestial");
             EXPECT_EQ(c.activeCollection().id, "celestial");
             EXPECT_EQ(c.assignmentMode(), CreatureAssignmentMode::perProject);
             EXPECT_EQ(c.storedAssignmentMode(), std::nullopt);
             EXPECT_EQ(c.singleSpeciesID() + c.idleSpeciesID() + c.rotationRodarID(), "");
             EXPECT_TRUE(c.rules().empty());
             EXPECT_TRUE(c.recentProjectKeys().empty());
             EXPECT_EQ(c.singleSpeciesSelectionID(), c.seatingCast().front().id);
         }},
        {"a mode that names no mode", [](auto& t) { t.store(CreatureCast::assignmentModeKey, "everyone"); },
         [](CreatureCast& c) {
             EXPECT_EQ(c.storedAssignmentMode(), std::nullopt);
             EXPECT_EQ(c.assignmentMode(), CreatureAssignmentMode::perProject);
         }},
        {"a stored mode", [](auto& t) { t.store(CreatureCast::assignmentModeKey, "perSession"); },
         [](CreatureCast& c) { EXPECT_EQ(c.storedAssignmentMode(), CreatureAssignmentMode::perSession); }},
        {"an unknown collection", [](auto& t) { t.store(CreatureCast::collectionKey, "meadow"); },
         [](CreatureCast& c) {
             EXPECT_EQ(c.activeCollectionID(), "meadow");
             EXPECT_EQ(c.activeCollection().id, "celestial");
             EXPECT_EQ(c.poolSpecies("active"), c.poolSpecies("celestial"));
         }},
        {"the menagerie", [](auto& t) { t.store(CreatureCast::collectionKey, "menagerie"); },
         [allSpecies](CreatureCast& c) {
             EXPECT_EQ(c.seatingCast().size(), allSpecies);
             EXPECT_EQ(c.seatingCast().front().collectionID, "celestial");
             EXPECT_EQ(c.seatingCast().back().collectionID, "abyss");
         }},
        {"the classic Vodav collection",
         [](auto& t) { t.store(CreatureCast::collectionKey, "rodar-classic"); },
         [](CreatureCast& c) {
             EXPECT_TRUE(c.seatingCast().empty());
             EXPECT_EQ(c.singleSpecies(), nullptr);
             EXPECT_EQ(c.casting("s1", "/work/app", std::nullopt, "claude"),
                       CreatureCasting{RodarVariant::classic});
         }},
        {"the starlight Vodav collection",
         [](auto& t) { t.store(CreatureCast::collectionKey, "rodar-starlight"); },
         [](CreatureCast& c) {
             EXPECT_EQ(c.casting("s1", std::nullopt, std::nullopt, "claude"),
                       CreatureCasting{RodarVariant::starlight});
             EXPECT_EQ(c.casting(std::nullopt, std::nullopt, std::nullopt, std::nullopt),
                       CreatureCasting{RodarVariant::starlight});
         }},
        {"thirteen recent projects",
         [](auto& t) {
             std::string list = "[";
             for (int index = 0; index < 13; ++index)
                 list += (index ? ",\"/p" : "\"/p") + std::to_string(index) + "\"";
             t.store(CreatureCast::recentProjectsKey, list + "]");
         },
         [](CreatureCast& c) {
             ASSERT_EQ(c.recentProjectKeys().size(), 12u);
             EXPECT_EQ(c.recentProjectKeys().back(), "/p11");
         }},
        {"books that are no maps of texts",
         [](auto& t) {
             t.store(CreatureCast::assignmentsKey, R"({"s1":3})");
             t.store(CreatureCast::projectAssignmentsKey, "{not json");
             t.store(CreatureCast::rulesKey, R"({"scope":"session"})");
             t.settings.setValue(CreatureCast::recentProjectsKey, JSONValue::array());
         },
         [](CreatureCast& c) {
             EXPECT_TRUE(c.rules().empty());
             EXPECT_TRUE(c.recentProjectKeys().empty());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.reset();
        c.arrange(*this);
        settle();
        c.check(open());
        EXPECT_EQ(settings.total(), 0) << "loading and casting an empty cast write nothing";
    }
}

TEST_F(CreatureCastStoreTest, SwitchingTheCollectionEmptiesTheModeBooksAndLoadsThatCollectionsRecency) {
    store(CreatureCast::assignmentModeKey, "perSession");
    store("creatureRecency.desk", R"(["pindle","blotkin"])");
    CreatureCast& c = open();
    const CreatureCasting first = c.casting("s1", "/work/app", std::nullopt, "claude");
    settle();

    c.setActiveCollection("celestial");
    EXPECT_EQ(settings.writes, (std::map<std::string, int>{{CreatureCast::collectionKey, 1}}));
    EXPECT_EQ(told, 0);
    EXPECT_EQ(c.casting("s1", "/work/app", std::nullopt, "claude"), first) << "the seat stays";
    EXPECT_EQ(settings.writes.size(), 1u);

    settle();
    c.setActiveCollection("desk");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(settings.json(CreatureCast::assignmentsKey), JSONValue::object());
    EXPECT_EQ(settings.json(CreatureCast::projectAssignmentsKey), JSONValue::object());
    EXPECT_FALSE(settings.writes.contains("creatureRecency.desk")) << "loaded, not written";
    // The desk's recency came with it: its least recently seated species that is not in the list wins.
    const CreatureCasting seated = c.casting("s1", "/work/app", std::nullopt, "claude");
    ASSERT_NE(seated.species(), nullptr);
    EXPECT_EQ(seated.species()->collectionID, "desk");
    EXPECT_NE(seated.species()->id, "pindle");
    EXPECT_NE(seated.species()->id, "blotkin");
    EXPECT_EQ(settings.json("creatureRecency.desk").back(), seated.species()->id);
    EXPECT_EQ(settings.json("creatureRecency.desk").size(), 3u);
}

TEST_F(CreatureCastStoreTest, EachChoiceIsWrittenAtOnceAndToldOnlyWhenItChanged) {
    CreatureCast& c = open();
    struct Case {
        std::function<void()> set;
        const char* key;
        int writes; ///< of `key`
        int told;
    };
    const std::vector<Case> cases{
        {[&] { c.setAssignmentMode(CreatureAssignmentMode::single); }, CreatureCast::assignmentModeKey, 1, 1},
        {[&] { c.setAssignmentMode(CreatureAssignmentMode::single); }, CreatureCast::assignmentModeKey, 1, 0},
        {[&] { c.setSingleSpecies("ansa"); }, CreatureCast::singleSpeciesKey, 1, 1},
        {[&] { c.setIdleSpecies("pindle"); }, CreatureCast::idleSpeciesKey, 1, 1},
        {[&] { c.setIdleSpecies("pindle"); }, CreatureCast::idleSpeciesKey, 1, 0},
        {[&] { c.setRotationRodar("rodar-classic"); }, CreatureCast::rotationRodarKey, 1, 1},
        {[&] { c.setRotationRodar("rodar"); }, CreatureCast::rotationRodarKey, 0, 0},
        {[&] { c.setRotationRodar("Rodar-Starlight"); }, CreatureCast::rotationRodarKey, 0, 0},
        {[&] { c.setRotationRodar("celestial"); }, CreatureCast::rotationRodarKey, 0, 0},
        {[&] { c.setRotationRodar(""); }, CreatureCast::rotationRodarKey, 1, 1},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        SCOPED_TRACE(index);
        settle();
        cases[index].set();
        EXPECT_EQ(settings.writes[cases[index].key], cases[index].writes);
        EXPECT_EQ(settings.total(), cases[index].writes);
        EXPECT_EQ(told, cases[index].told);
    }
    EXPECT_EQ(c.assignmentMode(), CreatureAssignmentMode::single);
    EXPECT_EQ(c.singleSpecies()->id, "ansa");
    EXPECT_EQ(c.idleSpeciesID(), "pindle");
    EXPECT_EQ(c.rotationRodarID(), "");
    EXPECT_EQ(*settings.string(CreatureCast::assignmentModeKey), "single");
    c.setSingleSpecies("pindle");
    EXPECT_EQ(c.singleSpecies()->id, c.seatingCast().front().id) << "a species of another collection";
}

TEST_F(CreatureCastStoreTest, RulesAreOnePerScopeAndTargetAndACardsRuleClearsOnlyItsOwnNarrowerOnes) {
    CreatureCast& c = open();
    c.setRule(fixedRule(CreatureRuleScope::project, "/work/app", "ansa"));
    c.setRule(fixedRule(CreatureRuleScope::cli, "claude", "bell"));
    c.setRule(fixedRule(CreatureRuleScope::project, "/work/app", "pindle"));
    ASSERT_EQ(c.rules().size(), 2u);
    EXPECT_EQ(c.rules().back(), fixedRule(CreatureRuleScope::project, "/work/app", "pindle")) << "at the end";
    EXPECT_EQ(settings.json(CreatureCast::rulesKey).size(), 2u);

    settle();
    c.removeRule(CreatureRuleScope::pane, "7");
    EXPECT_EQ(settings.total() + told, 0) << "removing an absent rule writes nothing";

    const std::vector<CreatureRule> others{
        fixedRule(CreatureRuleScope::session, "s1"), fixedRule(CreatureRuleScope::pane, "7"),
        fixedRule(CreatureRuleScope::session, "s2"), fixedRule(CreatureRuleScope::pane, "8")};
    for (const CreatureRule& rule : others)
        c.setRule(rule);
    settle();
    const CreatureRule project = rotateRule(CreatureRuleScope::project, "/work/app");
    c.setRuleClearingOutranked(project, "s1", "7", "/work/app");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(settings.writes[CreatureCast::rulesKey], 1);
    EXPECT_EQ(c.rules(), (std::vector<CreatureRule>{fixedRule(CreatureRuleScope::cli, "claude", "bell"),
                                                    others[2], others[3], project}));

    c.setRuleClearingOutranked(fixedRule(CreatureRuleScope::session, "s2", "coil"), "s2", "8", "/work/app");
    EXPECT_EQ(c.rules().size(), 4u) << "a session rule is outranked by nothing";
    EXPECT_EQ(c.rule(CreatureRuleScope::session, "s2")->speciesID, "coil");
    EXPECT_TRUE(c.rule(CreatureRuleScope::pane, "8"));

    // Read back by a second store from what was written.
    CreatureCast reopened([this]() -> SettingsBackend& { return settings; });
    EXPECT_EQ(reopened.rules(), c.rules());
}

TEST_F(CreatureCastStoreTest, ARuleThatDoesNotDecodeIsKeptInItsPlaceButNeitherShownNorApplied) {
    const std::string future =
        R"({"scope":"workspace","target":"w1","assignment":"fixed","speciesID":"ansa","updatedAt":5})";
    store(CreatureCast::rulesKey,
          "[" + compactJSON(fixedRule(CreatureRuleScope::session, "s1", "pindle").toJSON()) + "," + future +
              "," + compactJSON(fixedRule(CreatureRuleScope::cli, "claude", "bell").toJSON()) + "]");
    CreatureCast& c = open();
    ASSERT_EQ(c.rules().size(), 2u);
    EXPECT_EQ(c.casting("s1", std::nullopt, std::nullopt, "claude").species()->id, "pindle");
    EXPECT_EQ(c.casting("s2", std::nullopt, std::nullopt, "claude").species()->id, "bell");

    c.setRule(fixedRule(CreatureRuleScope::project, "/work/app", "coil"));
    c.removeRule(CreatureRuleScope::session, "s1");
    c.pruneRules({}, {}, now + 400 * 24h);
    const JSONValue stored = settings.json(CreatureCast::rulesKey);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], parseJSON(future).value()) << "written back as it was, in its place";
    EXPECT_EQ(stored[1]["target"], "claude");
    EXPECT_EQ(stored[2]["target"], "/work/app");
    EXPECT_EQ(CreatureCast([this]() -> SettingsBackend& { return settings; }).rules().size(), 2u);
}

TEST_F(CreatureCastStoreTest, RecentProjectsKeepTwelveMostRecentFirst) {
    CreatureCast& c = open();
    for (int index = 0; index < 13; ++index)
        c.noteProject("/p" + std::to_string(index));
    ASSERT_EQ(c.recentProjectKeys().size(), 12u);
    EXPECT_EQ(c.recentProjectKeys().front(), "/p12");
    EXPECT_EQ(c.recentProjectKeys().back(), "/p1");
    settle();
    c.noteProject("/p12");
    EXPECT_EQ(settings.total() + told, 0) << "the first again changes nothing";
    c.noteProject("/p5");
    EXPECT_EQ(told, 1);
    EXPECT_EQ(c.recentProjectKeys().front(), "/p5");
    EXPECT_EQ(c.recentProjectKeys().size(), 12u);
    EXPECT_EQ(settings.json(CreatureCast::recentProjectsKey)[0], "/p5");
}

TEST_F(CreatureCastStoreTest, PruningForgetsSeatsOfGoneSessionsButNeverAProjectsSeat) {
    store(CreatureCast::assignmentsKey, R"({"s1":"ansa","s2":"lunula-pallida"})");
    store(CreatureCast::projectAssignmentsKey, R"({"/work/app":"ansa","s3":"halleywisp"})");
    CreatureCast& c = open();
    settle();
    c.prune({"s1", "s2", "s3"});
    EXPECT_EQ(settings.total(), 0) << "nothing gone, nothing written";
    c.prune({"s2"});
    EXPECT_EQ(settings.json(CreatureCast::assignmentsKey), parseJSON(R"({"s2":"lunula-pallida"})").value());
    EXPECT_EQ(settings.json(CreatureCast::projectAssignmentsKey),
              parseJSON(R"({"/work/app":"ansa"})").value());
    c.prune({});
    EXPECT_EQ(settings.json(CreatureCast::assignmentsKey), JSONValue::object());
    EXPECT_EQ(settings.json(CreatureCast::projectAssignmentsKey),
              parseJSON(R"({"/work/app":"ansa"})").value());
    EXPECT_EQ(told, 0) << "seats are not observed";
}

TEST_F(CreatureCastStoreTest, RulesAgeByTheirPaneAndDieWithTheirSession) {
    struct Case {
        const char* name;
        CreatureRule rule;
        std::set<std::string> livePanes;
        std::optional<TimePoint> updatedAfter; ///< absent: dropped
    };
    const auto pane = [](TimePoint at) { return fixedRule(CreatureRuleScope::pane, "7", "ansa", at); };
    const std::vector<Case> cases{
        {"a gone pane touched 29 days ago", pane(now - 29 * 24h), {}, now - 29 * 24h},
        {"a gone pane touched 31 days ago", pane(now - 31 * 24h), {}, std::nullopt},
        {"a live pane touched two days ago", pane(now - 48h), {"7"}, now},
        {"a live pane touched 31 days ago", pane(now - 31 * 24h), {"7"}, now},
        {"a live pane touched twelve hours ago", pane(now - 12h), {"7"}, now - 12h},
        {"a gone session's rule, however recent",
         fixedRule(CreatureRuleScope::session, "gone"),
         {},
         std::nullopt},
        {"a live session's rule",
         fixedRule(CreatureRuleScope::session, "s1", "ansa", now - 400 * 24h),
         {},
         now - 400 * 24h},
        {"an old project rule",
         fixedRule(CreatureRuleScope::project, "/w", "ansa", now - 400 * 24h),
         {},
         now - 400 * 24h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.reset();
        open().setRule(c.rule);
        settle();
        cast->pruneRules({"s1"}, c.livePanes, now);
        const bool unchanged = c.updatedAfter == c.rule.updatedAt;
        EXPECT_EQ(settings.writes[CreatureCast::rulesKey], unchanged ? 0 : 1);
        EXPECT_EQ(told, unchanged ? 0 : 1);
        if (c.updatedAfter) {
            ASSERT_EQ(cast->rules().size(), 1u);
            EXPECT_EQ(cast->rules()[0].updatedAt, *c.updatedAfter);
        } else {
            EXPECT_TRUE(cast->rules().empty());
        }
    }
}

TEST_F(CreatureCastStoreTest, PruningRuleBooksForgetsGoneSessionsOfBooksUsedSinceLaunchOnly) {
    const char* seats =
        R"({"gone":"ansa","s1":"helion-coronatus","pane:7":"halleywisp","cli:codex":"lunula-pallida","/work/app":"accretia-dopplerii"})";
    store("creatureRuleAssignments.celestial", seats);
    store("creatureRuleAssignments.desk", R"({"gone":"pindle"})");
    CreatureCast& c = open();
    c.setRule(rotateRule(CreatureRuleScope::session, "s1", "celestial"));
    EXPECT_EQ(c.casting("s1", std::nullopt, std::nullopt, "claude").species()->id, "helion-coronatus")
        << "the stored seat, now in memory";
    settle();
    c.pruneRules({"s1"}, {}, now);
    // Written in key order.
    EXPECT_EQ(
        settings.json("creatureRuleAssignments.celestial"),
        parseJSON(
            R"({"/work/app":"accretia-dopplerii","cli:codex":"lunula-pallida","pane:7":"halleywisp","s1":"helion-coronatus"})")
            .value());
    EXPECT_EQ(settings.writes["creatureRuleRecency.celestial"], 1);
    EXPECT_FALSE(settings.writes.contains("creatureRuleAssignments.desk")) << "a book unused since launch";
    EXPECT_EQ(settings.json("creatureRuleAssignments.desk"), parseJSON(R"({"gone":"pindle"})").value());
}

TEST(CreatureCastSettingsFile, ChoicesRulesAndSeatsOutliveTheStoreInTheRealSettingsFile) {
    const auto file = testing::testHome() / ".config" / "vidav" / "settings.json";
    std::vector<CreatureCasting> before;
    {
        FileSettingsBackend settings(file);
        CreatureCast cast([&]() -> SettingsBackend& { return settings; });
        cast.setAssignmentMode(CreatureAssignmentMode::perSession);
        cast.setRotationRodar("rodar-starlight");
        cast.setRuleClearingOutranked(fixedRule(CreatureRuleScope::session, "s3", "pindle"), "s3",
                                      std::nullopt, std::nullopt);
        for (const char* session : {"s1", "s2", "s3", "s4", "s5", "s6", "s7"})
            before.push_back(cast.casting(session, "/work/app", std::nullopt, "claude"));
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    FileSettingsBackend settings(file);
    EXPECT_EQ(settings.string(CreatureCast::assignmentModeKey), "perSession");
    CreatureCast reopened([&]() -> SettingsBackend& { return settings; });
    ASSERT_EQ(reopened.rules().size(), 1u);
    EXPECT_EQ(reopened.rules()[0].target, "s3");
    std::vector<CreatureCasting> after;
    for (const char* session : {"s1", "s2", "s3", "s4", "s5", "s6", "s7"})
        after.push_back(reopened.casting(session, "/work/app", std::nullopt, "claude"));
    EXPECT_EQ(after, before);
    EXPECT_EQ(before[6], CreatureCasting{RodarVariant::starlight}) << "five species, then the Vodav seat";
}

} // namespace
} // namespace vidav
