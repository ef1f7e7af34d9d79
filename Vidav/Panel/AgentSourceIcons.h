// Which art stands for an agent source: the icon file of each source, the sources drawn in a light and a dark
// variant, the settings tiles drawn as a silhouette, the monogram of a source without art, and the cache
// keys.
//
// Only the choices live here; the Qt side loads the files and paints (Vidav/Qt/Panel/CliIconProvider).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::AgentSourceIcons {

/// The folder, under the application's resources, that holds "<base name>.png" files.
inline constexpr std::string_view iconFolder = "cli-icons";

/// A source's light and dark icon files.
struct AppearanceVariants {
    std::string_view light;
    std::string_view dark;
};

/// The art of a settings tile: an icon file drawn as a white silhouette, `box` of the tile's side.
struct TileArt {
    std::string_view file;
    double box = 0;
};

/// The icon file's base name for a source id (matched exactly), absent for a source without art.
std::optional<std::string_view> iconFile(std::string_view source);

std::optional<AppearanceVariants> appearanceVariants(std::string_view source);

std::optional<TileArt> tileArt(std::string_view source);

/// The tile the application draws for a built-in agent in place of art it does not ship: its own fill and
/// ink (0xRRGGBB) and one or two letters. No two built-in agents share a fill or, compared without case,
/// letters, so a list of cards reads by agent at a glance; no fill comes near the desktop's mark colours.
struct DrawnMark {
    std::string_view letters;
    std::uint32_t fill = 0;
    std::uint32_t ink = 0xFFFFFF;

    bool operator==(const DrawnMark&) const = default;
};

/// The drawn tile of a built-in source (matched exactly); absent for a user-defined agent, which gets the
/// monogram.
std::optional<DrawnMark> drawnMark(std::string_view source);

/// The monogram's letter: the first character of the id once full stops are trimmed from both ends,
/// upper-cased; empty when nothing is left.
std::string monogramLetter(std::string_view source);

/// The id's Unicode scalars folded as h = (h × 31 + scalar) mod 2^31.
std::uint32_t monogramFold(std::string_view source);

/// The monogram's hue in 0..1: (fold mod 360) / 360.
double monogramHue(std::string_view source);

/// Whether an image of `size` can be made and cached: finite, positive and at most `maxSize`.
bool isDrawableSize(double size);
inline constexpr double maxSize = 4096;

/// "<source>_<size truncated toward zero>", so sizes with one integer part share an image; absent for a size
/// that is not drawable (its integer part would be undefined or absurd).
std::optional<std::string> cacheKey(std::string_view source, double size);

} // namespace vidav::AgentSourceIcons
