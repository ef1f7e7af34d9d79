// The mark drawn over a card's mascot: what about the session wants a look first.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vidav {

enum class PanelOverlayGlyph { failure, permission, question, seal };

/// What the glyph draws: a multiplication sign, "!", "?" and a tick.
[[nodiscard]] constexpr std::string_view glyphText(PanelOverlayGlyph glyph) {
    constexpr std::array<std::string_view, 4> texts = {"\u00d7", "!", "?", "\u2713"};
    return texts[static_cast<std::size_t>(glyph)];
}

} // namespace vidav
