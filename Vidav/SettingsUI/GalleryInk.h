// The colour of a creature's name in the Mascots page's gallery: the theme's primary text on a dark sheet,
// and on a light sheet a fixed dark grey mixed from the theme's own tokens, so the name reads on the light
// settings window whatever the desktop's accent.
#pragma once

#include "ZovirOrez/Theme/ThemeColor.h"

namespace vidav {

struct GalleryInk {
    enum class Scheme { light, dark };
    Scheme scheme = Scheme::light;

    /// `surface` over the panel's top, 97 to 3: an opaque near-white.
    static const ThemeColor& lightSheet();
    /// The panel's top, as it stands.
    static const ThemeColor& lightInk();
    /// `lightInk` and `lightSheet`, 85 to 15: a grey of 0.1455 on each channel.
    static const ThemeColor& lightName();

    /// Red, green and blue of `a` weighted `weight` against `b`'s; always opaque, whatever the alphas.
    static ThemeColor mix(const ThemeColor& a, const ThemeColor& b, double weight);

    ThemeColor name() const;
};

} // namespace vidav
