// The 25 built-in species: each collection's list, the pictures their runs come from, and the rules of
// grid, eyes, feet, palette, rhythm and anchors every species keeps.
#include "Vidav/Creatures/AbyssSpecies.h"
#include "Vidav/Creatures/ApparatusSpecies.h"
#include "Vidav/Creatures/AviarySpecies.h"
#include "Vidav/Creatures/CelestialSpecies.h"
#include "Vidav/Creatures/CreatureArt.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/DeskSpecies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vidav {
namespace {

/// One species as the built-in collections hold it, with its place and its picture.
struct Entry {
    const SpeciesRecord* record;
    int position;
    const CreatureArt::Picture* picture;
};

const CreatureArt::Picture* pictureOf(const SpeciesRecord& record) {
    if (record.collectionID == "celestial")
        return CelestialSpecies::picture(record.id);
    if (record.collectionID == "apparatus")
        return ApparatusSpecies::picture(record.id);
    if (record.collectionID == "desk")
        return DeskSpecies::picture(record.id);
    if (record.collectionID == "aviary")
        return AviarySpecies::picture(record.id);
    if (record.collectionID == "abyss")
        return AbyssSpecies::picture(record.id);
    return nullptr;
}

std::vector<Entry> allSpecies() {
    std::vector<Entry> entries;
    for (const CreatureCollection& collection : CreatureCast::builtInCollections())
        for (std::size_t k = 0; k < collection.species.size(); ++k)
            entries.push_back(
                {&collection.species[k], static_cast<int>(k) + 1, pictureOf(collection.species[k])});
    return entries;
}

using Cell = std::pair<std::int64_t, std::int64_t>; // (column, art row)

std::set<Cell> eyeCells(const CreatureFace& face) {
    std::set<Cell> cells;
    for (const CreatureRect& eye : {face.leftEye, face.rightEye})
        for (auto x = static_cast<std::int64_t>(eye.x); x < static_cast<std::int64_t>(eye.x + eye.width); ++x)
            for (auto y = static_cast<std::int64_t>(eye.y); y < static_cast<std::int64_t>(eye.y + eye.height);
                 ++y)
                cells.insert({x, y});
    return cells;
}

struct Pose {
    const char* name;
    CreatureArt::Pose pose;
    const std::vector<CreatureRun>& runs;
    const CreatureFace& face;
};

std::vector<Pose> posesOf(const SpeciesRecord& record) {
    return {{"idle", CreatureArt::Pose::idle, record.idleArt, record.idleFace},
            {"working", CreatureArt::Pose::working, record.workingArt, record.workingFace},
            {"waiting", CreatureArt::Pose::waiting, record.waitingArt, record.waitingFace}};
}

struct Extent {
    std::int64_t minCol = 99, maxCol = -1, minRow = 99, maxRow = -1;
};
Extent extentOf(const std::vector<CreatureRun>& runs) {
    Extent e;
    for (const CreatureRun& run : runs) {
        e.minCol = std::min(e.minCol, run.col);
        e.maxCol = std::max(e.maxCol, run.col + run.width - 1);
        e.minRow = std::min(e.minRow, run.row);
        e.maxRow = std::max(e.maxRow, run.row);
    }
    return e;
}

void expectNear(const CreatureRGB& actual, const CreatureRGB& expected, double tolerance,
                const std::string& what) {
    EXPECT_NEAR(actual.r, expected.r, tolerance) << what;
    EXPECT_NEAR(actual.g, expected.g, tolerance) << what;
    EXPECT_NEAR(actual.b, expected.b, tolerance) << what;
}

TEST(BuiltInSpeciesTests, CollectionsListTheirSpeciesInOrderUnderDistinctIdsAndNames) {
    const std::map<std::string, std::vector<std::string>> expected{
        {"celestial", {"helion-coronatus", "ansa", "accretia-dopplerii", "halleywisp", "lunula-pallida"}},
        {"apparatus", {"frothneck", "brass-craneback", "petrella-agaris", "trutina-libralis", "gyrodon"}},
        {"desk", {"steamcap-brewling", "sandwaist", "magnetophora-bispira", "pindle", "blotkin"}},
        {"aviary", {"tuftmoon", "crookneck", "halcyon", "scoopbill", "tuxling"}},
        {"abyss", {"lure", "bell", "coil", "whorl", "pinch"}},
        {"rodar-classic", {}},
        {"rodar-starlight", {}},
    };
    std::vector<std::string> order;
    for (const CreatureCollection& collection : CreatureCast::builtInCollections()) {
        order.push_back(collection.id + ":" + collection.name);
        std::vector<std::string> ids;
        for (const SpeciesRecord& species : collection.species) {
            ids.push_back(species.id);
            EXPECT_EQ(species.collectionID, collection.id) << species.id;
        }
        EXPECT_EQ(ids, expected.at(collection.id)) << collection.id;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"celestial:Celestial", "apparatus:Laboratory", "desk:Office",
                                               "aviary:Aviary", "abyss:Abyss", "rodar-classic:Vodav Classic",
                                               "rodar-starlight:Vodav Starlight"}));

    std::set<std::string> ids;
    std::set<std::string> names;
    for (const Entry& entry : allSpecies()) {
        ids.insert(entry.record->id);
        names.insert(entry.record->name);
        EXPECT_EQ(entry.record->name.find_first_of(" -"), std::string::npos)
            << "one word: " << entry.record->name;
    }
    EXPECT_EQ(ids.size(), 25u);
    EXPECT_EQ(names.size(), 25u);
    for (const auto& [id, name] : std::map<std::string, std::string>{
             {"brass-craneback", "Craneback"}, {"petrella-agaris", "Petrella"}, {"lunula-pallida", "Lunula"}})
        EXPECT_EQ(CreatureCast::registrySpecies(id)->name, name);

    // The constants are the species their lists hold, and each is built once.
    EXPECT_EQ(CelestialSpecies::all()[0], CelestialSpecies::helionCoronatus());
    EXPECT_EQ(CelestialSpecies::all()[2], CelestialSpecies::accretiaDopplerii());
    EXPECT_EQ(ApparatusSpecies::all()[3], ApparatusSpecies::trutinaLibralis());
    EXPECT_EQ(AviarySpecies::all()[4], AviarySpecies::tuxling());
    EXPECT_EQ(AbyssSpecies::all()[0], AbyssSpecies::lure());
    EXPECT_EQ(&AbyssSpecies::lure(), &AbyssSpecies::lure());
    EXPECT_EQ(&DeskSpecies::all(), &DeskSpecies::all());
}

