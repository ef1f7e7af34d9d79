// The species record's equality, the Vodav variant's stored names and the casting value.
#include "Vidav/Creatures/AbyssSpecies.h"
#include "Vidav/Creatures/SpeciesSpec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {
namespace {

TEST(SpeciesRecordTests, RecordsDifferingInAnyOneFieldAreUnequal) {
    const SpeciesSpec& lure = AbyssSpecies::lure();
    ASSERT_GE(lure.idleArt.size(), 2u);
    ASSERT_FALSE(lure.alertHueExemption);
    EXPECT_EQ(SpeciesSpec(lure), lure);

    struct Case {
        const char* what;
        std::function<void(SpeciesSpec&)> change;
    };
    const std::vector<Case> cases{
        {"a design note added", [](SpeciesSpec& s) { s.deviations.push_back("tag: a note."); }},
        {"an empty exemption note", [](SpeciesSpec& s) { s.alertHueExemption = ""; }},
        {"one run's tone", [](SpeciesSpec& s) { s.idleArt[0].tone = CreatureTone::accent; }},
        {"two runs in another order", [](SpeciesSpec& s) { std::swap(s.idleArt[0], s.idleArt[1]); }},
        {"one eye", [](SpeciesSpec& s) { s.waitingFace.rightEye.height += 1; }},
        {"one palette component", [](SpeciesSpec& s) { s.palette.kbKey.b += 1e-9; }},
        {"the blink seed", [](SpeciesSpec& s) { s.rhythm.blinkSeed += 1; }},
        {"the mark's anchor", [](SpeciesSpec& s) { s.bangAnchor.y = 3.5; }},
        {"the foot row", [](SpeciesSpec& s) { s.footWorldY = 17; }},
        {"the name", [](SpeciesSpec& s) { s.name = "lure"; }},
    };
    for (const Case& c : cases) {
        SpeciesSpec changed = lure;
        c.change(changed);
        EXPECT_NE(changed, lure) << c.what;
    }

    SpeciesSpec empty = lure;
    empty.alertHueExemption = "";
    SpeciesSpec noted = lure;
    noted.alertHueExemption = "a reason";
    EXPECT_NE(empty, noted);
    noted.alertHueExemption = "";
    EXPECT_EQ(empty, noted);
}

TEST(SpeciesRecordTests, RodarVariantsAreReadFromTheirExactNamesOnly) {
    EXPECT_EQ(enumFromRaw<RodarVariant>("starlight"), RodarVariant::starlight);
    EXPECT_EQ(enumFromRaw<RodarVariant>("classic"), RodarVariant::classic);
    for (const char* raw : {"Classic", "", "STARLIGHT", "classic "})
        EXPECT_FALSE(enumFromRaw<RodarVariant>(raw)) << '"' << raw << '"';
    EXPECT_EQ(rawValue(RodarVariant::starlight), "starlight");
}

TEST(SpeciesRecordTests, ACastingEqualsOnlyTheSameCreature) {
    const CreatureCasting classic{RodarVariant::classic};
    EXPECT_EQ(classic, CreatureCasting{RodarVariant::classic});
    EXPECT_EQ(CreatureCasting{}, classic) << "nothing said shows the classic Vodav character";
    EXPECT_NE(classic, CreatureCasting{RodarVariant::starlight});
    EXPECT_EQ(classic.rodar(), RodarVariant::classic);
    EXPECT_EQ(classic.species(), nullptr);
    for (const SpeciesSpec& species : AbyssSpecies::all()) {
        const CreatureCasting cast{species};
        EXPECT_NE(cast, classic);
        EXPECT_NE(cast, CreatureCasting{RodarVariant::starlight});
        EXPECT_EQ(cast, CreatureCasting{species});
        ASSERT_NE(cast.species(), nullptr);
        EXPECT_EQ(cast.species()->id, species.id);
        EXPECT_FALSE(cast.rodar());
    }
    EXPECT_NE(CreatureCasting{AbyssSpecies::lure()}, CreatureCasting{AbyssSpecies::bell()});
}

} // namespace
} // namespace vidav
