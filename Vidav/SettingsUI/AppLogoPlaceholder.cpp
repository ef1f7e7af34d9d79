#include "Vidav/SettingsUI/AppLogoPlaceholder.h"

namespace vidav::AppLogoPlaceholder {

std::vector<Shape> shapes(double width, double height, bool showBackground, ThemeColor orange) {
    const double inset = 0.1 * width;
    const double innerWidth = width - 2 * inset;
    const double innerHeight = height - 2 * inset;
    const double unit = innerWidth / 16;
    const ThemeColor white{1, 1, 1};
    const auto at = [&](double x, double y, double w, double h, double radius, ThemeColor color) {
        return Shape{inset + x * unit, inset + y * unit, w * unit, h * unit, radius, color};
    };
    std::vector<Shape> picture;
    if (showBackground)
        picture.push_back({inset, inset, innerWidth, innerHeight, 0.22 * innerWidth, white});
    const double grey = showBackground ? 0.1 : 0.5;
    picture.push_back(at(3, 6, 10, 4, 2 * unit, ThemeColor{grey, grey, grey}));
    picture.push_back(at(5, 7, 2, 2, 0, orange));
    picture.push_back(at(9, 7, 2, 2, 0, orange));
    picture.push_back(at(6, 7, 1, 1, 0, white));
    picture.push_back(at(10, 7, 1, 1, 0, white));
    return picture;
}

} // namespace vidav::AppLogoPlaceholder
