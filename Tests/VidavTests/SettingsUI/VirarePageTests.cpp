// The Virare page's state over the real cast and a real settings file in the test's home: the mascot picks
// read from every kind of rule and written as the one rule of their source, the master rows with and without
// the desktop chat app, the permission hint, the card and chime switches, and a pick that outlives a restart.
#include "Vidav/SettingsUI/VirarePage.h"

#include "TestSupport.h"
#include "Vidav/Card/CardPresenter.h"
#include "Vidav/Claudechat/ClaudechatAccessibilityHintModel.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/SettingsUI/ClaudechatCreaturePick.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

constexpr TimePoint pickMoment = TimePoint{} + 900'000'000s;

CreatureRule virarePageRule(CreatureRuleScope scope, std::string target, CreatureRuleAssignment assignment,
                            std::optional<std::string> species, std::optional<std::string> pool) {
    return {scope, std::move(target), assignment, std::move(species), std::move(pool), pickMoment - 1h};
}

/// The cli rules of a source, as the cast lists them.
std::vector<CreatureRule> cliRules(const CreatureCast& cast, const std::string& target) {
    std::vector<CreatureRule> found;
    for (const CreatureRule& rule : cast.rules())
        if (rule.scope == CreatureRuleScope::cli && rule.target == target)
            found.push_back(rule);
    return found;
}

struct VirarePageTest : ::testing::Test {
    VirarePageTest() { settings->registerDefaults(SettingsManager::registeredDefaults()); }

    std::unique_ptr<VirarePage> open() {
        cast = std::make_unique<CreatureCast>([this]() -> SettingsBackend& { return *settings; });
        return std::make_unique<VirarePage>(VirarePage::Services{l10n, *settings, *cast, hint,
                                                                 [this] { return installed; },
                                                                 [this] { return clock; }},
                                            [this] { ++changes; });
    }
    /// The settings file read again, as the next launch reads it.
    void restart() {
        settings = std::make_unique<FileSettingsBackend>(file);
        settings->registerDefaults(SettingsManager::registeredDefaults());
    }
    /// The title of the row the picker shows as chosen, "" for none.
    static std::string shown(const CreaturePickRow& row) {
        const int index = row.selectedIndex();
        return index < 0 ? "" : row.options()[static_cast<std::size_t>(index)].title;
    }

    std::filesystem::path file = testing::testHome() / ".config" / "vidav-virare-page" / "settings.json";
    std::unique_ptr<SettingsBackend> settings = [this] {
        std::filesystem::remove_all(file.parent_path());
        return std::make_unique<FileSettingsBackend>(file);
    }();
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    bool trustAnswer = false;
    int prompts = 0;
    std::vector<std::string> opened;
    InMemorySettingsBackend hintDefaults;
    ClaudechatAccessibilityHintModel hint{{[this] { return trustAnswer; },
                                           [this] {
                                               ++prompts;
                                               return trustAnswer;
                                           },
                                           [this](const std::string& url) { opened.push_back(url); }},
                                          hintDefaults};
    bool installed = false;
    TimePoint clock = pickMoment;
    std::unique_ptr<CreatureCast> cast;
    int changes = 0;
};

