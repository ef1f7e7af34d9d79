// How the built-in species are written down: each picture is kept as the text rows a person draws, one
// character per cell, and the run tables, the palettes' derived colours and the rhythm come from it here,
// once, when a species is first asked for.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::CreatureArt {

/// The three poses of a species, row by row from art row `firstRow`: each row holds the idle, the working
/// and the waiting picture of that row, 16 characters each. Rows outside are empty. A cell is "B" body,
/// "s" or "S" shade, "a" or "A" accent, "!" or "X" alert ink, "o" an eye cell of the pose's face, "."
/// empty; an eye cell is empty art too, its letter only shows the drawing's intent.
using PictureRow = std::array<std::string_view, 3>;
struct Picture {
    std::int64_t firstRow = 0;
    std::span<const PictureRow> rows;
};

enum class Pose { idle = 0, working = 1, waiting = 2 };

/// The tone a picture character paints, or absent for an empty or eye cell (and any other character).
std::optional<CreatureTone> toneOf(char cell);
/// The maximal runs of equal tone in `rows` (art row `firstRow` first), row by row from the top and left to
/// right within a row.
std::vector<CreatureRun> runsOfRows(std::int64_t firstRow, std::span<const std::string_view> rows);
/// The runs of one pose of `picture`.
std::vector<CreatureRun> runs(const Picture& picture, Pose pose);

/// An 8-bit sRGB colour given as 0xRRGGBB, each component byte / 255 exactly.
CreatureRGB hex(std::uint32_t rgb);
/// Each component raised by `amount`, at most 1.
CreatureRGB lightened(CreatureRGB colour, double amount);
/// The colour of `colour`'s hue at HSV `saturation` and `value`: with m and M its smallest and largest
/// component, each component c becomes lo + (value - lo)·(c - m)/(M - m), lo = value·(1 - saturation).
/// A grey, which has no hue, gives the grey `value`.
CreatureRGB withHue(CreatureRGB colour, double saturation, double value);

/// The motion timing the k-th species of every collection carries (k = 1...5).
CreatureRhythm rhythmPreset(int position);

/// What distinguishes one built-in species; the rest follows from the collection's rules.
struct Sketch {
    std::string id;
    std::string name;
    std::string collectionID;
    int position = 1; ///< place in its collection, which picks the rhythm
    std::uint32_t body = 0;
    std::uint32_t shade = 0;
    double accentLift = 0.12;
    std::uint32_t alert = 0xFF3D00;
    std::optional<CreatureRGB> eye; ///< black when absent
    CreatureFace idleFace;
    CreatureFace workingFace;
    CreatureFace waitingFace;
    double footWorldY = 0;
    CreaturePoint bangAnchor{13, 4};
    std::optional<std::string> alertHueExemption;
    std::vector<std::string> deviations;
};

/// The species a sketch and its picture describe: the keyboard takes the body's hue at saturation 0.35 and
/// value 0.18 (slab) and 0.30 and 0.42 (keys), the accent is the body lightened.
SpeciesRecord species(Sketch sketch, const Picture& picture);

} // namespace vidav::CreatureArt
