#include "Vidav/Creatures/AviarySpecies.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vidav::AviarySpecies {

namespace {

// Tuftmoon: art rows 3 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> tuftmoonRows{{
    /*  3 */ {"................", ".a........a.....", "................"},
    /*  4 */ {".a........a.....", ".BB......BB.....", ".!........!....."},
    /*  5 */ {".BB......BB.....", ".BBBBBBBBBBs....", ".BB......BB....."},
    /*  6 */ {".BBBBBBBBBBs....", ".BBBBBBBBBBs....", ".BBBBBBBBBBs...."},
    /*  7 */ {".BBBBBBBBBBs....", ".BaooBBaooBs....", ".BBBBBBBBBBs...."},
    /*  8 */ {".BBBBBBBBBBs....", ".BaooBBaooBs....", ".BBooBBBooBs...."},
    /*  9 */ {".BaooBBaooBs....", ".BBBBaaBBBBs....", ".BBooBBBooBs...."},
    /* 10 */ {".BBBBaaBBBBs....", "aBBBBBBBBBBsa...", ".BBBBaaBBBBs...."},
    /* 11 */ {".BBBBBBBBBBs....", "..BBBBBBBBs.....", "..BBBBBBBBs....."},
    /* 12 */ {"..BBBBBBBBs.....", "...sssssss......", "...sssssss......"},
    /* 13 */ {"...sssssss......", "...ss...ss......", "................"},
    /* 14 */ {"...ss...ss......", "................", "................"},
}};

// Crookneck: art rows 0 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 15> crookneckRows{{
    /*  0 */ {"................", ".....a..........", "................"},
    /*  1 */ {"................", "....BBBBBs......", "................"},
    /*  2 */ {".....a..........", "....BoBBoBaaa...", "................"},
    /*  3 */ {"....BBBBBs......", "....BoBBoB......", ".....!..!......."},
    /*  4 */ {"....BoBBoBaaa...", ".....BBBBB......", "....BBBBBs......"},
    /*  5 */ {".....BBBBs......", "......BBs.......", "....BoBBoB!!!..."},
    /*  6 */ {"......BBs.......", "......BBs.......", "....BoBBoBs....."},
    /*  7 */ {".....BBs........", ".....BBs........", ".....BBBBs......"},
    /*  8 */ {"....BBBBBBs.....", "....BBBBBBB.....", "....BBBBBBs....."},
    /*  9 */ {"...BBBBBBBBs....", "...BBBBBBBBB....", "...BBBBBBBBs...."},
    /* 10 */ {"..sBBBBBBBBBs...", "..BBBBBBBBBBs...", "..sBBBBBBBBBs..."},
    /* 11 */ {"...sssssssss....", "...sssssssss....", "...sssssssss...."},
    /* 12 */ {"......s..s......", "......s..s......", ".....ss..ss....."},
    /* 13 */ {"......s..s......", "......s..s......", "................"},
    /* 14 */ {".....ss..ss.....", ".....ss..ss.....", "................"},
}};

// Halcyon: art rows 3 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> halcyonRows{{
    /*  3 */ {"................", "......a.........", "................"},
    /*  4 */ {"................", ".....BBBB.......", "................"},
    /*  5 */ {".....BBBB.......", "...BBBBBBBs.....", ".....BBBB......."},
    /*  6 */ {"...BBBBBBBs.....", "...BooBBooBaaa..", "...BBBBBBBs....."},
    /*  7 */ {"...BooBBooBaaa..", "...BBBBBBBBs....", "...BooBBooB!!!.."},
    /*  8 */ {"...BBBBBBBBs....", "..BaaaaaaaaBs...", "...BBBBBBBBs...."},
    /*  9 */ {"..BaaaaaaaaBs...", "..BaaaaaaaaBs...", "..BaaaaaaaaBs..."},
    /* 10 */ {"..BaaaaaaaaBs...", "..sssssssssss...", "..BaaaaaaaaBs..."},
    /* 11 */ {"..sssssssssss...", "...ssssssss.....", "..sssssssssss..."},
    /* 12 */ {"...ssssssss.....", "......s..s......", "...ssssssss....."},
    /* 13 */ {"......s..s......", ".....ss..ss.....", "......s..s......"},
    /* 14 */ {".....ss..ss.....", "................", "....ss....ss...."},
}};

// Scoopbill: art rows 2 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 13> scoopbillRows{{
    /*  2 */ {"................", "......aaa.......", "................"},
    /*  3 */ {"................", ".....BBBBBBs....", ".......!........"},
    /*  4 */ {"................", ".....BoBBBoBs...", "......aaa......."},
    /*  5 */ {"......aaa.......", ".....BoBBBoBs...", ".....BBBBBBs...."},
    /*  6 */ {".....BBBBBBs....", ".....BBaaaaaaaa.", ".....BoBBBoBs..."},
    /*  7 */ {"...BBBBBBBBBs...", ".....Bsaaaaaas..", ".....BoBBBoBs..."},
    /*  8 */ {"..BaBBBBBBBBBs..", "...BBBBBBBBBs...", ".....BB!!!!!!!!."},
    /*  9 */ {"..BBBBoBBBoBBs..", "..BaBBBBBBBBBs..", ".....Bs!!!!!!s.."},
    /* 10 */ {"..BBBBaaaaaaaaa.", "..BBBBBBBBBBBs..", "...BBBBBBBBBs..."},
    /* 11 */ {"..BBBBsaaaaaas..", "...ssssssssss...", "..BaBBBBBBBBBs.."},
    /* 12 */ {"...ssssssss.....", "......s..s......", "...ssssssssss..."},
    /* 13 */ {"......s..s......", ".....ss..ss.....", "....s.s..s.s...."},
    /* 14 */ {".....ss..ss.....", "................", "................"},
}};

