// The creature rules of the Mascots page over the real cast in a real settings file of the test's home and
// live cards handed in as the launch hands them: the order the rules are listed in, the agents and folders a
// rule can be added for, the chosen folder's normalisation and refusals, the default species, and each row's
// title, pickers and edits, which reach the cast at once and outlive a restart.
#include "Vidav/SettingsUI/CreatureRulesSection.h"

#include "TestSupport.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

constexpr TimePoint ruleEditMoment = TimePoint{} + 910'000'000s;

CreatureRule rulesSectionRule(CreatureRuleScope scope, std::string target,
                              CreatureRuleAssignment assignment = CreatureRuleAssignment::fixed,
                              std::optional<std::string> species = "helion-coronatus",
                              std::optional<std::string> pool = std::nullopt) {
    return {scope, std::move(target), assignment, std::move(species), std::move(pool), ruleEditMoment - 1h};
}

struct CreatureRulesSectionTest : ::testing::Test {
    CreatureRulesSectionTest() { restart(); }

    /// The settings file and the cast read again, as the next launch reads them.
    void restart() {
        section.reset();
        cast.reset();
        settings = std::make_unique<FileSettingsBackend>(file);
        cast = std::make_unique<CreatureCast>([this]() -> SettingsBackend& { return *settings; });
        section = std::make_unique<CreatureRulesSection>(CreatureRulesSection::Services{
            l10n, *cast,
            SettingsSessionCards{[this]() -> const SessionMap& { return sessions; },
                                 [] { return std::set<std::string>{}; },
                                 {},
                                 {},
                                 [this](const std::string& id) -> std::optional<std::string> {
                                     const auto found = paneNames.find(id);
                                     return found == paneNames.end()
                                                ? std::nullopt
                                                : std::optional<std::string>(found->second);
                                 }},
            [this] { return clockNow; }});
    }
    void liveIn(const std::string& id, const std::string& cwd) {
        SessionSnapshot session(ruleEditMoment, VidavClock::system());
        session.cwd = cwd;
        sessions.insert_or_assign(id, std::move(session));
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> found;
        for (const CreatureRuleRow& row : section->rows())
            found.push_back(row.id());
        return found;
    }
    CreatureRuleRow rowOf(CreatureRuleScope scope, const std::string& target) const {
        for (const CreatureRuleRow& row : section->rows())
            if (row.rule().scope == scope && row.rule().target == target)
                return row;
        ADD_FAILURE() << "no row for " << target;
        return section->rows().front();
    }
    static std::vector<std::string> values(const std::vector<CreatureRuleRow::Option>& options) {
        std::vector<std::string> found;
        for (const auto& option : options)
            if (!option.header)
                found.push_back(option.value);
        return found;
    }
    static std::string shown(const std::vector<CreatureRuleRow::Option>& options, int index) {
        return index < 0 ? "" : options[static_cast<std::size_t>(index)].title;
    }

    std::filesystem::path file = testing::testHome() / ".config" / "vidav-rules-section" / "settings.json";
    TimePoint clockNow = ruleEditMoment;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    SessionMap sessions;
    std::map<std::string, std::string> paneNames;
    std::unique_ptr<SettingsBackend> settings;
    std::unique_ptr<CreatureCast> cast;
    std::unique_ptr<CreatureRulesSection> section;
};

TEST_F(CreatureRulesSectionTest, RulesAreListedByScopeThenByTargetInByteOrder) {
    EXPECT_TRUE(section->rows().empty());
    EXPECT_EQ(l10n["creature_rules_empty"], "No rules yet. Right-click a card → Mascot to make one.");
    for (const auto& [scope, target] :
         std::vector<std::pair<CreatureRuleScope, std::string>>{{CreatureRuleScope::cli, "codex"},
                                                                {CreatureRuleScope::project, "/a/a"},
                                                                {CreatureRuleScope::pane, "w1-p2"},
                                                                {CreatureRuleScope::project, "/a/B"},
                                                                {CreatureRuleScope::session, "s-9"},
                                                                {CreatureRuleScope::cli, "claude"}})
        cast->setRule(rulesSectionRule(scope, target));
    EXPECT_EQ(ids(), (std::vector<std::string>{"session|s-9", "pane|w1-p2", "project|/a/B", "project|/a/a",
                                               "cli|claude", "cli|codex"}));
}

