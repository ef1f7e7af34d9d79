// The outline of a folder with a tab, which the card's folder buttons stroke.
#pragma once

#include "Vidav/Card/ShapePath.h"

namespace vidav::FolderOutlineGlyph {

/// One closed outline on a 24-unit grid centred in the rectangle (x, y, width, height), scaled by its
/// smaller side: body from 3 to 21 across and 7 to 19 down with corners curved over 2 units, the tab rising
/// from (9, 5) to (11, 7). y grows downwards.
ShapePath path(double x, double y, double width, double height);

} // namespace vidav::FolderOutlineGlyph
