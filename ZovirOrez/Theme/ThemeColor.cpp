#include "ZovirOrez/Theme/ThemeColor.h"

#include <algorithm>
#include <cmath>

namespace vidav {

namespace {

double linear(double component) {
    return component <= 0.03928 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

} // namespace

double ThemeColor::relativeLuminance() const {
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

double ThemeColor::contrastRatio(const ThemeColor& other) const {
    const double mine = relativeLuminance();
    const double theirs = other.relativeLuminance();
    return (std::max(mine, theirs) + 0.05) / (std::min(mine, theirs) + 0.05);
}

} // namespace vidav
