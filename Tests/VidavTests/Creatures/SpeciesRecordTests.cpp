// The species record's equality, the Vodav variant's stored names and the casting value.
#include "Vidav/Creatures/AbyssSpecies.h"
#include "Vidav/Creatures/SpeciesRecord.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vidav {
namespace {

TEST(SpeciesRecordTests, RecordsDifferingInAnyOneFieldAreUnequal) {
    const SpeciesRecord& lure = AbyssSpecies::lure();
    ASSERT_GE(lure.idleArt.size(), 2u);
    ASSERT_FALSE(lure.alertHueExemption);
    EXPECT_EQ(SpeciesRecord(lure), lure);

    struct Case {
        const char* what;
        std::function<void(SpeciesRecord&)> change;
    };
    const std::vector<Case> cases{
        {"a design note added", [](SpeciesRecord& s) { s.deviations.push_back("tag: a note."); }},
        {"an empty exemption note", [](SpeciesRecord& s) { s.alertHueExemption = ""; }},
        {"one run's tone", [](SpeciesRecord& s) { s.idleArt[0].tone = CreatureTone::accent; }},
        {"two runs in another order", [](SpeciesRecord& s) { std::swap(s.idleArt[0], s.idleArt[1]); }},
        {"one eye", [](SpeciesRecord& s) { s.waitingFace.rightEye.height += 1; }},
        {"one palette component", [](SpeciesRecord& s) { s.palette.kbKey.b += 1e-9; }},
        {"the blink seed", [](SpeciesRecord& s) { s.rhythm.blinkSeed += 1; }},
        {"the mark's anchor", [](SpeciesRecord& s) { s.bangAnchor.y = 3.5; }},
        {"the foot row", [](SpeciesRecord& s) { s.footWorldY = 17; }},
        {"the name", [](SpeciesRecord& s) { s.name = "lure"; }},
    };
    for (const Case& c : cases) {
        SpeciesRecord changed = lure;
        c.change(changed);
        EXPECT_NE(changed, lure) << c.what;
    }

    SpeciesRecord empty = lure;
    empty.alertHueExemption = "";
    SpeciesRecord noted = lure;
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
    for (const SpeciesRecord& species : AbyssSpecies::all()) {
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
