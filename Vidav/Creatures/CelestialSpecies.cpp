#include "Vidav/Creatures/CelestialSpecies.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vidav::CelestialSpecies {

namespace {

// Helion: art rows 1 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 14> helionCoronatusRows{{
    /*  1 */ {".......aa.......", "..a....aa....a..", "................"},
    /*  2 */ {".......BB.......", "...a...BB...a...", ".......!!......."},
    /*  3 */ {".....BBBBBB.....", ".....BBBBBB.....", "...!.BBBBBB.!..."},
    /*  4 */ {"....BBBBBBBB....", "....BBBBBBBB....", "....BBBBBBBB...."},
    /*  5 */ {"...BBBBBBBBBB...", "...BBBBBBBBBB...", "...BBBBBBBBBB..."},
    /*  6 */ {".aBBBBBBBBBBBBa.", "aaBBBBBBBBBBBBaa", ".!BBBBBBBBBBBB!."},
    /*  7 */ {"..BBBBBBBBBBBB..", "..BBBooBBooBBB..", "..BBBBBBBBBBBB.."},
    /*  8 */ {"..BBBBBBBBBBBB..", "..BBBooBBooBBB..", "..BBBooBBooBBB.."},
    /*  9 */ {"..BBBooBBooBBB..", "..BBBBBBBBBBBB..", "..BBBooBBooBBB.."},
    /* 10 */ {"..BBBBBBBBBBBB..", "..BBBBBBBBBBBB..", "..BBBBBBBBBBBB.."},
    /* 11 */ {"...BBBBBBBBBB...", "...BBBBBBBBBB...", "...BBBBBBBBBB..."},
    /* 12 */ {"...BBBBBBBBBB...", "...sBBBBBBBBs...", "...sBBBBBBBBs..."},
    /* 13 */ {"....ssssssss....", "....ssssssss....", "....ssssssss...."},
    /* 14 */ {"....s......s....", "....s......s....", "....s......s...."},
}};

// Ansa: art rows 1 to 10; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 10> ansaRows{{
    /*  1 */ {"................", "................", "................"},
    /*  2 */ {".....BBBBBs.....", ".....BBBBBs.....", ".....BBBBBs....."},
    /*  3 */ {"....BBBBBBBs....", "....BBBBBBBs....", "....BBBBBBBs...."},
    /*  4 */ {"...BBBBBBBBBs...", "...BBBBBBBBBs...", "...BBBBBBBBBs..."},
    /*  5 */ {"...BBBBBBBBBs...", "...BBooBBooBs...", "...BBooBBooBs..."},
    /*  6 */ {"...BBooBBooBs...", "...BBooBBooBs...", "...BBooBBooBs..."},
    /*  7 */ {"aa.BBBBBBBBBs...", "aa.BBBBBBBBBs...", "!!.BBooBBooBs..."},
    /*  8 */ {".aaaaaaaaaaaaaas", ".aaaaaaaaaaaaaa.", ".!!!!!!!!!!!!!!!"},
    /*  9 */ {"...sBBBBBBBBs.aa", "...sBBBBBBBBs.aa", "...sBBBBBBBBs.!!"},
    /* 10 */ {".....ssssss.....", ".....ssssss.....", ".....ssssss....."},
}};

// Accretia: art rows 1 to 11; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 11> accretiaDoppleriiRows{{
    /*  1 */ {"................", "...a.......a....", "................"},
    /*  2 */ {".....BBBBs......", ".....BBBBs......", "................"},
    /*  3 */ {"....BBBBBBs.....", "....BBBBBBs.....", ".....BBBBs......"},
    /*  4 */ {"...BBBBBBBBs....", "...BBBBBBBBs....", "....BBBBBBs....."},
    /*  5 */ {"...BBBBBBBBs....", "...BaBBBBBBs....", "...BBBBBBBBs...."},
    /*  6 */ {"...BBoBBBoBs....", "...BBoBBBoBs....", "...BBBBBBBBs...."},
    /*  7 */ {"aaaBBBBBBBBBaaaa", "aaaBBoBBBoBsaaaa", "!!!BBoBBBoBs!!!!"},
    /*  8 */ {".aaaaaaaaaaaaaa.", ".aaaaaaaaaaaaaa.", "...BBoBBBoBs...."},
    /*  9 */ {"...sBBBBBBBs....", "...sBBBBBBBs....", "...BBoBBBoBs...."},
    /* 10 */ {"....sssssss.....", "....sssssss.....", "...BBBBBBBBs...."},
    /* 11 */ {"................", "................", "....sssssss....."},
}};

// Halleywisp: art rows 4 to 11; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 8> halleywispRows{{
    /*  4 */ {"..........BBBs..", "..........BBBs..", "................"},
    /*  5 */ {"a........BBBBBs.", "a........BBBBBs.", ".........BBBBs.."},
    /*  6 */ {".aaa....BBBBBBBs", ".aa.a...BBBBBBBs", "!!......BBBBBBs."},
    /*  7 */ {"...aaaaBBBBoBBos", "...aaaaBBBBBBBBs", "..!!!..BBBBBBBBs"},
    /*  8 */ {".aaa....BBBBBBBs", ".aa.aaaBBBBoBBos", "!!..!!BBBBoBBoBs"},
    /*  9 */ {"a........BBBBBs.", "...aaaaBBBBoBBos", "...!!.BBBBoBBoBs"},
    /* 10 */ {"......a...ssss..", "a...a....ssssss.", "!!.....BBBBBBBs."},
    /* 11 */ {"................", "................", "........ssssss.."},
}};