TEST(CreaturePickTests, EveryKindOfRuleReadsAsItsRowAndTagsRoundTrip) {
    using A = CreatureRuleAssignment;
    struct Case {
        const char* what;
        std::optional<CreatureRule> rule;
        CreaturePick pick;
    };
    const auto rule = [](A assignment, std::optional<std::string> species, std::optional<std::string> pool) {
        return virarePageRule(CreatureRuleScope::cli, "claudechat", assignment, std::move(species),
                              std::move(pool));
    };
    const CreaturePick inherit = CreaturePick::ofCase(CreaturePickCase::inherit);
    const CreaturePick rotate = CreaturePick::ofCase(CreaturePickCase::rotate);
    const CreaturePick classic = CreaturePick::ofCase(CreaturePickCase::rodarClassic);
    const CreaturePick starlight = CreaturePick::ofCase(CreaturePickCase::rodarStarlight);
    const CreaturePick advanced = CreaturePick::ofCase(CreaturePickCase::advanced);
    const std::vector<Case> cases{
        {"no rule", std::nullopt, inherit},
        {"fixed with a species", rule(A::fixed, "ansa", std::nullopt), CreaturePick::species("ansa")},
        {"fixed over a pool still its species", rule(A::fixed, "ansa", "rodar-classic"),
         CreaturePick::species("ansa")},
        {"fixed without a species", rule(A::fixed, std::nullopt, std::nullopt), inherit},
        {"fixed naming no species keeps its id", rule(A::fixed, "gone-species", std::nullopt),
         CreaturePick::species("gone-species")},
        {"rotate without a pool", rule(A::rotate, std::nullopt, std::nullopt), rotate},
        {"rotate over the active pool", rule(A::rotate, std::nullopt, "active"), rotate},
        {"rotate over a named collection", rule(A::rotate, std::nullopt, "celestial"), rotate},
        {"rotate over classic Vodav", rule(A::rotate, std::nullopt, "rodar-classic"), classic},
        {"rotate over starlight Vodav", rule(A::rotate, std::nullopt, "rodar-starlight"), starlight},
        {"hash without a pool", rule(A::hash, std::nullopt, std::nullopt), advanced},
        {"hash over another pool", rule(A::hash, std::nullopt, "abyss"), advanced},
        {"hash over a pool naming nothing", rule(A::hash, std::nullopt, "nowhere"), advanced},
        {"hash over classic Vodav", rule(A::hash, std::nullopt, "rodar-classic"), classic},
        {"hash over starlight Vodav", rule(A::hash, std::nullopt, "rodar-starlight"), starlight},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(ClaudechatCreaturePick::from(each.rule), each.pick) << each.what;
        // Whatever a rule reads as, its tag is a tag the picker reads back the same, but for the note.
        const CreaturePick back = CreaturePick::fromTag(each.pick.tag());
        EXPECT_EQ(back, each.pick.kind() == CreaturePickCase::advanced ? inherit : each.pick) << each.what;
    }

    for (const char* tag : {"__rotate__", "rodar-classic", "rodar-starlight", ""})
        EXPECT_NE(CreaturePick::fromTag(tag).kind(), CreaturePickCase::species) << tag;
    for (const char* tag : {"ansa", "__rotate", "Rodar-Classic", "rodar-classic ", "advanced", " "})
        EXPECT_EQ(CreaturePick::fromTag(tag), CreaturePick::species(tag)) << "'" << tag << "'";
}

TEST(CreaturePickTests, EachPickBuildsItsSourcesRuleAndTheNoteAndInheritBuildNone) {
    using A = CreatureRuleAssignment;
    EXPECT_EQ(
        VirareCreaturePick::fromTag("__rotate__").creatureRule(pickMoment),
        (CreatureRule{CreatureRuleScope::cli, "virare", A::rotate, std::nullopt, "active", pickMoment}));
    EXPECT_EQ(ClaudechatCreaturePick::fromTag("rodar-starlight").creatureRule(pickMoment),
              (CreatureRule{CreatureRuleScope::cli, "claudechat", A::rotate, std::nullopt, "rodar-starlight",
                            pickMoment}));
    EXPECT_EQ(VirareCreaturePick::fromTag("pindle").creatureRule(pickMoment),
              (CreatureRule{CreatureRuleScope::cli, "virare", A::fixed, "pindle", std::nullopt, pickMoment}));
    EXPECT_EQ(VirareCreaturePick::fromTag("").creatureRule(pickMoment), std::nullopt);
    EXPECT_EQ(VirareCreaturePick(CreaturePick::ofCase(CreaturePickCase::advanced)).creatureRule(pickMoment),
              std::nullopt);
}

