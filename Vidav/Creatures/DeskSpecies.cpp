#include "Vidav/Creatures/DeskSpecies.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vidav::DeskSpecies {

namespace {

// Brewling: art rows 1 to 12; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> steamcapBrewlingRows{{
    /*  1 */ {"................", ".....a..a.......", "................"},
    /*  2 */ {"................", "....a..a........", "................"},
    /*  3 */ {"...sssssss......", "...saassss......", "................"},
    /*  4 */ {"..BBBBBBBBs.....", "..BBBBBBBBs.....", "...s!s!s!s......"},
    /*  5 */ {"..BBBBBBBBs.....", "..BBBBBBBBs.....", "..BBBBBBBBs....."},
    /*  6 */ {"..BBBBBBBBs.....", "..BBBBBBBBs.....", "..BBBBBBBBs....."},
    /*  7 */ {"..BBBBBBBBsBBB..", "..BBoBBBoBsBBB..", "..BBoBBBoBsBBB.."},
    /*  8 */ {"..BBoBBBoBs..B..", "..BBoBBBoBs..B..", "..BBoBBBoBs..B.."},
    /*  9 */ {"..BBBBBBBBs..B..", "..BBBBBBBBs..B..", "..BBoBBBoBs..B.."},
    /* 10 */ {"..BBBBBBBBsBBB..", "..BBBBBBBBsBBB..", "..BBBBBBBBsBBB.."},
    /* 11 */ {"..BBBBBBBBs.....", "..BBBBBBBBs.....", "..BBBBBBBBs....."},
    /* 12 */ {"...sssssss......", "...sssssss......", "...sssssss......"},
}};

// Sandwaist: art rows 3 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 11> sandwaistRows{{
    /*  3 */ {"......BBBs......", "......BBBs......", "................"},
    /*  4 */ {".....BBBBBs.....", ".....BBBBBs.....", "..BBBBs........."},
    /*  5 */ {"..BBBBBBBBBBBs..", "..BBBooBBooBBs..", "BBooBBooBBs....."},
    /*  6 */ {"..BBBooBBooBBs..", "..BBBooBBooBBs..", "BBooBBooBBs....."},
    /*  7 */ {"...Bsssssssss...", "...Bsssssssss...", ".Bsssssssss....."},
    /*  8 */ {".....Bsssss.....", ".....Baaaas.....", "....Bsssss......"},
    /*  9 */ {".......ss.......", ".......aa.......", ".......!!......."},
    /* 10 */ {".....Baaaas.....", ".....Bsaass.....", "......B!!sss...."},
    /* 11 */ {"...Baaaaaaaas...", "...Baaaaaaaas...", ".....B!!!!sssss."},
    /* 12 */ {"..BBBBBBBBBBBs..", "..BBBBBBBBBBBs..", ".....BBBBBBBBBBs"},
    /* 13 */ {"..BBBBBBBBBBBs..", "..BBBBBBBBBBBs..", ".....BBBBBBBBBBs"},
}};

// Magnetophora: art rows 3 to 14; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> magnetophoraBispiraRows{{
    /*  3 */ {".....BBBBBs.....", ".....BBBBBs.....", "................"},
    /*  4 */ {".....Baaaas.....", ".....Baaaas.....", "....Baaaas......"},
    /*  5 */ {"....BBBBBBBs....", "....BBBBBBBs....", ".BBBBBBBBBBBs..."},
    /*  6 */ {"..BBBBBBBBBBBs..", "..BBBBBBBBBBBs..", ".B....BB....s..."},
    /*  7 */ {".BBBBBBBBBBBBBs.", ".BBooBBBBBooBBs.", ".B.oo.BB.oo.s..."},
    /*  8 */ {".BBooBBBBBooBBs.", ".BBooBBBBBooBBs.", ".B.oo.BB.oo.s..."},
    /*  9 */ {".BBooBBBBBooBBs.", ".BBooBBBBBooBBs.", ".B.oo.BB.oo.s..."},
    /* 10 */ {".BBBBBBBBBBBBBs.", ".BBBBBBBBBBBBBs.", ".B....BB....s..."},
    /* 11 */ {".BBBBBBBBBBBBBs.", ".BBBBBBBBBBBBBs.", ".BBBBBBBBBBBs..."},
    /* 12 */ {".ssssssssssssss.", ".ssssssssssssss.", ".ssssssssssss..."},
    /* 13 */ {"................", "................", ".ss............."},
    /* 14 */ {"................", "................", "..sss..........."},
}};

// Pindle: art rows 1 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 13> pindleRows{{
    /*  1 */ {"....BBBs........", "......BBBs......", "................"},
    /*  2 */ {"...aaBBBs.......", ".....aaBBBs.....", "................"},
    /*  3 */ {"...aBBBBs.......", ".....aBBBBs.....", "................"},
    /*  4 */ {"...BBBBBs.......", ".....BBBBBs.....", "....aaBBBBBs...."},
    /*  5 */ {"....BoBBos......", ".....BoBBos.....", "....a......s...."},
    /*  6 */ {"..BBBBBBBBBs....", "...BBBoBBoBBs...", "....B.o..o.s...."},
    /*  7 */ {"...BBBBBBBs.....", "....BBBBBBBs....", "....B.o..o.s...."},
    /*  8 */ {"....BBBs........", ".....BBBs.......", "....B......s...."},
    /*  9 */ {"......Bs........", "......Bs........", "...BBBBBBBBBs..."},
    /* 10 */ {"......B.........", "......Bs........", ".....BBBs......."},
    /* 11 */ {"......B.........", "......B.........", "......Bs........"},
    /* 12 */ {"......s.........", "......s.........", "......s........."},
    /* 13 */ {"................", "......s.........", "................"},
}};