// Tuxling: art rows 0 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 15> tuxlingRows{{
    /*  0 */ {"................", "......BBBBB.....", "................"},
    /*  1 */ {"......BBBBB.....", ".....BBBBBBB....", "................"},
    /*  2 */ {".....BBBBBBB....", ".....BBoBBoBs...", "................"},
    /*  3 */ {".....BBoBBoBs...", ".....BBoBBoBs...", "......BBBBB....."},
    /*  4 */ {".....BBoBBoBs...", ".....BBBaaBBs...", ".....BBBBBBB...."},
    /*  5 */ {".....BBBaaBBs...", "....BBaaaaaBB...", ".....BBoBBoBs..."},
    /*  6 */ {"....BBaaaaaBB...", "..BBBaaaaaaaBBBs", ".....BBoBBoBs..."},
    /*  7 */ {"...BBaaaaaaaBBs.", "..BBBaaaaaaaBBBs", ".....BBB!!BBs..."},
    /*  8 */ {"...BBaaaaaaaBBs.", "...BBaaaaaaaBBs.", "....BBaaaaaBBs.."},
    /*  9 */ {"...BBaaaaaaaBBs.", "....Baaaaaaas...", "...BBaaaaaaaBBs."},
    /* 10 */ {"....Baaaaaaas...", "....Baaaaaaas...", "...sBaaaaaaaBss."},
    /* 11 */ {"....Baaaaaaas...", ".....sssssss....", "....Baaaaaaas..."},
    /* 12 */ {".....sssssss....", "......sssss.....", ".....sssssss...."},
    /* 13 */ {"......sssss.....", ".....aa...aa....", "......ss.ss....."},
    /* 14 */ {".....aa...aa....", "................", ".....aa...aa...."},
}};

constexpr std::array<std::pair<std::string_view, CreatureArt::Picture>, 5> pictures{{
    {"tuftmoon", {3, tuftmoonRows}},
    {"crookneck", {0, crookneckRows}},
    {"halcyon", {3, halcyonRows}},
    {"scoopbill", {2, scoopbillRows}},
    {"tuxling", {0, tuxlingRows}},
}};

} // namespace

const CreatureArt::Picture* picture(std::string_view id) {
    const auto found =
        std::ranges::find(pictures, id, &std::pair<std::string_view, CreatureArt::Picture>::first);
    return found == pictures.end() ? nullptr : &found->second;
}

const SpeciesRecord& tuftmoon() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "tuftmoon",
            .name = "Tuftmoon",
            .collectionID = "aviary",
            .position = 1,
            .body = 0xEA8E6E,
            .shade = 0xB06A52,
            .idleFace = {{3, 9, 2, 1}, {8, 9, 2, 1}},
            .workingFace = {{3, 7, 2, 2}, {8, 7, 2, 2}},
            .waitingFace = {{3, 8, 2, 2}, {8, 8, 2, 2}},
            .footWorldY = 17,
            .alertHueExemption =
                "The salmon body lies within 40 degrees of the alert's red-orange; the alert is kept because "
                "its full saturation sets it apart from the soft, pale body.",
        },
        *picture("tuftmoon"));
    return species;
}

const SpeciesRecord& crookneck() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "crookneck",
            .name = "Crookneck",
            .collectionID = "aviary",
            .position = 2,
            .body = 0x76D930,
            .shade = 0x58A324,
            .idleFace = {{5, 4, 1, 1}, {8, 4, 1, 1}},
            .workingFace = {{5, 2, 1, 2}, {8, 2, 1, 2}},
            .waitingFace = {{5, 5, 1, 2}, {8, 5, 1, 2}},
            .footWorldY = 17,
        },
        *picture("crookneck"));
    return species;
}

const SpeciesRecord& halcyon() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "halcyon",
            .name = "Halcyon",
            .collectionID = "aviary",
            .position = 3,
            .body = 0x1EBA62,
            .shade = 0x168C4A,
            .idleFace = {{4, 7, 2, 1}, {8, 7, 2, 1}},
            .workingFace = {{4, 6, 2, 1}, {8, 6, 2, 1}},
            .waitingFace = {{4, 7, 2, 1}, {8, 7, 2, 1}},
            .footWorldY = 17,
        },
        *picture("halcyon"));
    return species;
}

const SpeciesRecord& scoopbill() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "scoopbill",
            .name = "Scoopbill",
            .collectionID = "aviary",
            .position = 4,
            .body = 0xA1A0F3,
            .shade = 0x7978B6,
            .idleFace = {{6, 9, 1, 1}, {10, 9, 1, 1}},
            .workingFace = {{6, 4, 1, 2}, {10, 4, 1, 2}},
            .waitingFace = {{6, 6, 1, 2}, {10, 6, 1, 2}},
            .footWorldY = 17,
        },
        *picture("scoopbill"));
    return species;
}

const SpeciesRecord& tuxling() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "tuxling",
            .name = "Tuxling",
            .collectionID = "aviary",
            .position = 5,
            .body = 0x00B6E7,
            .shade = 0x0088AD,
            .idleFace = {{7, 3, 1, 2}, {10, 3, 1, 2}},
            .workingFace = {{7, 2, 1, 2}, {10, 2, 1, 2}},
            .waitingFace = {{7, 5, 1, 2}, {10, 5, 1, 2}},
            .footWorldY = 17,
        },
        *picture("tuxling"));
    return species;
}

const std::vector<SpeciesRecord>& all() {
    static const std::vector<SpeciesRecord> species{
        tuftmoon(), crookneck(), halcyon(), scoopbill(), tuxling(),
    };
    return species;
}

} // namespace vidav::AviarySpecies