TEST_F(CreatureRulesSectionTest, AddingKeepsAnExistingRuleAndElseMakesAFixedOneOfTheDefaultSpecies) {
    const CreatureRule kept = rulesSectionRule(CreatureRuleScope::cli, "claude",
                                               CreatureRuleAssignment::rotate, std::nullopt, "abyss");
    cast->setRule(kept);
    section->add(CreatureRuleScope::cli, "claude");
    EXPECT_EQ(cast->rule(CreatureRuleScope::cli, "claude"), kept);

    section->add(CreatureRuleScope::cli, "codex");
    const CreatureRule made{CreatureRuleScope::cli,
                            "codex",
                            CreatureRuleAssignment::fixed,
                            cast->activeCollection().species.front().id,
                            std::nullopt,
                            ruleEditMoment};
    EXPECT_EQ(cast->rule(CreatureRuleScope::cli, "codex"), made);
    EXPECT_EQ(ids(), (std::vector<std::string>{"cli|claude", "cli|codex"}));

    // Under a Vodav collection the default is the menagerie's first.
    cast->setActiveCollection("rodar-starlight");
    EXPECT_EQ(CreatureRulesSection::defaultSpeciesID(*cast), CreatureCast::menagerie().species.front().id);
    cast->setActiveCollection("abyss");
    EXPECT_EQ(CreatureRulesSection::defaultSpeciesID(*cast), cast->activeCollection().species.front().id);

    restart();
    EXPECT_EQ(cast->rule(CreatureRuleScope::cli, "codex"), made);
}

TEST_F(CreatureRulesSectionTest, RulesAddedAndEditedAtAnyMomentReadBackEqualAfterARestart) {
    // A clock reading between two milliseconds, as a real one does.
    clockNow = ruleEditMoment + 123ms + 456'789ns;
    section->add(CreatureRuleScope::cli, "codex");
    section->add(CreatureRuleScope::cli, "claude");
    clockNow += 1s;
    rowOf(CreatureRuleScope::cli, "claude").chooseAssignment("rotate");
    const std::vector<CreatureRule> listed = cast->rules();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_LE(abs(listed[0].updatedAt - (clockNow - 1s)), 500us);
    EXPECT_LE(abs(listed[1].updatedAt - clockNow), 500us);
    restart();
    EXPECT_EQ(cast->rules(), listed);
}

TEST_F(CreatureRulesSectionTest, TheToolsAreEveryAgentByLabel) {
    const auto& tools = CreatureRulesSection::cliTools();
    ASSERT_FALSE(tools.empty());
    EXPECT_TRUE(
        std::ranges::is_sorted(tools, [](const auto& a, const auto& b) { return a.label < b.label; }));
    const auto claude =
        std::ranges::find(tools, std::string("claude"), &CreatureRulesSection::CLITool::source);
    ASSERT_NE(claude, tools.end());
    EXPECT_EQ(claude->label, "Claude");
    EXPECT_NE(std::ranges::find(tools, std::string("virare"), &CreatureRulesSection::CLITool::source),
              tools.end());
    // Built once: the list is the same object whatever is defined later.
    EXPECT_EQ(&CreatureRulesSection::cliTools(), &tools);
}

TEST_F(CreatureRulesSectionTest, ProjectsOfferedAreRecentFirstThenLiveByNameNeverRuled) {
    EXPECT_TRUE(section->offeredProjects().empty());
    liveIn("s1", "/y/alpha");
    liveIn("s2", "/x/Alpha");
    liveIn("s3", "/work/recent");
    liveIn("s4", "/work/ruled");
    liveIn("s5", "/work/recent/.claude/worktrees/feature");
    cast->noteProject("/work/older");
    cast->noteProject("/work/recent");
    cast->setRule(rulesSectionRule(CreatureRuleScope::project, "/work/ruled"));
    EXPECT_EQ(section->offeredProjects(),
              (std::vector<std::string>{"/work/recent", "/work/older", "/x/Alpha", "/y/alpha"}));

    // Added, a folder leaves the offer; removed, it comes back first among the recent ones.
    section->add(CreatureRuleScope::project, "/y/alpha");
    EXPECT_EQ(section->offeredProjects(),
              (std::vector<std::string>{"/work/recent", "/work/older", "/x/Alpha"}));
    rowOf(CreatureRuleScope::project, "/y/alpha").remove();
    EXPECT_EQ(section->offeredProjects(),
              (std::vector<std::string>{"/y/alpha", "/work/recent", "/work/older", "/x/Alpha"}));
}