TEST(BuiltInSpeciesTests, EveryPoseHasItsRunCount) {
    const std::map<std::string, std::array<std::size_t, 3>> counts{
        {"steamcap-brewling", {24, 32, 32}},
        {"sandwaist", {25, 29, 25}},
        {"magnetophora-bispira", {24, 26, 25}},
        {"pindle", {24, 28, 18}},
        {"blotkin", {27, 27, 25}},
        {"helion-coronatus", {19, 27, 24}},
        {"ansa", {22, 23, 25}},
        {"accretia-dopplerii", {20, 27, 25}},
        {"halleywisp", {20, 24, 23}},
        {"lunula-pallida", {23, 28, 20}},
        {"frothneck", {26, 29, 23}},
        {"brass-craneback", {31, 38, 36}},
        {"petrella-agaris", {29, 35, 27}},
        {"trutina-libralis", {26, 29, 29}},
        {"gyrodon", {24, 28, 27}},
        {"tuftmoon", {27, 33, 23}},
        {"crookneck", {27, 28, 24}},
        {"halcyon", {23, 24, 23}},
        {"scoopbill", {24, 30, 29}},
        {"tuxling", {39, 39, 35}},
        {"lure", {20, 26, 21}},
        {"bell", {36, 50, 25}},
        {"coil", {35, 40, 21}},
        {"whorl", {29, 40, 21}},
        {"pinch", {25, 26, 18}},
    };
    const auto entries = allSpecies();
    ASSERT_EQ(entries.size(), counts.size());
    for (const Entry& entry : entries) {
        const auto& want = counts.at(entry.record->id);
        EXPECT_EQ(entry.record->idleArt.size(), want[0]) << entry.record->id << " idle";
        EXPECT_EQ(entry.record->workingArt.size(), want[1]) << entry.record->id << " working";
        EXPECT_EQ(entry.record->waitingArt.size(), want[2]) << entry.record->id << " waiting";
    }
}