// Lunula: art rows 2 to 12; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 11> lunulaPallidaRows{{
    /*  2 */ {"................", "..........a.....", "....BBBBs......."},
    /*  3 */ {"....BBBBs.......", "....BBBBs.......", "..BBBBBBBs......"},
    /*  4 */ {"..BBaBBBBs......", "..BBaBBBBs......", ".BBBBBBs........"},
    /*  5 */ {".BBBBBBs........", ".BBBBBBs....a...", ".BBBBBBBs......."},
    /*  6 */ {".BBBBBBBs.......", ".BBoBBoBs.......", ".BBBBBBBB......."},
    /*  7 */ {".BBoBBoBs.......", ".BBoBBoBs.......", ".BBoBBoBs......."},
    /*  8 */ {".BBBBBBBs.......", ".BBBBBBBs.......", ".BBoBBoBs......."},
    /*  9 */ {".BBBBBBs........", ".BBBBBBs....a...", "..BBBBBBBs......"},
    /* 10 */ {"..BBBBBBBs......", "..BBBBBBBs......", "....sssss......."},
    /* 11 */ {"...BBBBBBBs.....", "...BBBBBBBs.....", "................"},
    /* 12 */ {".....sssss......", ".....sssss......", "................"},
}};

constexpr std::array<std::pair<std::string_view, CreatureArt::Picture>, 5> pictures{{
    {"helion-coronatus", {1, helionCoronatusRows}},
    {"ansa", {1, ansaRows}},
    {"accretia-dopplerii", {1, accretiaDoppleriiRows}},
    {"halleywisp", {4, halleywispRows}},
    {"lunula-pallida", {2, lunulaPallidaRows}},
}};

} // namespace

const CreatureArt::Picture* picture(std::string_view id) {
    const auto found =
        std::ranges::find(pictures, id, &std::pair<std::string_view, CreatureArt::Picture>::first);
    return found == pictures.end() ? nullptr : &found->second;
}

const SpeciesRecord& helionCoronatus() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "helion-coronatus",
            .name = "Helion",
            .collectionID = "celestial",
            .position = 1,
            .body = 0xFFB733,
            .shade = 0xBF8926,
            .accentLift = 31.0 / 255.0,
            .alert = 0xFF5924,
            .idleFace = {{5, 9, 2, 1}, {9, 9, 2, 1}},
            .workingFace = {{5, 7, 2, 2}, {9, 7, 2, 2}},
            .waitingFace = {{5, 8, 2, 2}, {9, 8, 2, 2}},
            .footWorldY = 17,
            .alertHueExemption = "The gold body lies within 40 degrees of the alert's red-orange; the alert "
                                 "is kept, made redder, because its ink is much darker than the gold and "
                                 "still stands apart from it at the smallest size.",
        },
        *picture("helion-coronatus"));
    return species;
}

const SpeciesRecord& accretiaDopplerii() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "accretia-dopplerii",
            .name = "Accretia",
            .collectionID = "celestial",
            .position = 3,
            .body = 0xB33EF7,
            .shade = 0x862FB9,
            .eye = CreatureArt::withHue(CreatureArt::hex(0xB33EF7), 1.0, 0.15),
            .idleFace = {{5, 6, 1, 1}, {9, 6, 1, 1}},
            .workingFace = {{5, 6, 1, 2}, {9, 6, 1, 2}},
            .waitingFace = {{5, 7, 1, 3}, {9, 7, 1, 3}},
            .footWorldY = 13,
        },
        *picture("accretia-dopplerii"));
    return species;
}

const std::vector<SpeciesRecord>& all() {
    static const std::vector<SpeciesRecord> species{
        helionCoronatus(),
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "ansa",
                .name = "Ansa",
                .collectionID = "celestial",
                .position = 2,
                .body = 0x3B8BF5,
                .shade = 0x2C68B8,
                .accentLift = 31.0 / 255.0,
                .idleFace = {{5, 6, 2, 1}, {9, 6, 2, 1}},
                .workingFace = {{5, 5, 2, 2}, {9, 5, 2, 2}},
                .waitingFace = {{5, 5, 2, 3}, {9, 5, 2, 3}},
                .footWorldY = 13,
                .deviations = {"ring-span: the ring crosses the whole width of the grid, so the resting art "
                               "reaches the right edge and needs the large viewport."},
            },
            *picture("ansa")),
        accretiaDopplerii(),
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "halleywisp",
                .name = "Halleywisp",
                .collectionID = "celestial",
                .position = 4,
                .body = 0x35F2D6,
                .shade = 0x28B6A1,
                .idleFace = {{11, 7, 1, 1}, {14, 7, 1, 1}},
                .workingFace = {{11, 8, 1, 2}, {14, 8, 1, 2}},
                .waitingFace = {{10, 8, 1, 2}, {13, 8, 1, 2}},
                .footWorldY = 13,
                .bangAnchor = {6, 3.5},
                .deviations = {"centring: the head rides against the right edge with the tail streaming "
                               "left, so the figure is not centred and its mark sits above the tail."},
            },
            *picture("halleywisp")),
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "lunula-pallida",
                .name = "Lunula",
                .collectionID = "celestial",
                .position = 5,
                .body = 0xC7DBFF,
                .shade = 0x95A4BF,
                .idleFace = {{3, 7, 1, 1}, {6, 7, 1, 1}},
                .workingFace = {{3, 6, 1, 2}, {6, 6, 1, 2}},
                .waitingFace = {{3, 7, 1, 2}, {6, 7, 1, 2}},
                .footWorldY = 15,
                .deviations = {"centring: the crescent keeps its bulk to the left of the grid's centre line.",
                               "shade-edge: the shade follows the inner curve of the crescent rather than "
                               "the underside."},
            },
            *picture("lunula-pallida")),
    };
    return species;
}

} // namespace vidav::CelestialSpecies
