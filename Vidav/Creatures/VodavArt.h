// The Vodav character (the Rodar variants) is drawn from hand-made text frames, 16 strings of 16 characters,
// one character per cell; here are the frames, their parse into coloured runs, eye rectangles and bounds, and
// the table of parsed frames, built once.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// The scenes the character is shown in.
enum class RodarScene { sleep, atEase, work, alert };
inline constexpr std::array<RodarScene, 4> allRodarScenes{RodarScene::sleep, RodarScene::atEase,
                                                          RodarScene::work, RodarScene::alert};

namespace VodavArt {

/// The colour class of a painted cell; the view maps each to a skin colour.
enum class Tone { body, shade, patch, detail };

/// A horizontal stretch of cells of one tone within one row (row 0 at the top).
struct Run {
    std::int64_t row = 0;
    std::int64_t col = 0;
    std::int64_t width = 1;
    Tone tone = Tone::body;
    bool operator==(const Run&) const = default;
};

struct Frame {
    std::vector<Run> runs;          ///< row by row from the top, left to right within a row
    std::vector<CreatureRect> eyes; ///< in cells, sorted by x
    CreatureRect bounds;            ///< every painted cell, eye cells included; zero when none is painted
    bool operator==(const Frame&) const = default;
};

/// One frame's text rows: "1" body, "2" shade, "3" an eye cell painted as body, "7" patch, "8" detail;
/// anything else ("." empty, "6" where the keyboard goes) is not painted.
Frame parse(std::span<const std::string_view> rows);
/// The frame `key` of `scene`; its frame "a" when the key is unknown, the empty frame when that is too.
const Frame& frame(RodarScene scene, std::string_view key);
/// The frame texts of `scene` under `key`, empty when there is none.
std::span<const std::string_view> grid(RodarScene scene, std::string_view key);

} // namespace VodavArt

} // namespace vidav