TEST(BuiltInSpeciesTests, PicturesKeepTheGridTheEyeHolesAndTheFootRow) {
    for (const Entry& entry : allSpecies()) {
        const SpeciesRecord& record = *entry.record;
        SCOPED_TRACE(record.id);
        ASSERT_NE(entry.picture, nullptr);
        for (const auto& row : entry.picture->rows)
            for (const std::string_view cells : row) {
                ASSERT_EQ(cells.size(), 16u) << cells;
                EXPECT_EQ(cells.find_first_not_of(".BsSaA!Xo"), std::string_view::npos) << cells;
            }
        for (const Pose& pose : posesOf(record)) {
            SCOPED_TRACE(pose.name);
            EXPECT_EQ(pose.runs, CreatureArt::runs(*entry.picture, pose.pose));
            // Inside the grid, sorted, never overlapping, maximal.
            std::set<Cell> covered;
            for (std::size_t i = 0; i < pose.runs.size(); ++i) {
                const CreatureRun& run = pose.runs[i];
                EXPECT_GE(run.width, 1);
                EXPECT_GE(run.col, 0);
                EXPECT_LE(run.col + run.width, 16);
                EXPECT_GE(run.row, 0);
                EXPECT_LE(run.row, 14);
                for (auto col = run.col; col < run.col + run.width; ++col)
                    EXPECT_TRUE(covered.insert({col, run.row}).second)
                        << "overlap at " << col << "," << run.row;
                if (i > 0) {
                    const CreatureRun& before = pose.runs[i - 1];
                    EXPECT_TRUE(before.row < run.row || (before.row == run.row && before.col < run.col));
                    EXPECT_FALSE(before.row == run.row && before.col + before.width == run.col &&
                                 before.tone == run.tone)
                        << "runs " << i - 1 << " and " << i << " should be one";
                }
            }
            // The eyes sit in holes of the art, inside the grid; where the picture marks eye cells, it marks
            // exactly the face's rectangles.
            const std::set<Cell> eyes = eyeCells(pose.face);
            EXPECT_FALSE(eyes.empty());
            std::set<Cell> marked;
            for (std::size_t r = 0; r < entry.picture->rows.size(); ++r) {
                const std::string_view cells = entry.picture->rows[r][static_cast<std::size_t>(pose.pose)];
                for (std::size_t c = 0; c < cells.size(); ++c)
                    if (cells[c] == 'o')
                        marked.insert({static_cast<std::int64_t>(c),
                                       entry.picture->firstRow + static_cast<std::int64_t>(r)});
            }
            for (const Cell& eye : eyes) {
                EXPECT_FALSE(covered.contains(eye))
                    << "a run covers the eye cell " << eye.first << "," << eye.second;
                EXPECT_TRUE(eye.first >= 0 && eye.first < 16 && eye.second >= 0 && eye.second <= 14);
            }
            if (record.id != "lure") { // the lure's picture leaves its eye cells plain
                EXPECT_EQ(marked, eyes);
            }
        }
        // Every creature stands on its foot row: the lowest idle row is drawn on world row + 2, its cells
        // end one below, and the foot row is that edge.
        EXPECT_EQ(static_cast<double>(extentOf(record.idleArt).maxRow + 3), record.footWorldY);
    }
}

