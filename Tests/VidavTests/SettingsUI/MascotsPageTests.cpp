// The Mascots page's state over the real cast and a store that counts its writes, with the start-up defaults
// registered: what a fresh page shows and that it writes nothing until a pick, the speed's steps and text,
// the collection, rotation, mode and zidize pickers with what each hands to the cast, values stored by hand
// that no row holds, the gallery in each of its forms with its selection and hints, and the gallery ink.
#include "Vidav/SettingsUI/MascotsPage.h"

#include "../Creatures/CountedSettings.h"
#include "TestSupport.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/SettingsUI/GalleryInk.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

struct MascotsPageTest : ::testing::Test {
    MascotsPageTest() {
        settings.registerDefaults(SettingsManager::registeredDefaults());
        // A language chosen here is stored in the process's store: a store of the test's own.
        SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
    }
    ~MascotsPageTest() override { SettingsStore::setDefaultsOverride(nullptr); }

    /// The page as the window builds it when the Mascots page is shown; the store's writes start from zero.
    MascotsPage& open() {
        if (!cast)
            cast = std::make_unique<CreatureCast>([this]() -> SettingsBackend& { return settings; });
        page.reset();
        page = std::make_unique<MascotsPage>(MascotsPage::Services{l10n, settings, *cast},
                                             [this] { ++changes; });
        settings.writes.clear();
        return *page;
    }
    /// The title of the row a picker shows as chosen, "" for none.
    static std::string shown(const std::vector<MascotsPage::Option>& options, int index) {
        return index < 0 ? "" : options[static_cast<std::size_t>(index)].title;
    }
    static std::vector<std::string> titles(const std::vector<MascotsPage::Option>& options) {
        std::vector<std::string> found;
        for (const auto& option : options)
            found.push_back(option.title);
        return found;
    }
    void addRules(int count) {
        for (int i = 0; i < count; ++i)
            cast->setRule({CreatureRuleScope::project,
                           "/work/p" + std::to_string(i),
                           CreatureRuleAssignment::fixed,
                           "celestial-owl",
                           std::nullopt,
                           {}});
    }

    testing::CountedSettings settings;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    std::unique_ptr<CreatureCast> cast;
    std::unique_ptr<MascotsPage> page;
    int changes = 0;
};

TEST_F(MascotsPageTest, AFreshPageShowsTheDefaultsAndWritesNothingUntilAPick) {
    MascotsPage& fresh = open();
    EXPECT_EQ(fresh.previewStatus(), MascotAgentStatus::working);
    EXPECT_EQ(fresh.previewTitles(), (std::vector<std::string>{"Working", "Backlog", "Needs you"}));
    EXPECT_EQ(fresh.speedText(), "1.0\u00D7");
    EXPECT_EQ(shown(fresh.collectionOptions(), fresh.collectionIndex()), "Celestial");
    EXPECT_FALSE(fresh.showsMenagerieCaption());
    EXPECT_EQ(shown(fresh.rotationOptions(), fresh.rotationIndex()), "Off");
    EXPECT_EQ(shown(fresh.modeOptions(), fresh.modeIndex()), "Per project");
    EXPECT_EQ(shown(fresh.idleOptions(), fresh.idleIndex()), "Automatic");
    EXPECT_EQ(shown(fresh.zidizeMascotModeOptions(), fresh.zidizeMascotModeIndex()),
              "When nothing is running");
    EXPECT_FALSE(fresh.rotationSeatRowIsInert());
    EXPECT_FALSE(fresh.choosingSingleSpecies());
    EXPECT_FALSE(fresh.advancedOpen());
    EXPECT_EQ(fresh.singleSpeciesHint(), std::nullopt);
    EXPECT_EQ(fresh.rulesHint(), std::nullopt);
    EXPECT_EQ(settings.total(), 0);
    EXPECT_EQ(settings.storedValue(CreatureCast::assignmentModeKey), std::nullopt);

    fresh.chooseMode("perSession");
    EXPECT_EQ(settings.string(CreatureCast::assignmentModeKey), "perSession");
    EXPECT_EQ(cast->assignmentMode(), CreatureAssignmentMode::perSession);
    // The view state is the page's own: a new page starts over.
    fresh.choosePreview(2);
    fresh.setAdvancedOpen(true);
    EXPECT_EQ(fresh.previewStatus(), MascotAgentStatus::waiting);
    MascotsPage& again = open();
    EXPECT_EQ(again.previewStatus(), MascotAgentStatus::working);
    EXPECT_FALSE(again.advancedOpen());
    EXPECT_EQ(shown(again.modeOptions(), again.modeIndex()), "Per session");
}

