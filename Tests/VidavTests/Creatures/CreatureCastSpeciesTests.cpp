// The cast over the built-in species: the registry, what a stored species id that names no species does to
// a card's casting, and the card menu offering the species.
#include "Vidav/CardControls/SessionCardMenu.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

struct CreatureCastSpeciesTest : ::testing::Test {
    InMemorySettingsBackend settings;
    CreatureCast cast{[this]() -> SettingsBackend& { return settings; }};

    void fixed(CreatureRuleScope scope, const std::string& target, const std::string& species) {
        cast.setRuleClearingOutranked(
            {scope, target, CreatureRuleAssignment::fixed, species, std::nullopt, {}}, "s1", std::nullopt,
            "/work/app");
    }
};

TEST_F(CreatureCastSpeciesTest, TheRegistryKnowsEveryBuiltInSpeciesAndNothingElse) {
    for (const CreatureCollection& collection : CreatureCast::builtInCollections())
        for (const SpeciesRecord& species : collection.species) {
            const SpeciesRecord* found = CreatureCast::registrySpecies(species.id);
            ASSERT_NE(found, nullptr) << species.id;
            EXPECT_EQ(*found, species);
        }
    for (const char* id : {"comet", "", "rodar-classic", "rodar-starlight", "Pindle", "desk"})
        EXPECT_EQ(CreatureCast::registrySpecies(id), nullptr) << '"' << id << '"';
    EXPECT_TRUE(cast.poolSpecies("rodar-classic").empty());
    EXPECT_EQ(cast.poolSpecies("desk").size(), 5u);
    EXPECT_TRUE(cast.poolSpecies("meadow").empty());
}

TEST_F(CreatureCastSpeciesTest, AStoredSpeciesThatNamesNoSpeciesFallsBackToTheCollection) {
    const CreatureCasting unruled = cast.casting("s1", "/work/app", std::nullopt, "codex");
    ASSERT_NE(unruled.species(), nullptr);
    EXPECT_EQ(unruled.species()->collectionID, "celestial");

    // A fixed rule may name a species of any collection.
    fixed(CreatureRuleScope::project, "/work/app", "pindle");
    EXPECT_EQ(cast.casting("s1", "/work/app", std::nullopt, "codex").species()->id, "pindle");
    // A session rule left from an older version names no species: it decides nothing, the project rule
    // behind it is not asked, and the card shows what it shows without rules.
    fixed(CreatureRuleScope::session, "s1", "comet");
    EXPECT_EQ(cast.casting("s1", "/work/app", std::nullopt, "codex"), unruled);
    EXPECT_FALSE(cast.resolvedRule("s1", std::nullopt, "/work/app", "codex"));

    // The Vodav character's pools answer the character itself.
    cast.setRuleClearingOutranked({CreatureRuleScope::session,
                                   "s1",
                                   CreatureRuleAssignment::rotate,
                                   std::nullopt,
                                   std::string(CreatureCast::rodarStarlightPool),
                                   {}},
                                  "s1", std::nullopt, std::nullopt);
    EXPECT_EQ(cast.casting("s1", std::nullopt, std::nullopt, "codex"),
              CreatureCasting{RodarVariant::starlight});
}

TEST_F(CreatureCastSpeciesTest, TheCardMenuOffersTheActiveCollectionsSpecies) {
    const L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    SessionCardMenuModel model;
    model.sessionId = "s1";
    model.source = "codex";
    model.sourceLabel = "Codex";
    const MenuEntries menu = SessionCardMenuBuilder::build(model, {}, cast, l10n, {});
    ASSERT_FALSE(menu.empty());
    ASSERT_EQ(menu.back().kind, MenuEntry::Kind::submenu);
    const MenuEntry& pin = menu.back().children.front();
    std::vector<std::string> titles;
    int checked = 0;
    for (const MenuEntry& item : pin.children) {
        titles.push_back(item.title);
        checked += item.checked ? 1 : 0;
    }
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Helion", "Ansa", "Accretia", "Halleywisp", "Lunula", "Vodav"}));
    EXPECT_EQ(checked, 1) << "the species the card shows is marked";
}

} // namespace
} // namespace vidav
