#include "Vidav/Creatures/AbyssSpecies.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vidav::AbyssSpecies {

namespace {

// Lure: art rows 3 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 11> lureRows{{
    /*  3 */ {"................", "......BB........", "................"},
    /*  4 */ {"................", ".....BBBB.......", "................"},
    /*  5 */ {"......BBBB......", "....BBBBBB......", "................"},
    /*  6 */ {".SS..BBBBBB.....", ".AA.BBBBBBB.....", ".XX...BBBB......"},
    /*  7 */ {".SS.BBBBBBB.....", ".AA.B.BBB.B..S..", ".XX..BBBBBB....."},
    /*  8 */ {"..S.B.BBB.B.....", "..S.B.BBB.B.SS..", "..S.B.BBB.B....."},
    /*  9 */ {"....BBBBBBSSSS..", "....BBBBBBSSSS..", "....B.BBB.BS...."},
    /* 10 */ {"....BBBBBSSSSS..", "....BBBBBSSSSS..", "....BBBBBSSSSS.."},
    /* 11 */ {".....BBBSSS.SS..", ".....BBBSSS.SS..", ".....BBBSSS.SS.."},
    /* 12 */ {"......BBBSS..S..", "......BBBSS..S..", "......BBBSS..S.."},
    /* 13 */ {".......SSSS.....", ".......SSSS.....", ".......SSSS....."},
}};

// Bell: art rows 1 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 13> bellRows{{
    /*  1 */ {"................", "......BBBs......", "................"},
    /*  2 */ {"................", "....BBBBBBBs....", "................"},
    /*  3 */ {"......BBBs......", "...BBaBBBBBBs...", "................"},
    /*  4 */ {"....BBBBBBBs....", "..BBBBBBBBBBBs..", "................"},
    /*  5 */ {"...BBBBBBBBBs...", "..BBBoBBBoBBBs..", "......BBBs......"},
    /*  6 */ {"..BBBBBBBBBBBs..", "..BBBoBBBoBBBs..", "....BBBBBBBs...."},
    /*  7 */ {"..BBBoBBBoBBBs..", "..sssssssssss...", "...BBBBBBBBBs..."},
    /*  8 */ {"..BBBoBBBoBBBs..", ".a.s.a.s.a.s.a..", "..BBBBBBBBBBBs.."},
    /*  9 */ {"..sssssssssss...", "..a.s.a.s.a.s...", "..BBBoBBBoBBBs.."},
    /* 10 */ {"..a.s.a.s.a.s...", ".a.s.a.s.a.s.a..", "..sssssssssss..."},
    /* 11 */ {"...a.s.a.s.a....", "..a.s.a.s.a.s...", "...!.s.!.s.!...."},
    /* 12 */ {"..a.s.a.s.a.s...", ".a..a..a..a..a..", "...!.s.!.s.!...."},
    /* 13 */ {"...a.......a....", "................", "....s...s......."},
}};

// Coil: art rows 3 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 11> coilRows{{
    /*  3 */ {"................", ".....a...a......", "................"},
    /*  4 */ {".....a...a......", "....BBBBBBBs....", "................"},
    /*  5 */ {"....BBBBBBBs....", "...BBBBBBBBBs...", "................"},
    /*  6 */ {"...BBBBBBBBBs...", "...BBoBBBoBBs...", ".....!...!......"},
    /*  7 */ {"...BBoBBBoBBs...", "...BBoBBBoBBs...", "....BBBBBBBs...."},
    /*  8 */ {"...BBoBBBoBBs...", "....BBBBBBBs....", "...BBBBBBBBBs..."},
    /*  9 */ {"....BBBBBBBs....", "..sBBBBBBBBBs...", "...BBoBBBoBBs..."},
    /* 10 */ {"..sBBBBBBBBBs...", ".BBs......sBBs..", "...BBoBBBoBBs..."},
    /* 11 */ {".BBs......sBBs..", ".BBs......sBBs..", "..sBBBBBBBBBs..."},
    /* 12 */ {"..BaBBaBBaBBaBs.", "..BaBBaBBaBBaBs.", "..BBBBBBBBBBBBs."},
    /* 13 */ {"...sssssssssss..", "...sssssssssss..", "...ssss..sssss.."},
}};

// Whorl: art rows 2 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> whorlRows{{
    /*  2 */ {"................", ".........BBBs...", "................"},
    /*  3 */ {"................", "........BaaaBs..", "................"},
    /*  4 */ {".........BBBs...", ".......BaBBBaBs.", "..........!....."},
    /*  5 */ {"........BaaaBs..", ".......BaBBBaBs.", ".........BBBs..."},
    /*  6 */ {".......BaBBBaBs.", "........BaaaBs..", "........B!!!Bs.."},
    /*  7 */ {".......BBBBBBBs.", "BooBBBooBsssss..", ".......BBBBBBBs."},
    /*  8 */ {"........BaaaBs..", "BBBBBBBBBBBBBs..", "........BBBBBs.."},
    /*  9 */ {"BooBBBooBsssss..", ".BaBBBBBBBBBBs..", "BoBBBBoBsssss..."},
    /* 10 */ {"BBBBBBBBBBBBBs..", ".BBBBBBBBBBBBs..", "BaBBBBBBBBBBBs.."},
    /* 11 */ {".BBBBBBBBBBBBs..", "..ssssssssssss..", "..ssss.sssss...."},
    /* 12 */ {"..sssssssssss...", ".s.s.s.s.s......", "................"},
    /* 13 */ {".ssss..sssss....", "................", "................"},
}};