TEST_F(MascotsPageTest, TheSpeedStoresStepsOfTwentyFiveAndReadsAsAFactor) {
    MascotsPage& shownPage = open();
    struct Move {
        double to;
        long long stored;
        const char* text;
    };
    for (const Move& move :
         {Move{37, 25, "0.2\u00D7"}, Move{38, 50, "0.5\u00D7"}, Move{37.5, 50, "0.5\u00D7"},
          Move{0, 0, "Off"}, Move{12.4, 0, "Off"}, Move{250, 250, "2.5\u00D7"}, Move{300, 300, "3.0\u00D7"},
          Move{512, 300, "3.0\u00D7"}, Move{-40, 0, "Off"}}) {
        shownPage.moveSpeed(move.to);
        EXPECT_EQ(settings.integer(MascotsPage::speedKey), move.stored) << move.to;
        EXPECT_EQ(shownPage.speedText(), move.text) << move.to;
    }
    const int writes = settings.writes[MascotsPage::speedKey];
    shownPage.moveSpeed(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(settings.writes[MascotsPage::speedKey], writes) << "no number stores nothing";
    // 25 % reads with its one decimal as the factor rounds it.
    settings.setValue(MascotsPage::speedKey, JSONValue(125));
    EXPECT_EQ(shownPage.speedText(), "1.2\u00D7");
}

TEST_F(MascotsPageTest, ACollectionIsStoredAndHandedToTheCastOnlyWhenItChanges) {
    MascotsPage& shownPage = open();
    EXPECT_EQ(titles(shownPage.collectionOptions()),
              (std::vector<std::string>{"Celestial", "Laboratory", "Office", "Aviary", "Abyss", "Menagerie",
                                        "Vodav (Classic)", "Vodav (Starlight)"}));
    cast->setAssignmentMode(CreatureAssignmentMode::perSession);
    (void)cast->casting("s1", "/work/app", std::nullopt, "claude");
    ASSERT_FALSE(settings.json(CreatureCast::assignmentsKey).empty());
    settings.writes.clear();

    shownPage.chooseCollection("menagerie");
    EXPECT_TRUE(shownPage.showsMenagerieCaption());
    EXPECT_EQ(cast->activeCollectionID(), "menagerie");
    // The page's write and the cast's own; the cast cleared the seats of the old collection.
    EXPECT_EQ(settings.writes[CreatureCast::collectionKey], 2);
    EXPECT_EQ(settings.writes[CreatureCast::assignmentsKey], 1);
    shownPage.chooseCollection("menagerie");
    EXPECT_EQ(settings.writes[CreatureCast::collectionKey], 2) << "choosing it again does nothing";

    // An id no table titles shows as it is, hyphens and all.
    EXPECT_EQ(shownPage.collectionOption("deep-sea-vents").title, "deep-sea-vents");
    EXPECT_EQ(shownPage.collectionOption("rodar-starlight").title, "Vodav (Starlight)");
    // A stored id no row holds selects nothing, and the page leaves it.
    settings.setValue(CreatureCast::collectionKey, JSONValue("gone"));
    EXPECT_EQ(shownPage.collectionIndex(), -1);
    EXPECT_EQ(settings.string(CreatureCast::collectionKey), "gone");
}

TEST_F(MascotsPageTest, RotationIsInertForVodavOrSingleAndSnapsBackToWhatTheCastAccepts) {
    MascotsPage& shownPage = open();
    shownPage.chooseRotationRodar("rodar-starlight");
    EXPECT_EQ(cast->rotationRodarID(), "rodar-starlight");
    EXPECT_EQ(settings.string(CreatureCast::rotationRodarKey), "rodar-starlight");
    // A value the cast refuses: the page stores what the cast still holds.
    shownPage.chooseRotationRodar("rodar-neon");
    EXPECT_EQ(settings.string(CreatureCast::rotationRodarKey), "rodar-starlight");
    EXPECT_EQ(shown(shownPage.rotationOptions(), shownPage.rotationIndex()), "Vodav (Starlight)");

    struct Case {
        const char* collection;
        const char* mode;
        bool inert;
        bool choosing;
    };
    for (const Case& each :
         {Case{"celestial", "perProject", false, false}, Case{"rodar-classic", "perProject", true, false},
          Case{"rodar-starlight", "perSession", true, false}, Case{"abyss", "single", true, true},
          Case{"rodar-classic", "single", true, false}, Case{"menagerie", "single", true, true},
          // A stored id that names no collection counts as the one the cast falls back to.
          Case{"gone", "perSession", false, false}}) {
        shownPage.chooseCollection(each.collection);
        shownPage.chooseMode(each.mode);
        EXPECT_EQ(shownPage.rotationSeatRowIsInert(), each.inert) << each.collection << " " << each.mode;
        EXPECT_EQ(shownPage.choosingSingleSpecies(), each.choosing) << each.collection << " " << each.mode;
        EXPECT_EQ(settings.string(CreatureCast::rotationRodarKey), "rodar-starlight") << "keeps its value";
    }
}

TEST_F(MascotsPageTest, AModeNoRowNamesSelectsNothingAndIsNeverWritten) {
    settings.setValue(CreatureCast::assignmentModeKey, JSONValue("everywhere"));
    MascotsPage& shownPage = open();
    EXPECT_EQ(shownPage.modeIndex(), -1);
    EXPECT_EQ(cast->assignmentMode(), CreatureAssignmentMode::perProject);
    shownPage.chooseMode("Single");
    EXPECT_EQ(settings.total(), 0);
    EXPECT_EQ(settings.string(CreatureCast::assignmentModeKey), "everywhere");
    shownPage.chooseMode("single");
    EXPECT_EQ(shown(shownPage.modeOptions(), shownPage.modeIndex()), "One mascot");
    EXPECT_EQ(cast->assignmentMode(), CreatureAssignmentMode::single);
}

TEST_F(MascotsPageTest, TheZidizeMascotIsHandedToTheCastOnlyWhenItChanges) {
    settings.setValue(CreatureCast::idleSpeciesKey, JSONValue("abyss-squid"));
    cast = std::make_unique<CreatureCast>([this]() -> SettingsBackend& { return settings; });
    MascotsPage& shownPage = open();
    const auto options = shownPage.idleOptions();
    ASSERT_GE(options.size(), 4U);
    EXPECT_EQ(titles({options.begin(), options.begin() + 4}),
              (std::vector<std::string>{"Automatic", "Vodav (Classic)", "Starlight Vodav", "Celestial"}));
    EXPECT_TRUE(options[3].header);
    EXPECT_EQ(settings.total(), 0) << "opening the page calls nothing";

    shownPage.chooseIdleSpecies("abyss-squid");
    EXPECT_EQ(settings.total(), 0) << "the choice already made calls nothing";
    shownPage.chooseIdleSpecies("");
    EXPECT_EQ(settings.string(CreatureCast::idleSpeciesKey), "");
    EXPECT_EQ(cast->idleSpeciesID(), "");
    EXPECT_EQ(settings.writes[CreatureCast::idleSpeciesKey], 2) << "the page's write, then the cast's";
    EXPECT_EQ(shown(shownPage.idleOptions(), shownPage.idleIndex()), "Automatic");
    shownPage.chooseIdleSpecies("");
    EXPECT_EQ(settings.writes[CreatureCast::idleSpeciesKey], 2);
}

TEST_F(MascotsPageTest, AnyStoredDisplayButAlwaysReadsAtRest) {
    MascotsPage& shownPage = open();
    for (const char* stored : {"", "sometimes", "Always"}) {
        settings.setValue(MascotsPage::zidizeMascotModeKey, JSONValue(stored));
        EXPECT_EQ(shownPage.zidizeMascotModeSelection(), "atRest") << stored;
        EXPECT_EQ(shown(shownPage.zidizeMascotModeOptions(), shownPage.zidizeMascotModeIndex()),
                  "When nothing is running");
    }
    shownPage.chooseZidizeMascotMode("always");
    EXPECT_EQ(settings.string(MascotsPage::zidizeMascotModeKey), "always");
    EXPECT_EQ(shown(shownPage.zidizeMascotModeOptions(), shownPage.zidizeMascotModeIndex()), "Always");
}

TEST_F(MascotsPageTest, TheGalleryTakesTheFormOfTheActiveCollection) {
    MascotsPage& shownPage = open();
    shownPage.chooseCollection("rodar-starlight");
    MascotsPage::Gallery gallery = shownPage.gallery();
    ASSERT_TRUE(gallery.vodav.has_value());
    EXPECT_EQ(*gallery.vodav, (MascotsPage::VodavRow{"rodar-starlight", "starlight", "Starlight Vodav",
                                                     "Vodav (Starlight)"}));
    EXPECT_TRUE(gallery.groups.empty());

    // The classic one in single mode: only its row, nothing to choose, no hint.
    shownPage.chooseCollection("rodar-classic");
    shownPage.chooseMode("single");
    gallery = shownPage.gallery();
    ASSERT_TRUE(gallery.vodav.has_value());
    EXPECT_EQ(*gallery.vodav, (MascotsPage::VodavRow{"rodar-classic", "", "Vodav", "Vodav (Classic)"}));
    EXPECT_TRUE(gallery.groups.empty());
    EXPECT_EQ(shownPage.singleSpeciesHint(), std::nullopt);

    shownPage.chooseCollection("menagerie");
    gallery = shownPage.gallery();
    EXPECT_FALSE(gallery.vodav.has_value());
    std::vector<std::string> ids;
    std::size_t species = 0;
    for (const auto& group : gallery.groups) {
        ids.push_back(group.collectionID);
        species += group.rows.size();
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"celestial", "apparatus", "desk", "aviary", "abyss"}));
    EXPECT_EQ(species, CreatureCast::menagerie().species.size());
    EXPECT_EQ(gallery.groups[1].title, "Laboratory");

    shownPage.chooseCollection("desk");
    gallery = shownPage.gallery();
    ASSERT_EQ(gallery.groups.size(), 1U);
    EXPECT_EQ(gallery.groups[0].title, "Office");
    ASSERT_FALSE(gallery.groups[0].rows.empty());
    EXPECT_EQ(gallery.groups[0].rows[0].name, cast->activeCollection().species[0].name);
}