TEST_F(VirarePageTest, ChoicesLeaveOneRuleOfTheirOwnSourceAndSurviveARestart) {
    auto page = open();
    // Rules of every other scope, and the other source's, stay as they are.
    const std::vector<CreatureRule> others{
        virarePageRule(CreatureRuleScope::session, "virare", CreatureRuleAssignment::fixed, "ansa", {}),
        virarePageRule(CreatureRuleScope::pane, "claudechat", CreatureRuleAssignment::fixed, "ansa", {}),
        virarePageRule(CreatureRuleScope::project, "/work/app", CreatureRuleAssignment::rotate, {}, "abyss"),
        virarePageRule(CreatureRuleScope::cli, "claudechat", CreatureRuleAssignment::fixed, "pindle", {})};
    for (const CreatureRule& rule : others)
        cast->setRule(rule);
    EXPECT_EQ(shown(page->virarePick()), "Same as everywhere");
    EXPECT_EQ(page->virarePick().label(), "Mascot in Virare tasks");
    EXPECT_FALSE(page->virarePick().showsNote());

    page->virarePick().choose("__rotate__");
    EXPECT_EQ(cliRules(*cast, "virare"),
              (std::vector<CreatureRule>{{CreatureRuleScope::cli, "virare", CreatureRuleAssignment::rotate,
                                          std::nullopt, "active", pickMoment}}));
    EXPECT_EQ(shown(page->virarePick()), "Take turns");
    page->virarePick().choose("");
    EXPECT_TRUE(cliRules(*cast, "virare").empty());

    const std::string species = cast->speciesOptions(l10n).front().species.front().first;
    page->virarePick().choose(species);
    clock += 5s;
    page->virarePick().choose("rodar-classic");
    EXPECT_EQ(cliRules(*cast, "virare"),
              (std::vector<CreatureRule>{{CreatureRuleScope::cli, "virare", CreatureRuleAssignment::rotate,
                                          std::nullopt, "rodar-classic", pickMoment + 5s}}));
    EXPECT_EQ(shown(page->virarePick()), "Vodav (Classic)");
    ASSERT_NE(CreatureCast::registrySpecies("pindle"), nullptr);
    EXPECT_EQ(shown(page->chatPick()), CreatureCast::registrySpecies("pindle")->name);
    EXPECT_EQ(page->chatPick().pick(), CreaturePick::species("pindle"));

    page->chatPick().choose("rodar-starlight");
    std::vector<CreatureRule> expected = {others[0], others[1], others[2]};
    expected.push_back({CreatureRuleScope::cli, "virare", CreatureRuleAssignment::rotate, std::nullopt,
                        "rodar-classic", pickMoment + 5s});
    expected.push_back({CreatureRuleScope::cli, "claudechat", CreatureRuleAssignment::rotate, std::nullopt,
                        "rodar-starlight", pickMoment + 5s});
    EXPECT_EQ(cast->rules(), expected);

    page.reset();
    restart();
    page = open();
    EXPECT_EQ(cast->rules(), expected) << "the picks are in the settings file";
    EXPECT_EQ(shown(page->virarePick()), "Vodav (Classic)");
    EXPECT_EQ(shown(page->chatPick()), "Starlight Vodav");
}

