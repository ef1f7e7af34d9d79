// The caption under the sections while the focus lens is on: what the lens keeps out of view, or that
// nothing is left in focus.
#pragma once

#include "ZovirOrez/SessionList/FocusLens.h"

#include <string>

namespace vidav {

class L10n;

namespace FocusResidueLine {

/// "1 group · 3 cards out of focus", "Nothing in focus · 2 groups out of focus", or empty with nothing
/// out of focus and something left.
std::string words(const FocusResidue& residue, bool nothingLeft, const L10n& l10n);

} // namespace FocusResidueLine

} // namespace vidav
