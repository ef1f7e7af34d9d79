// The mark drawn over a card's mascot: what about the session wants a look first.
#pragma once

#include "ZovirOrez/Support/EnumText.h"

#include <array>

namespace vidav {

enum class PanelOverlayGlyph { failure, permission, question, seal };

/// The glyph each case draws.
constexpr std::array<EnumName<PanelOverlayGlyph>, 4> enumNames(PanelOverlayGlyph) {
    return {{{PanelOverlayGlyph::failure, "\u00d7"},
             {PanelOverlayGlyph::permission, "!"},
             {PanelOverlayGlyph::question, "?"},
             {PanelOverlayGlyph::seal, "\u2713"}}};
}

} // namespace vidav
