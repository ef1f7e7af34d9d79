#include "Vidav/Creatures/ApparatusSpecies.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vidav::ApparatusSpecies {

namespace {

// Frothneck: art rows 0 to 12; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 13> frothneckRows{{
    /*  0 */ {"................", ".......a........", "................"},
    /*  1 */ {"................", "....a....a......", "................"},
    /*  2 */ {"......aaaa......", "......aaaa......", "................"},
    /*  3 */ {".....aaBBaa.....", ".....aaBBaa.....", "......!!!!......"},
    /*  4 */ {"......BBBs......", "......BBBs......", ".....!!BB!!....."},
    /*  5 */ {"......BBBs......", "......BBBs......", "......BBBs......"},
    /*  6 */ {".....BBBBBs.....", ".....BBBBBs.....", "......BBBs......"},
    /*  7 */ {"....BBBBBBBs....", "....BBBBBBBs....", ".....BBBBBs....."},
    /*  8 */ {"...BBBoBBoBBs...", "...BBBoBBoBBs...", "....BBBBBBBs...."},
    /*  9 */ {"...BaBBBBBBBs...", "...BBBoBBoBBs...", "...BBBBBBBBBs..."},
    /* 10 */ {"...BBBBBBBBBs...", "...BaBBBBBBBs...", "...BBBoBBoBBs..."},
    /* 11 */ {"...sBBBBBBBss...", "...sssssssss....", "...BBBoBBoBBs..."},
    /* 12 */ {"....ssssssss....", "....ssssssss....", "....ssssssss...."},
}};

// Craneback: art rows 1 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 13> brassCranebackRows{{
    /*  1 */ {"................", ".........aaa....", "................"},
    /*  2 */ {".........aaa....", "........BBBBBs..", "................"},
    /*  3 */ {"........BBBBBs..", "........BBBBBBs.", "................"},
    /*  4 */ {"........BBBBBBs.", "........BoBBoBs.", "....!.....!....."},
    /*  5 */ {"........BoBBoBs.", "........BoBBoBs.", "....!.....!....."},
    /*  6 */ {".........BBBBs..", ".........BBBBs.a", "......aBBBBBs..."},
    /*  7 */ {"..a.......Bs....", "..a.......Bs...a", ".......BoBBoBs.."},
    /*  8 */ {"..BBBBBBBBBs....", "..BBBBBBBBBs...s", ".......BoBBoBs.."},
    /*  9 */ {".BBaBBaBBaBBs...", ".BBaBBaBBaBBs...", "..BBBBBBBBBBs..."},
    /* 10 */ {".BBBBBBBBBBBs...", ".BBBBBBBBBBBs...", ".BBaBBaBBaBBs..."},
    /* 11 */ {".ssssssssssss...", ".ssssssssssss...", ".BaBBBBBBBBaBs.."},
    /* 12 */ {"..s.s....s.s....", "..s.s....s.s....", ".ssssssssssss..."},
    /* 13 */ {"................", "................", "..s.s....s.s...."},
}};

// Petrella: art rows 1 to 12; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> petrellaAgarisRows{{
    /*  1 */ {"................", ".......aa.......", "................"},
    /*  2 */ {"................", ".....aaaaaa.....", "................"},
    /*  3 */ {".......aa.......", "...aa......aa...", ".......!!......."},
    /*  4 */ {".....aaaaaa.....", "..a....a.....a..", ".....!!!!!!....."},
    /*  5 */ {"...aa......aa...", "................", "...!!......!!..."},
    /*  6 */ {"..a....a.....a..", "..BaBBBBBBBaBs..", "..!....!.....!.."},
    /*  7 */ {"..BaBBBBBBBBBs..", "..BBBoBBBBoBBs..", "..BBBBBBBBBBBs.."},
    /*  8 */ {"..BBBoBBBBoBBs..", "..BBBoBBBBoBBs..", "..BBBoBBBBoBBs.."},
    /*  9 */ {"..BBaBBBBBaBBs..", "..BBaBBBBBaBBs..", "..BBBoBBBBoBBs.."},
    /* 10 */ {"..BBBBBaBBBBBs..", "..BBBBBaBBBBBs..", "..BBaBBBBBaBBs.."},
    /* 11 */ {".ssssssssssssss.", ".ssssssssssssss.", ".ssssssssssssss."},
    /* 12 */ {"..s.ssssssss.s..", "..s.ssssssss.s..", "..s.ssssssss.s.."},
}};

// Trutina: art rows 2 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> trutinaLibralisRows{{
    /*  2 */ {".......aa.......", ".......aa.......", "................"},
    /*  3 */ {"..sssssBBsssss..", "..sssssBBsssss..", "................"},
    /*  4 */ {"..s....BB....s..", "..s.a..BB.aa.s..", ".......aa......."},
    /*  5 */ {".sss...BB...sss.", ".sss...BB...sss.", ".ssssssBBssssss."},
    /*  6 */ {".......BB.......", "...a...BB.......", ".s.....BB.....s."},
    /*  7 */ {"...BBBBBBBBs....", "...BBBBBBBBs....", "!s!....BB....!s!"},
    /*  8 */ {"...BBBBBBBBs....", "...BBBBBBBBs....", ".......BB......."},
    /*  9 */ {"...BBoBBBoBs....", "...BBoBBBoBs....", "...sBBBBBBBs...."},
    /* 10 */ {"...BBoBBBoBs....", "...BBoBBBoBs....", "...BBBBBBBBs...."},
    /* 11 */ {"...BBBBBBBBs....", "...BBBBBBBBs....", "...BBoBBBoBs...."},
    /* 12 */ {"..ssssssssss....", "..ssssssssss....", "...BBoBBBoBs...."},
    /* 13 */ {"................", "................", "..ssssssssss...."},
}};