// Blotkin: art rows 2 to 13; idle, working, waiting.
constexpr std::array<CreatureArt::PictureRow, 12> blotkinRows{{
    /*  2 */ {"...sBBBs........", "................", "................"},
    /*  3 */ {"..BBBBBss.......", "...aBBBs........", "................"},
    /*  4 */ {"....BBs.........", "..BBBBBss.......", "...!BBBs........"},
    /*  5 */ {"....BBs.........", "....BBs.........", "..BBBBBss......."},
    /*  6 */ {"....BBs.........", "....BBs.........", "....BBs........."},
    /*  7 */ {"....BBs.........", "....BBs.........", "..BBBBBBBBBBBs.."},
    /*  8 */ {"..BBBBBBBBBBBs..", "..BBBBBBBBBBBs..", "..BBooBBooBBBs.."},
    /*  9 */ {"..BBooBBooBBBs..", "..BBooBBooBBBs..", "..BBooBBooBBBs.."},
    /* 10 */ {"..BBooBBooBBBs..", "..BBooBBooBBBs..", "..BBBBBBBBBBBs.."},
    /* 11 */ {"..BBBBBBBBBBBs..", "..BBBBBBBBBBBs..", "..!ssssssssss..."},
    /* 12 */ {"..ssssssssssss..", "..ssssssssssss..", ".!.....!..!....."},
    /* 13 */ {"...ssssssssss...", "..assssssssssaa.", "...........!...."},
}};

constexpr std::array<std::pair<std::string_view, CreatureArt::Picture>, 5> pictures{{
    {"steamcap-brewling", {1, steamcapBrewlingRows}},
    {"sandwaist", {3, sandwaistRows}},
    {"magnetophora-bispira", {3, magnetophoraBispiraRows}},
    {"pindle", {1, pindleRows}},
    {"blotkin", {2, blotkinRows}},
}};

} // namespace

const CreatureArt::Picture* picture(std::string_view id) {
    const auto found =
        std::ranges::find(pictures, id, &std::pair<std::string_view, CreatureArt::Picture>::first);
    return found == pictures.end() ? nullptr : &found->second;
}

const std::vector<SpeciesRecord>& all() {
    static const std::vector<SpeciesRecord> species{
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "steamcap-brewling",
                .name = "Brewling",
                .collectionID = "desk",
                .position = 1,
                .body = 0x55AEED,
                .shade = 0x4082B2,
                .idleFace = {{4, 8, 1, 1}, {8, 8, 1, 1}},
                .workingFace = {{4, 7, 1, 2}, {8, 7, 1, 2}},
                .waitingFace = {{4, 7, 1, 3}, {8, 7, 1, 3}},
                .footWorldY = 15,
            },
            *picture("steamcap-brewling")),
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "sandwaist",
                .name = "Sandwaist",
                .collectionID = "desk",
                .position = 2,
                .body = 0x44B99B,
                .shade = 0x338B74,
                .idleFace = {{5, 6, 2, 1}, {9, 6, 2, 1}},
                .workingFace = {{5, 5, 2, 2}, {9, 5, 2, 2}},
                .waitingFace = {{2, 5, 2, 2}, {6, 5, 2, 2}},
                .footWorldY = 16,
            },
            *picture("sandwaist")),
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "magnetophora-bispira",
                .name = "Magnetophora",
                .collectionID = "desk",
                .position = 3,
                .body = 0xF28135,
                .shade = 0xB66128,
                .idleFace = {{3, 8, 2, 2}, {10, 8, 2, 2}},
                .workingFace = {{3, 7, 2, 3}, {10, 7, 2, 3}},
                .waitingFace = {{3, 7, 2, 3}, {9, 7, 2, 3}},
                .footWorldY = 15,
                .alertHueExemption =
                    "The orange body lies close to the common red-orange alert; the alert is kept because it "
                    "is far more saturated and darker than the body, and every other species shares it.",
                .deviations = {"pindle-hue: the orange body may lie close to Pindle's red, because the two "
                               "never share a card menu row and their outlines differ entirely."},
            },
            *picture("magnetophora-bispira")),
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "pindle",
                .name = "Pindle",
                .collectionID = "desk",
                .position = 4,
                .body = 0xF23558,
                .shade = 0xB62842,
                .alert = 0xFF9E33,
                .idleFace = {{5, 5, 1, 1}, {8, 5, 1, 1}},
                .workingFace = {{6, 5, 1, 2}, {9, 5, 1, 2}},
                .waitingFace = {{6, 6, 1, 2}, {9, 6, 1, 2}},
                .footWorldY = 15,
            },
            *picture("pindle")),
        CreatureArt::species(
            CreatureArt::Sketch{
                .id = "blotkin",
                .name = "Blotkin",
                .collectionID = "desk",
                .position = 5,
                .body = 0xA347FF,
                .shade = 0x7A35BF,
                .idleFace = {{4, 9, 2, 2}, {8, 9, 2, 2}},
                .workingFace = {{4, 9, 2, 2}, {8, 9, 2, 2}},
                .waitingFace = {{4, 8, 2, 2}, {8, 8, 2, 2}},
                .footWorldY = 16,
            },
            *picture("blotkin")),
    };
    return species;
}

} // namespace vidav::DeskSpecies