TEST(BuiltInSpeciesTests, PalettesFollowTheBodyHue) {
    for (const Entry& entry : allSpecies()) {
        const SpeciesRecord& record = *entry.record;
        const CreaturePalette& p = record.palette;
        SCOPED_TRACE(record.id);
        const bool eightBitLift = record.id == "helion-coronatus" || record.id == "ansa";
        const double lift = eightBitLift ? 31.0 / 255.0 : 0.12;
        for (const auto& [accent, body] : {std::pair{p.accent.r, p.body.r}, std::pair{p.accent.g, p.body.g},
                                           std::pair{p.accent.b, p.body.b}})
            EXPECT_NEAR(accent, std::min(body + lift, 1.0), 1e-12);
        if (eightBitLift) {
            for (const double c : {p.accent.r, p.accent.g, p.accent.b})
                EXPECT_NEAR(c * 255, std::round(c * 255), 1e-9) << "an exact 8-bit accent";
        }
        // The keyboard keeps the body's hue: its smallest and largest components sit where the body's do.
        for (const auto& [colour, low, high] :
             {std::tuple{p.kbBase, 0.117, 0.18}, std::tuple{p.kbKey, 0.294, 0.42}}) {
            const std::array<double, 3> body{p.body.r, p.body.g, p.body.b};
            const std::array<double, 3> key{colour.r, colour.g, colour.b};
            const auto bodyMin = std::ranges::min_element(body) - body.begin();
            const auto bodyMax = std::ranges::max_element(body) - body.begin();
            EXPECT_NEAR(key[static_cast<std::size_t>(bodyMin)], low, 1e-12);
            EXPECT_NEAR(key[static_cast<std::size_t>(bodyMax)], high, 1e-12);
        }
        const bool ownAlert = record.id == "helion-coronatus" || record.id == "pindle";
        if (!ownAlert) {
            EXPECT_EQ(p.alert, CreatureArt::hex(0xFF3D00));
        }
        if (record.id != "accretia-dopplerii") {
            EXPECT_EQ(p.eye, (CreatureRGB{0, 0, 0}));
        }
    }
    const auto record = [](const char* id) { return *CreatureCast::registrySpecies(id); };
    EXPECT_EQ(record("helion-coronatus").palette.alert, CreatureArt::hex(0xFF5924));
    EXPECT_EQ(record("helion-coronatus").palette.accent, CreatureArt::hex(0xFFD652));
    EXPECT_EQ(record("ansa").palette.accent, CreatureArt::hex(0x5AAAFF));
    EXPECT_EQ(record("pindle").palette.alert, CreatureArt::hex(0xFF9E33));
    expectNear(record("accretia-dopplerii").palette.eye, {0.0948648648648649, 0, 0.15}, 1e-15,
               "accretia eye");
    const CreaturePalette& lure = record("lure").palette;
    expectNear(lure.accent, {0.304314, 0.806275, 0.829804}, 5e-7, "lure accent");
    expectNear(lure.kbBase, {0.117, 0.177179, 0.18}, 5e-7, "lure kbBase");
    expectNear(lure.kbKey, {0.294, 0.414358, 0.42}, 5e-7, "lure kbKey");
    // The Office table, to three places (printed rounded half up, so a half unit of the last place off).
    struct Office {
        const char* id;
        CreatureRGB accent, kbBase, kbKey;
    };
    for (const Office& o : std::vector<Office>{
             {"steamcap-brewling", {0.453, 0.802, 1.000}, {0.117, 0.154, 0.180}, {0.294, 0.368, 0.420}},
             {"sandwaist", {0.387, 0.845, 0.728}, {0.117, 0.180, 0.164}, {0.294, 0.420, 0.388}},
             {"magnetophora-bispira", {1.000, 0.626, 0.328}, {0.180, 0.142, 0.117}, {0.420, 0.345, 0.294}},
             {"pindle", {1.000, 0.328, 0.465}, {0.180, 0.117, 0.129}, {0.420, 0.294, 0.317}},
             {"blotkin", {0.759, 0.398, 1.000}, {0.149, 0.117, 0.180}, {0.357, 0.294, 0.420}},
         }) {
        const CreaturePalette& p = record(o.id).palette;
        expectNear(p.accent, o.accent, 6e-4, std::string(o.id) + " accent");
        expectNear(p.kbBase, o.kbBase, 6e-4, std::string(o.id) + " kbBase");
        expectNear(p.kbKey, o.kbKey, 6e-4, std::string(o.id) + " kbKey");
    }
}

TEST(BuiltInSpeciesTests, RhythmFollowsThePlaceAndAnchorsAndNotesSitWhereSaid) {
    const std::map<int, CreatureRhythm> presets{{1, {3.83, 6.11, 10.3, 0x101, 0x102}},
                                                {2, {4.07, 6.53, 11.2, 0x201, 0x202}},
                                                {3, {4.29, 6.97, 12.1, 0x301, 0x302}},
                                                {4, {4.51, 7.33, 13.0, 0x401, 0x402}},
                                                {5, {4.73, 5.89, 13.9, 0x501, 0x502}}};
    const std::set<std::string> exempt{"helion-coronatus", "brass-craneback", "tuftmoon", "whorl",
                                       "magnetophora-bispira"};
    const std::map<std::string, std::size_t> deviations{
        {"ansa", 1}, {"halleywisp", 1}, {"lunula-pallida", 2}, {"magnetophora-bispira", 1}};
    for (const Entry& entry : allSpecies()) {
        const SpeciesRecord& record = *entry.record;
        SCOPED_TRACE(record.id);
        EXPECT_EQ(record.rhythm, presets.at(entry.position));
        const CreaturePoint anchor = record.id == "halleywisp" ? CreaturePoint{6, 3.5} : CreaturePoint{13, 4};
        EXPECT_EQ(record.bangAnchor, anchor);
        EXPECT_EQ(record.alertHueExemption.has_value(), exempt.contains(record.id));
        if (record.alertHueExemption) {
            EXPECT_FALSE(record.alertHueExemption->empty());
        }
        const auto found = deviations.find(record.id);
        EXPECT_EQ(record.deviations.size(), found == deviations.end() ? 0u : found->second);
        for (const std::string& note : record.deviations)
            EXPECT_NE(note.find(": "), std::string::npos) << "a tag, a colon and a sentence: " << note;
    }
}

