// The outline of the Claude agent's mark (a sunburst), read once from our own path text in the SVG path-data
// notation by a small parser of our own.
#pragma once

#include "Vidav/Card/ShapePath.h"

#include <cstddef>
#include <string_view>

namespace vidav::ClaudeLogoShape {

/// The mark in the 24 × 24 units of its path text, origin at the top left; parsed on first use.
const ShapePath& basePath();

/// The sunburst chip's drawing of the mark in the rectangle (x, y, width, height): scaled by the smaller
/// side over 24 and placed at the rectangle's top-left corner, not centred. Filled with the non-zero rule.
ShapePath chipPath(double x, double y, double width, double height);

/// Reads SVG path data: m, M, l, L, h, H, v, V, c, C, Z and z, numbers repeating the last command. Every
/// other letter is skipped with the characters after it up to the next letter, so arcs and quadratic and
/// smooth curves draw nothing. Never fails and always ends: unreadable parts give fewer segments.
ShapePath parseSVGPath(std::string_view text);

/// The number at `cursor` after spaces and commas: an optional "-", digits, at most one "." and digits (so
/// ".5.5" is two numbers); no "+" and no exponent. 0 when nothing readable stands there; `cursor` ends
/// past what was read.
double readNumber(std::string_view text, std::size_t& cursor);
/// Whether a number starts at `cursor` after spaces and commas: a "-", a "." or a digit.
bool numberFollows(std::string_view text, std::size_t cursor);

} // namespace vidav::ClaudeLogoShape