TEST_F(MascotsPageTest, InSingleModeRowsSelectAndTheCheckmarkFollowsTheCast) {
    MascotsPage& shownPage = open();
    const auto marked = [&] {
        std::vector<std::string> found;
        for (const auto& group : shownPage.gallery().groups)
            for (const auto& row : group.rows) {
                if (row.isSelected)
                    found.push_back(row.speciesID);
                EXPECT_EQ(row.selectable, shownPage.choosingSingleSpecies()) << row.speciesID;
            }
        return found;
    };
    // Per project and per session: nothing is marked, nothing selects.
    EXPECT_TRUE(marked().empty());
    const std::string second = cast->activeCollection().species[1].id;
    shownPage.selectSpecies(second);
    EXPECT_EQ(settings.storedValue(CreatureCast::singleSpeciesKey), std::nullopt);

    shownPage.chooseMode("single");
    EXPECT_EQ(shownPage.singleSpeciesHint(), "Click a mascot to use it everywhere.");
    EXPECT_EQ(marked(), (std::vector<std::string>{cast->activeCollection().species[0].id}))
        << "the collection's first until one is chosen";
    const int before = changes;
    shownPage.selectSpecies(second);
    EXPECT_GT(changes, before);
    EXPECT_EQ(cast->singleSpeciesID(), second);
    EXPECT_EQ(marked(), (std::vector<std::string>{second}));

    // The menagerie shares one selection over all its groups.
    shownPage.chooseCollection("menagerie");
    const std::string abyssal = CreatureCast::menagerie().species.back().id;
    shownPage.selectSpecies(abyssal);
    EXPECT_EQ(marked(), (std::vector<std::string>{abyssal}));
    shownPage.chooseMode("perSession");
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(shownPage.singleSpeciesHint(), std::nullopt);
}