TEST_F(VirarePageTest, ARuleThePickerCannotSayShowsTheNoteAndIsNeverRewritten) {
    auto page = open();
    const CreatureRule hash =
        virarePageRule(CreatureRuleScope::cli, "claudechat", CreatureRuleAssignment::hash, {}, "aviary");
    changes = 0;
    cast->setRule(hash);
    EXPECT_GT(changes, 0) << "a rule set elsewhere redraws the page";
    EXPECT_TRUE(page->chatPick().showsNote());
    EXPECT_EQ(page->chatPick().note(), "Set by a rule in Mascots → Advanced.");
    EXPECT_EQ(page->chatPick().label(), "Mascot in Claude Chat sessions");
    EXPECT_FALSE(page->virarePick().showsNote());
    CreaturePick::ofCase(CreaturePickCase::advanced).write(*cast, "claudechat", pickMoment);
    EXPECT_EQ(cast->rules(), std::vector<CreatureRule>{hash});

    // A stored species no collection has selects no row and stays stored.
    const CreatureRule unknown = virarePageRule(CreatureRuleScope::cli, "virare",
                                                CreatureRuleAssignment::fixed, "no-such-species", {});
    cast->setRule(unknown);
    EXPECT_EQ(page->virarePick().selectedIndex(), -1);
    EXPECT_FALSE(page->virarePick().showsNote());
    EXPECT_EQ(cast->rule(CreatureRuleScope::cli, "virare"), unknown);
}