// Gyrodon: art rows 2 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 13> gyrodonRows{{
    /*  2 */ {"................", ".......a........", "................"},
    /*  3 */ {".......a........", ".......Bs.......", "................"},
    /*  4 */ {".......Bs.......", ".....BBBBBs.....", ".......a........"},
    /*  5 */ {".....BBBBBs.....", "....BBBaBBBs....", ".......Bs......."},
    /*  6 */ {"....BBBaBBBs....", "..aaaaaaaaaaaa..", ".....BBBBBs....."},
    /*  7 */ {"..aaaaaaaaaaaa..", "...BaBBBBBBBs...", "....BBBaBBBs...."},
    /*  8 */ {"...BaBBBBBBBs...", "...BBBBBBBBBs...", "..!!!!!!!!!!!!.."},
    /*  9 */ {"...BBBBBBBBBs...", "...BBoBBBoBBs...", "...BaBBBBBBBs..."},
    /* 10 */ {"...BBoBBBoBBs...", "...BBoBBBoBBs...", "...BBBBBBBBBB..."},
    /* 11 */ {"....sBBBBBBs....", "....sBBBBBBs....", "...BBoBBBoBBs..."},
    /* 12 */ {"......sss.......", "......sss.......", "...BBoBBBoBBs..."},
    /* 13 */ {"................", "................", "....sBBBBBBs...."},
    /* 14 */ {"................", "................", "......sss......."},
}};

constexpr std::array<std::pair<std::string_view, CreatureArt::Picture>, 5> pictures{{
    {"frothneck", {0, frothneckRows}},
    {"brass-craneback", {1, brassCranebackRows}},
    {"petrella-agaris", {1, petrellaAgarisRows}},
    {"trutina-libralis", {2, trutinaLibralisRows}},
    {"gyrodon", {2, gyrodonRows}},
}};

} // namespace

const CreatureArt::Picture* picture(std::string_view id) {
    const auto found =
        std::ranges::find(pictures, id, &std::pair<std::string_view, CreatureArt::Picture>::first);
    return found == pictures.end() ? nullptr : &found->second;
}

const SpeciesRecord& frothneck() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "frothneck",
            .name = "Frothneck",
            .collectionID = "apparatus",
            .position = 1,
            .body = 0x36E091,
            .shade = 0x29A86D,
            .idleFace = {{6, 8, 1, 1}, {9, 8, 1, 1}},
            .workingFace = {{6, 8, 1, 2}, {9, 8, 1, 2}},
            .waitingFace = {{6, 10, 1, 2}, {9, 10, 1, 2}},
            .footWorldY = 15,
        },
        *picture("frothneck"));
    return species;
}

const SpeciesRecord& brassCraneback() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "brass-craneback",
            .name = "Craneback",
            .collectionID = "apparatus",
            .position = 2,
            .body = 0xEBBE2F,
            .shade = 0xB08E23,
            .idleFace = {{9, 5, 1, 1}, {12, 5, 1, 1}},
            .workingFace = {{9, 4, 1, 2}, {12, 4, 1, 2}},
            .waitingFace = {{8, 7, 1, 2}, {11, 7, 1, 2}},
            .footWorldY = 15,
            .alertHueExemption =
                "The brass body lies within 40 degrees of the alert's red-orange; the alert is kept because "
                "the brass is much lighter and yellower, and the waiting mark still stands out against it.",
        },
        *picture("brass-craneback"));
    return species;
}

const SpeciesRecord& petrellaAgaris() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "petrella-agaris",
            .name = "Petrella",
            .collectionID = "apparatus",
            .position = 3,
            .body = 0xF2358A,
            .shade = 0xB62868,
            .idleFace = {{5, 8, 1, 1}, {10, 8, 1, 1}},
            .workingFace = {{5, 7, 1, 2}, {10, 7, 1, 2}},
            .waitingFace = {{5, 8, 1, 2}, {10, 8, 1, 2}},
            .footWorldY = 15,
        },
        *picture("petrella-agaris"));
    return species;
}

const SpeciesRecord& trutinaLibralis() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "trutina-libralis",
            .name = "Trutina",
            .collectionID = "apparatus",
            .position = 4,
            .body = 0x35A0F2,
            .shade = 0x2878B6,
            .idleFace = {{5, 9, 1, 2}, {9, 9, 1, 2}},
            .workingFace = {{5, 9, 1, 2}, {9, 9, 1, 2}},
            .waitingFace = {{5, 11, 1, 2}, {9, 11, 1, 2}},
            .footWorldY = 15,
        },
        *picture("trutina-libralis"));
    return species;
}

const SpeciesRecord& gyrodon() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "gyrodon",
            .name = "Gyrodon",
            .collectionID = "apparatus",
            .position = 5,
            .body = 0x9147FF,
            .shade = 0x6C35BF,
            .idleFace = {{5, 10, 1, 1}, {9, 10, 1, 1}},
            .workingFace = {{5, 9, 1, 2}, {9, 9, 1, 2}},
            .waitingFace = {{5, 11, 1, 2}, {9, 11, 1, 2}},
            .footWorldY = 15,
        },
        *picture("gyrodon"));
    return species;
}

const std::vector<SpeciesRecord>& all() {
    static const std::vector<SpeciesRecord> species{
        frothneck(), brassCraneback(), petrellaAgaris(), trutinaLibralis(), gyrodon(),
    };
    return species;
}

} // namespace vidav::ApparatusSpecies
