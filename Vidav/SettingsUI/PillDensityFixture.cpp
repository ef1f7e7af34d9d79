#include "Vidav/SettingsUI/PillDensityFixture.h"

#include <algorithm>
#include <cmath>

namespace vidav::PillDensityFixture {

Geometry geometry(const std::optional<ScreenFacts>& mainScreen) {
    if (!mainScreen)
        return Geometry{};
    return Geometry{mainScreen->hasNotch, mainScreen->notchW, mainScreen->screenWidth};
}

double estimate(const Geometry& geometry, long long widthScale) {
    const double percent = static_cast<double>(std::clamp<long long>(widthScale, 50, 150));
    const double scaled = geometry.notchW * percent / 100;
    const double zidize = geometry.hasNotch ? std::max(geometry.notchW, scaled) : scaled;
    const double panel = std::min(geometry.screenWidth - 40, 620.0);
    const double extra = geometry.hasNotch ? 126 : 0.04 * geometry.screenWidth;
    return std::min(panel, zidize + 72 + 8 + extra);
}

double scale(double bandWidth, const Geometry& geometry, long long widthScale) {
    if (!(bandWidth > 0))
        return 1;
    const double estimated = estimate(geometry, widthScale);
    if (!(estimated > 0) || !std::isfinite(estimated))
        return 1;
    return std::clamp((bandWidth - 40) / estimated, 0.5, 1.0);
}

} // namespace vidav::PillDensityFixture
