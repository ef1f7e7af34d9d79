// One colour of the interface: sRGB components and an opacity, not premultiplied, as plain numbers. Nothing
// clamps them; a view turns them into a display colour as they stand.
#pragma once

#include <cstdint>

namespace vidav {

struct ThemeColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    constexpr ThemeColor() = default;
    constexpr ThemeColor(double red, double green, double blue, double alpha = 1)
        : red(red), green(green), blue(blue), alpha(alpha) {}

    /// From 0xRRGGBB; the top eight bits are ignored.
    static constexpr ThemeColor hex(std::uint32_t value, double alpha = 1) {
        return {((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0, (value & 0xFF) / 255.0, alpha};
    }

    constexpr ThemeColor withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }

    /// Laid over `background` by this colour's own alpha; opaque. The background's alpha is not read.
    constexpr ThemeColor compositedOver(const ThemeColor& background) const {
        const auto mix = [this](double own, double under) { return own * alpha + under * (1 - alpha); };
        return {mix(red, background.red), mix(green, background.green), mix(blue, background.blue), 1};
    }

    /// WCAG 2.0's relative luminance (its 0.03928 threshold); alpha is ignored.
    double relativeLuminance() const;
    /// WCAG 2.0's contrast ratio, 1 to 21, the same either way round.
    double contrastRatio(const ThemeColor& other) const;

    bool operator==(const ThemeColor&) const = default;
};

} // namespace vidav
