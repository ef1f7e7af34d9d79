#include "Vidav/SettingsUI/GalleryInk.h"

#include "ZovirOrez/Theme/VidavTheme.h"

namespace vidav {

ThemeColor GalleryInk::mix(const ThemeColor& a, const ThemeColor& b, double weight) {
    const auto channel = [weight](double own, double other) { return weight * own + (1 - weight) * other; };
    return {channel(a.red, b.red), channel(a.green, b.green), channel(a.blue, b.blue), 1};
}

const ThemeColor& GalleryInk::lightSheet() {
    static const ThemeColor sheet = mix(VidavTheme::surface, VidavTheme::panelTop, 0.97);
    return sheet;
}

const ThemeColor& GalleryInk::lightInk() {
    static const ThemeColor ink = VidavTheme::panelTop;
    return ink;
}

const ThemeColor& GalleryInk::lightName() {
    static const ThemeColor name = mix(lightInk(), lightSheet(), 0.85);
    return name;
}

ThemeColor GalleryInk::name() const {
    return scheme == Scheme::dark ? VidavTheme::textPrimary : lightName();
}

} // namespace vidav
