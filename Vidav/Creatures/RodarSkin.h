// The looks of the Vodav character: the colours of its cells, eyes and keyboard, and what a skin may add over
// the figure (band rows in a second colour, specks that twinkle and flare, a fixed shine and a highlight that
// sweeps across). Two skins ship, classic and starlight; both are built once, on first use.
#pragma once

#include "Vidav/Creatures/SpeciesRecord.h"
#include "Vidav/Creatures/VodavArt.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// A rectangle in frame cells, before the pose moves it, and its colour; `phase` shifts a speck's twinkle
/// by that fraction of its cycle (the shine ignores it).
struct RodarMark {
    double x = 0;
    double y = 0;
    double w = 1;
    double h = 1;
    CreatureRGB color;
    double phase = 0;
    bool operator==(const RodarMark&) const = default;
};

struct RodarSceneMarks {
    std::set<int> bandRows; ///< frame rows whose body, shade and patch cells take the band colour
    std::vector<RodarMark> specks;
    std::optional<RodarMark> shine;
    bool operator==(const RodarSceneMarks&) const = default;
};

/// A band of light that sweeps across the figure every `cycle` seconds, taking `duration` to cross.
struct RodarGleam {
    double cycle = 1;
    double duration = 1;
    double width = 1; ///< cells
    double slope = 0; ///< sideways shift of the band's lower edge per cell of figure height
    CreatureRGB color;
    double alpha = 1;
    double restProgress = 0; ///< the sweep's progress at t = 0
    bool operator==(const RodarGleam&) const = default;
};

/// The specks dim to `floor` and back over the first `window` seconds of every `cycle`.
struct RodarTwinkle {
    double cycle = 1;
    double window = 0;
    double floor = 1;
    bool operator==(const RodarTwinkle&) const = default;
};

/// Cross-shaped arms around each speck over the last `window` seconds of every twinkle cycle.
struct RodarFlare {
    double window = 0;
    double armLength = 0; ///< cells
    double armWidth = 0;  ///< cells
    bool operator==(const RodarFlare&) const = default;
};

struct RodarSkin {
    std::string id;
    CreatureRGB body;
    CreatureRGB shade;
    CreatureRGB patch;
    CreatureRGB detail;
    CreatureRGB eye;
    CreatureRGB alert; ///< the alarmed eyes, the "!" mark and the halo
    CreatureRGB kbBase;
    CreatureRGB kbKey;
    CreatureRGB kbHi;
    double keyFlashAlpha = 0.9;
    std::optional<CreatureRGB> band;
    std::map<RodarScene, RodarSceneMarks> marks; ///< a scene without an entry has no marks and no gleam
    std::optional<RodarTwinkle> twinkle;
    std::optional<RodarGleam> gleam;
    std::optional<RodarFlare> flare; ///< only with a twinkle
    bool operator==(const RodarSkin&) const = default;

    /// Green, with a cream belly and pink inner ears, and nothing over the figure.
    static const RodarSkin& classic();
    /// Blue, with a darker band, three specks and a white shine in every scene, twinkle, gleam and flare.
    static const RodarSkin& starlight();
    /// The skin of an id ("classic", "starlight"), null for any other.
    static const RodarSkin* named(std::string_view id);
};

} // namespace vidav