TEST_F(CreatureRulesSectionTest, AChosenFolderIsNormalisedAndTheHomeIsRefused) {
    const std::string home = testing::testHome().string();
    struct Choice {
        std::string chosen;
        std::optional<std::string> ruled;
    };
    for (const Choice& choice : std::vector<Choice>{{home, std::nullopt},
                                                    {home + "/", std::nullopt},
                                                    {home + "/.claude", std::nullopt},
                                                    {"relative/folder", std::nullopt},
                                                    {"", std::nullopt},
                                                    {"  /srv/app/.claude/worktrees/fix-1\n", "/srv/app"},
                                                    {"/srv/tools/./lib/../", "/srv/tools"},
                                                    {home + "/src/site", home + "/src/site"}}) {
        const std::size_t before = cast->rules().size();
        EXPECT_EQ(section->addProjectFolder(choice.chosen), choice.ruled.has_value()) << choice.chosen;
        if (choice.ruled) {
            EXPECT_TRUE(cast->rule(CreatureRuleScope::project, *choice.ruled).has_value()) << choice.chosen;
            EXPECT_EQ(cast->recentProjectKeys().front(), *choice.ruled);
        } else {
            EXPECT_EQ(cast->rules().size(), before) << choice.chosen;
        }
    }
}

TEST_F(CreatureRulesSectionTest, RowTitlesFollowTheScope) {
    liveIn("s-live", "/work/site");
    sessions.at("s-live").userDisplayName = "Fix the build";
    cast->setRule(rulesSectionRule(CreatureRuleScope::session, "s-live"));
    cast->setRule(rulesSectionRule(CreatureRuleScope::session, "s-gone"));
    cast->setRule(rulesSectionRule(CreatureRuleScope::pane, "w1-p2"));
    cast->setRule(rulesSectionRule(CreatureRuleScope::project, "/Users/me/src/app"));
    cast->setRule(rulesSectionRule(CreatureRuleScope::cli, "claude"));
    std::vector<std::pair<std::string, std::string>> shownRows;
    for (const CreatureRuleRow& row : section->rows())
        shownRows.emplace_back(row.name(), row.scopeLabel());
    EXPECT_EQ(shownRows, (std::vector<std::pair<std::string, std::string>>{{"Session", "Session"},
                                                                           {"Fix the build", "Session"},
                                                                           {"w1-p2", "Pane"},
                                                                           {"app", "Project"},
                                                                           {"Claude", "CLI tool"}}));
    EXPECT_EQ(rowOf(CreatureRuleScope::project, "/Users/me/src/app").symbol(), "folder");
}

TEST_F(CreatureRulesSectionTest, AHashRuleCanLeaveHashKeepingItsPoolButNeverReturn) {
    cast->setRule(rulesSectionRule(CreatureRuleScope::cli, "codex", CreatureRuleAssignment::hash,
                                   std::nullopt, "aviary"));
    CreatureRuleRow row = rowOf(CreatureRuleScope::cli, "codex");
    EXPECT_EQ(values(row.assignmentOptions()), (std::vector<std::string>{"fixed", "rotate", "hash"}));
    EXPECT_EQ(shown(row.assignmentOptions(), row.assignmentIndex()), "Fixed by name");
    EXPECT_EQ(shown(row.poolOptions(), row.poolIndex()), "Aviary");

    row.chooseAssignment("rotate");
    row = rowOf(CreatureRuleScope::cli, "codex");
    EXPECT_EQ(row.rule(), (CreatureRule{CreatureRuleScope::cli, "codex", CreatureRuleAssignment::rotate,
                                        std::nullopt, "aviary", ruleEditMoment}));
    EXPECT_EQ(values(row.assignmentOptions()), (std::vector<std::string>{"fixed", "rotate"}));
    row.chooseAssignment("hash");
    EXPECT_EQ(cast->rule(CreatureRuleScope::cli, "codex")->assignment, CreatureRuleAssignment::rotate);
}