TEST_F(MascotsPageTest, TheFooterCountsEveryRule) {
    MascotsPage& shownPage = open();
    addRules(1);
    EXPECT_EQ(shownPage.rulesHint(), "1 mascot rule overrides this for its sessions — see Advanced below.");
    addRules(3);
    EXPECT_EQ(shownPage.rulesHint(), "3 mascot rules override this for their sessions — see Advanced below.");
    cast->setRule(
        {CreatureRuleScope::cli, "codex", CreatureRuleAssignment::rotate, std::nullopt, "abyss", {}});
    EXPECT_EQ(shownPage.rulesHint(), "4 mascot rules override this for their sessions — see Advanced below.");
}

TEST_F(MascotsPageTest, APickMadeElsewhereOrAnotherLanguageRedrawsThePage) {
    MascotsPage& shownPage = open();
    int before = changes;
    cast->setAssignmentMode(CreatureAssignmentMode::single);
    EXPECT_GT(changes, before);
    EXPECT_TRUE(shownPage.choosingSingleSpecies());
    before = changes;
    settings.setValue(MascotsPage::speedKey, JSONValue(200));
    EXPECT_GT(changes, before);
    before = changes;
    l10n.setLanguage("de");
    EXPECT_GT(changes, before);
    EXPECT_EQ(shownPage.speedText(), "2.0\u00D7") << "the point stays a point in every language";
    EXPECT_EQ(shown(shownPage.modeOptions(), shownPage.modeIndex()), "Ein Maskottchen");
}

TEST(GalleryInk, LightNamesAreAFixedGreyAndDarkOnesThePrimaryText) {
    const ThemeColor light = GalleryInk{GalleryInk::Scheme::light}.name();
    for (const double channel : {light.red, light.green, light.blue})
        EXPECT_NEAR(channel, 0.1455, 1e-9);
    EXPECT_EQ(light.alpha, 1);
    EXPECT_NEAR(GalleryInk::lightSheet().red, 0.97, 1e-9);
    EXPECT_EQ(GalleryInk::lightSheet().alpha, 1) << "the surface's own alpha is not mixed in";
    EXPECT_EQ(GalleryInk{GalleryInk::Scheme::dark}.name(), VidavTheme::textPrimary);
}

} // namespace
} // namespace vidav