TEST_F(VirarePageTest, PickerRowsComeInOrderWithEachCollectionOverItsSpecies) {
    auto page = open();
    const std::vector<CreaturePickRow::Option> options = page->chatPick().options();
    ASSERT_GT(options.size(), 5u);
    EXPECT_EQ(std::vector<CreaturePickRow::Option>(options.begin(), options.begin() + 4),
              (std::vector<CreaturePickRow::Option>{{"Same as everywhere", "", false},
                                                    {"Take turns", "__rotate__", false},
                                                    {"Vodav (Classic)", "rodar-classic", false},
                                                    {"Starlight Vodav", "rodar-starlight", false}}));
    std::vector<std::string> headers;
    std::size_t species = 0;
    for (const auto& option : options) {
        if (option.header)
            headers.push_back(option.title);
        else if (&option >= &options[4]) {
            ++species;
            ASSERT_NE(CreatureCast::registrySpecies(option.tag), nullptr) << option.tag;
        }
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Celestial", "Laboratory", "Office", "Aviary", "Abyss"}));
    EXPECT_EQ(species, CreatureCast::menagerie().species.size());
    EXPECT_TRUE(options[4].header) << "species rows follow their collection's title";
}

TEST_F(VirarePageTest, WithoutTheChatAppBothMastersReadNotDetectedAndTheRestWorks) {
    settings->setValue("cli_enabled_claudechat", JSONValue(true));
    auto page = open();
    EXPECT_FALSE(page->virareExists());
    EXPECT_FALSE(page->chat().exists());
    EXPECT_FALSE(page->chat().showsHint()) << "not installed: no hint, whatever the key holds";

    // With nothing stored: follow switches on, nothing hidden revealed, both picks inherit.
    for (const auto& each : VirarePage::switches)
        EXPECT_TRUE(page->isOn(each.key)) << each.key;
    EXPECT_FALSE(page->showsCardTagSwitches());
    EXPECT_FALSE(page->showsAskChimeSwitch());
    EXPECT_EQ(shown(page->virarePick()), "Same as everywhere");
    EXPECT_EQ(shown(page->chatPick()), "Same as everywhere");
    // The page's initial values are the ones the cards and the sound player read before anyone set them.
    InMemorySettingsBackend registered;
    registered.registerDefaults(SettingsManager::registeredDefaults());
    for (const auto& each : VirarePage::switches)
        EXPECT_EQ(registered.boolean(std::string(each.key)), each.initial) << each.key;

    page->setOn(VirarePage::followsAppearanceKey, false);
    EXPECT_TRUE(page->showsCardTagSwitches());
    EXPECT_TRUE(page->isOn(VirarePage::showModelTagKey));
    EXPECT_TRUE(page->isOn(VirarePage::showTimeTagKey));
    page->setOn(VirarePage::showTimeTagKey, false);
    page->setOn(VirarePage::followsAppearanceKey, true);
    EXPECT_FALSE(page->showsCardTagSwitches());
    EXPECT_EQ(settings->boolean("virareShowTimeTag"), false) << "hiding keeps the stored value";

    page->setOn(VirarePage::followsSoundKey, false);
    EXPECT_TRUE(page->showsAskChimeSwitch());
    page->setOn("soundEnabled", false);
    EXPECT_EQ(settings->storedValue("soundEnabled"), std::nullopt) << "only the page's own keys";
}

TEST_F(VirarePageTest, WhatTheSwitchesStoreIsWhatTheCardsAndTheAskChimeGoBy) {
    auto page = open();
    settings->setValue("soundApprovalNeeded", JSONValue(true));
    EXPECT_TRUE(SoundManager::virareAskChimeArmed(*settings)) << "following the Sound page's approval sound";
    page->setOn(VirarePage::followsSoundKey, false);
    page->setOn(VirarePage::askChimeKey, false);
    EXPECT_FALSE(SoundManager::virareAskChimeArmed(*settings)) << "its own switch, off";
    page->setOn(VirarePage::followsSoundKey, true);
    EXPECT_TRUE(SoundManager::virareAskChimeArmed(*settings)) << "the approval sound decides again";

    page->setOn(VirarePage::followsAppearanceKey, false);
    page->setOn(VirarePage::showModelTagKey, false);
    CardSettings card = CardSettings::read(*settings);
    EXPECT_FALSE(card.virareCardFollowsAppearance);
    EXPECT_FALSE(card.virareShowModelTag);
    EXPECT_TRUE(card.virareShowTimeTag);
    page->setOn(VirarePage::followsAppearanceKey, true);
    EXPECT_TRUE(CardSettings::read(*settings).virareCardFollowsAppearance);
}

TEST_F(VirarePageTest, InstalledTheSwitchesStoreOnlyTheirKeysAndTheHintFollowsTrust) {
    installed = true;
    auto page = open();
    EXPECT_TRUE(page->virareExists());
    EXPECT_TRUE(page->virareEnabled()) << "on while the key is absent";
    EXPECT_TRUE(page->chat().exists());
    EXPECT_TRUE(page->chat().enabled());
    EXPECT_TRUE(page->chat().showsHint());

    settings->setValue("soundEnabled", JSONValue(true));
    const std::optional<JSONValue> before = FileSettingsBackend::readDomain("vidav-virare-page");
    ASSERT_TRUE(before);
    page->setVirareEnabled(false);
    std::optional<JSONValue> after = FileSettingsBackend::readDomain("vidav-virare-page");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->value("cli_enabled_virare", true), false);
    after->erase("cli_enabled_virare");
    EXPECT_EQ(after, before) << "the Virare switch writes its key and nothing else";
    EXPECT_FALSE(page->virareEnabled());

    page->chat().setEnabled(false);
    EXPECT_EQ(settings->boolean("cli_enabled_claudechat"), false);
    EXPECT_FALSE(page->chat().showsHint()) << "off hides the hint";
    page->chat().setEnabled(true);
    EXPECT_EQ(settings->boolean("cli_enabled_claudechat"), true);
    EXPECT_TRUE(page->chat().showsHint());

    // The first press only prompts; a later refused one opens the settings page; a granted one hides it.
    page->chat().requestAccess();
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(opened.empty());
    page->chat().requestAccess();
    EXPECT_EQ(opened.size(), 1u);
    trustAnswer = true;
    changes = 0;
    page->chat().windowBecameActive();
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(page->chat().showsHint()) << "coming back after granting it";
    trustAnswer = false;
    page->chat().windowBecameActive();
    EXPECT_TRUE(page->chat().showsHint()) << "withdrawn, it comes back";

    // A key changed elsewhere shows the next time the page comes on screen, not before.
    settings->setValue("cli_enabled_virare", JSONValue(true));
    EXPECT_FALSE(page->virareEnabled());
    page->shown();
    EXPECT_TRUE(page->virareEnabled());
}

} // namespace
} // namespace vidav