TEST_F(CreatureRulesSectionTest, SwitchingAssignmentsTradesSpeciesAndPool) {
    cast->setRule(rulesSectionRule(CreatureRuleScope::project, "/work/app"));
    rowOf(CreatureRuleScope::project, "/work/app").chooseAssignment("rotate");
    CreatureRuleRow row = rowOf(CreatureRuleScope::project, "/work/app");
    EXPECT_EQ(row.rule().pool, "active");
    EXPECT_EQ(row.rule().speciesID, std::nullopt);
    EXPECT_FALSE(row.showsSpecies());

    row.chooseAssignment("fixed");
    row = rowOf(CreatureRuleScope::project, "/work/app");
    EXPECT_EQ(row.rule().speciesID, CreatureRulesSection::defaultSpeciesID(*cast));
    EXPECT_EQ(row.rule().pool, std::nullopt);
    EXPECT_EQ(row.rule().updatedAt, ruleEditMoment);

    // The Vodav character as species: a rotation over its own pool, shown chosen in the pool picker.
    row.chooseSpecies("rodar-classic");
    row = rowOf(CreatureRuleScope::project, "/work/app");
    EXPECT_EQ(row.rule(),
              (CreatureRule{CreatureRuleScope::project, "/work/app", CreatureRuleAssignment::rotate,
                            std::nullopt, "rodar-classic", ruleEditMoment}));
    EXPECT_EQ(shown(row.poolOptions(), row.poolIndex()), "Vodav (Classic)");
    EXPECT_EQ(values(row.poolOptions()),
              (std::vector<std::string>{"active", "celestial", "apparatus", "desk", "aviary", "abyss",
                                        "menagerie", "rodar-classic"}));
    row.choosePool("menagerie");
    EXPECT_EQ(cast->rule(CreatureRuleScope::project, "/work/app")->pool, "menagerie");

    restart();
    EXPECT_EQ(cast->rule(CreatureRuleScope::project, "/work/app")->pool, "menagerie");
}

TEST_F(CreatureRulesSectionTest, StoredValuesNoRowHoldsShowNothingAndAreNotRewritten) {
    const CreatureRule poolless = rulesSectionRule(
        CreatureRuleScope::cli, "gemini", CreatureRuleAssignment::rotate, std::nullopt, std::nullopt);
    cast->setRule(poolless);
    cast->setRule(
        rulesSectionRule(CreatureRuleScope::cli, "codex", CreatureRuleAssignment::fixed, std::nullopt));
    cast->setRule(
        rulesSectionRule(CreatureRuleScope::cli, "kimi", CreatureRuleAssignment::fixed, "long-gone"));
    const CreatureRuleRow rotating = rowOf(CreatureRuleScope::cli, "gemini");
    EXPECT_EQ(shown(rotating.poolOptions(), rotating.poolIndex()), "Active collection");
    EXPECT_EQ(cast->rule(CreatureRuleScope::cli, "gemini"), poolless) << "reading writes nothing";
    EXPECT_EQ(rowOf(CreatureRuleScope::cli, "codex").speciesIndex(), -1);
    EXPECT_EQ(rowOf(CreatureRuleScope::cli, "kimi").speciesIndex(), -1);

    // The species picker: every collection's species under its title, then the Vodav character.
    const auto options = rotating.speciesOptions();
    EXPECT_TRUE(options.front().header);
    EXPECT_EQ(options.front().title, "Celestial");
    EXPECT_EQ(options.back().value, "rodar-classic");
    EXPECT_EQ(values(options).size(), CreatureCast::menagerie().species.size() + 1);
}

TEST_F(CreatureRulesSectionTest, RemovingTheLastRuleEmptiesTheList) {
    cast->setRule(rulesSectionRule(CreatureRuleScope::pane, "w1-p2"));
    rowOf(CreatureRuleScope::pane, "w1-p2").remove();
    EXPECT_TRUE(section->rows().empty());
    restart();
    EXPECT_TRUE(cast->rules().empty());
}

} // namespace
} // namespace vidav