// Pinch: art rows 3 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 11> pinchRows{{
    /*  3 */ {"................", "......a.........", "................"},
    /*  4 */ {"................", ".a........a.....", "................"},
    /*  5 */ {"................", ".BB......BB.....", "................"},
    /*  6 */ {".a.......a......", ".Bs......Bs.....", "................"},
    /*  7 */ {".BB......BB.....", "..BaBBBBBBs.....", "................"},
    /*  8 */ {".Bs......Bs.....", ".BBoBBBoBBBs....", ".!!......!!....."},
    /*  9 */ {"..BaBBBBBBs.....", ".BBBBBBBBBBs....", "..sBBBBBBBs....."},
    /* 10 */ {".BBoBBBoBBBs....", "..ssssssssss....", ".BBBBBBBBBBs...."},
    /* 11 */ {".BBBBBBBBBBs....", ".s.s.s..s.s.s...", ".BBoBBBoBBBs...."},
    /* 12 */ {"..ssssssssss....", "................", "..ssssssssss...."},
    /* 13 */ {".s.s.s..s.s.s...", "................", ".s.s.s..s.s.s..."},
}};

constexpr std::array<std::pair<std::string_view, CreatureArt::Picture>, 5> pictures{{
    {"lure", {3, lureRows}},
    {"bell", {1, bellRows}},
    {"coil", {3, coilRows}},
    {"whorl", {2, whorlRows}},
    {"pinch", {3, pinchRows}},
}};

} // namespace

const CreatureArt::Picture* picture(std::string_view id) {
    const auto found =
        std::ranges::find(pictures, id, &std::pair<std::string_view, CreatureArt::Picture>::first);
    return found == pictures.end() ? nullptr : &found->second;
}

const SpeciesRecord& lure() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "lure",
            .name = "Lure",
            .collectionID = "abyss",
            .position = 1,
            .body = 0x2FAFB5,
            .shade = 0x147479,
            .idleFace = {{5, 8, 1, 1}, {9, 8, 1, 1}},
            .workingFace = {{5, 7, 1, 2}, {9, 7, 1, 2}},
            .waitingFace = {{5, 8, 1, 2}, {9, 8, 1, 2}},
            .footWorldY = 16,
        },
        *picture("lure"));
    return species;
}

const SpeciesRecord& bell() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "bell",
            .name = "Bell",
            .collectionID = "abyss",
            .position = 2,
            .body = 0xD1AFF3,
            .shade = 0x8E74A7,
            .idleFace = {{5, 7, 1, 2}, {9, 7, 1, 2}},
            .workingFace = {{5, 5, 1, 2}, {9, 5, 1, 2}},
            .waitingFace = {{5, 9, 1, 1}, {9, 9, 1, 1}},
            .footWorldY = 16,
        },
        *picture("bell"));
    return species;
}

const SpeciesRecord& coil() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "coil",
            .name = "Coil",
            .collectionID = "abyss",
            .position = 3,
            .body = 0xD289AD,
            .shade = 0x8F5873,
            .idleFace = {{5, 7, 1, 2}, {9, 7, 1, 2}},
            .workingFace = {{5, 6, 1, 2}, {9, 6, 1, 2}},
            .waitingFace = {{5, 9, 1, 2}, {9, 9, 1, 2}},
            .footWorldY = 16,
        },
        *picture("coil"));
    return species;
}

const SpeciesRecord& whorl() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "whorl",
            .name = "Whorl",
            .collectionID = "abyss",
            .position = 4,
            .body = 0xAE9E61,
            .shade = 0x74683A,
            .idleFace = {{1, 9, 2, 1}, {6, 9, 2, 1}},
            .workingFace = {{1, 7, 2, 1}, {6, 7, 2, 1}},
            .waitingFace = {{1, 9, 1, 1}, {6, 9, 1, 1}},
            .footWorldY = 16,
            .alertHueExemption =
                "The olive-gold shell lies within 40 degrees of the alert's red-orange; the alert is kept "
                "because the shell is dull and dark beside it, so the mark still reads.",
        },
        *picture("whorl"));
    return species;
}

const SpeciesRecord& pinch() {
    static const SpeciesRecord species = CreatureArt::species(
        CreatureArt::Sketch{
            .id = "pinch",
            .name = "Pinch",
            .collectionID = "abyss",
            .position = 5,
            .body = 0x73AB7C,
            .shade = 0x47714E,
            .idleFace = {{3, 10, 1, 1}, {7, 10, 1, 1}},
            .workingFace = {{3, 8, 1, 1}, {7, 8, 1, 1}},
            .waitingFace = {{3, 11, 1, 1}, {7, 11, 1, 1}},
            .footWorldY = 16,
        },
        *picture("pinch"));
    return species;
}

const std::vector<SpeciesRecord>& all() {
    static const std::vector<SpeciesRecord> species{
        lure(), bell(), coil(), whorl(), pinch(),
    };
    return species;
}

} // namespace vidav::AbyssSpecies
