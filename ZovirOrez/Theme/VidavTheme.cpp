#include "ZovirOrez/Theme/VidavTheme.h"

#include "ZovirOrez/Theme/Fnv1a64.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace vidav::VidavTheme {

namespace {

/// The hue's colour: chroma 0.24 over a floor of 0.56, so every channel lies in 0.56...0.80.
ThemeColor hueColor(double hue, double alpha) {
    constexpr double chroma = 0.24;
    constexpr double floor = 0.56;
    const double sector = hue / 60;
    const double x = chroma * (1 - std::abs((sector - 2 * std::trunc(sector / 2)) - 1));
    double red = 0, green = 0, blue = 0;
    if (sector < 1) {
        red = chroma, green = x;
    } else if (sector < 2) {
        red = x, green = chroma;
    } else if (sector < 3) {
        green = chroma, blue = x;
    } else if (sector < 4) {
        green = x, blue = chroma;
    } else if (sector < 5) {
        red = x, blue = chroma;
    } else {
        red = chroma, blue = x;
    }
    return {red + floor, green + floor, blue + floor, alpha};
}

ThemeColor labelHue(std::string_view label, double alpha) {
    return hueColor(workspaceHueRing[fnv1a64(label) & 7], alpha);
}

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

std::span<const ThemeRole> textualRoles() {
    static const std::vector<ThemeRole> roles = [] {
        std::vector<ThemeRole> textual;
        std::copy_if(allRoles.begin(), allRoles.end(), std::back_inserter(textual),
                     [](const ThemeRole& role) { return role.isTextual; });
        return textual;
    }();
    return roles;
}

ThemeColor workspaceHue(std::string_view label) {
    return labelHue(label, 1.0);
}

ThemeColor workspaceWash(std::string_view label) {
    return labelHue(label, 0.07);
}

ThemeColor workspaceWashBorder(std::string_view label) {
    return labelHue(label, 0.10);
}

std::optional<ThemeColor> modelTier(std::string_view family) {
    if (family == "opus")
        return modelOpus;
    if (family == "sonnet")
        return modelSonnet;
    if (family == "fable")
        return modelFable;
    if (family == "haiku")
        return modelHaiku;
    return std::nullopt;
}

ThemeColor toolAccent(std::string_view toolName) {
    const std::string tool = lowered(toolName);
    if (tool == "bash")
        return {0.4, 1.0, 0.5};
    if (tool == "edit" || tool == "write")
        return {0.5, 0.7, 1.0};
    if (tool == "read")
        return {0.9, 0.8, 0.4};
    if (tool == "grep" || tool == "glob")
        return {0.8, 0.6, 1.0};
    if (tool == "agent")
        return {1.0, 0.6, 0.4};
    return white.withAlpha(0.7);
}

ThemeColor toolDetailAccent(std::string_view toolName) {
    const std::string tool = lowered(toolName);
    if (tool == "grep")
        return {0.9, 0.6, 0.9};
    if (tool == "glob")
        return {0.6, 0.8, 1.0};
    return {0.6, 0.7, 0.9};
}

} // namespace vidav::VidavTheme