TEST(BuiltInSpeciesTests, TheArtGivesTheGeometryTheMotionReliesOn) {
    std::set<std::string> touchingWhileWaiting;
    for (const Entry& entry : allSpecies()) {
        if (entry.record->collectionID == "desk")
            continue;
        const Extent waiting = extentOf(entry.record->waitingArt);
        if (waiting.minCol == 0 || waiting.maxCol == 15)
            touchingWhileWaiting.insert(entry.record->id);
    }
    EXPECT_EQ(touchingWhileWaiting, (std::set<std::string>{"ansa", "accretia-dopplerii", "halleywisp",
                                                           "trutina-libralis", "whorl"}));
    const auto record = [](const char* id) { return *CreatureCast::registrySpecies(id); };
    EXPECT_EQ(extentOf(record("ansa").idleArt).maxCol, 15);
    EXPECT_EQ(extentOf(record("halleywisp").idleArt).maxCol, 15);
    EXPECT_EQ(extentOf(record("frothneck").workingArt).minRow, 0);
    const Extent helion = extentOf(record("helion-coronatus").idleArt);
    EXPECT_GE(helion.minCol, 0);
    EXPECT_LE(helion.maxCol, 14);
    EXPECT_GE(helion.minRow, 1);
    EXPECT_EQ(helion.maxRow, 14);
    // The lure's idle box in world cells: x 1 to 14, y 7 to 16.
    const Extent lure = extentOf(record("lure").idleArt);
    EXPECT_EQ((std::array<std::int64_t, 4>{lure.minCol, lure.maxCol + 1, lure.minRow + 2, lure.maxRow + 3}),
              (std::array<std::int64_t, 4>{1, 14, 7, 16}));

    // The Office's own: Sandwaist's waiting base shifts right to the edge, Magnetophora's reaches row 14, and
    // only Brewling, Sandwaist and Blotkin wait with alert ink.
    EXPECT_EQ(extentOf(record("sandwaist").waitingArt).maxCol, 15);
    EXPECT_EQ(record("sandwaist").waitingFace, (CreatureFace{{2, 5, 2, 2}, {6, 5, 2, 2}}));
    EXPECT_EQ(extentOf(record("magnetophora-bispira").waitingArt).maxRow, 14);
    std::set<std::string> alertInk;
    for (const SpeciesRecord& species : DeskSpecies::all())
        if (std::ranges::any_of(species.waitingArt,
                                [](const CreatureRun& run) { return run.tone == CreatureTone::alertInk; }))
            alertInk.insert(species.id);
    EXPECT_EQ(alertInk, (std::set<std::string>{"steamcap-brewling", "sandwaist", "blotkin"}));
}

TEST(BuiltInSpeciesTests, PictureRowsDecodeIntoMaximalRunsOfEitherAlphabet) {
    // The Office's worked example, and the lure's capital letters.
    const std::array<std::string_view, 2> rows{"..BBoBBBoBs..B..", ".SS.AAXX!!aa...."};
    EXPECT_EQ(CreatureArt::runsOfRows(8, rows), (std::vector<CreatureRun>{{8, 2, 2, CreatureTone::body},
                                                                          {8, 5, 3, CreatureTone::body},
                                                                          {8, 9, 1, CreatureTone::body},
                                                                          {8, 10, 1, CreatureTone::shade},
                                                                          {8, 13, 1, CreatureTone::body},
                                                                          {9, 1, 2, CreatureTone::shade},
                                                                          {9, 4, 2, CreatureTone::accent},
                                                                          {9, 6, 4, CreatureTone::alertInk},
                                                                          {9, 10, 2, CreatureTone::accent}}));
    EXPECT_TRUE(CreatureArt::runsOfRows(0, std::array<std::string_view, 1>{"................"}).empty());
    // A grey has no hue: the keyboard takes the plain grey of its value.
    EXPECT_EQ(CreatureArt::withHue({0.5, 0.5, 0.5}, 0.35, 0.18), (CreatureRGB{0.18, 0.18, 0.18}));
}

} // namespace
} // namespace vidav
