#include "Vidav/Card/TypingIndicatorBand.h"

#include "ZovirOrez/Support/CubicBezierCurve.h"

#include <cmath>

namespace vidav {

TypingIndicatorBand TypingIndicatorBand::forBright(bool bright) {
    if (bright)
        return {.edgeOpacity = 0.5,
                .peakOpacity = 0.8,
                .shoulder = 0.35,
                .width = 80,
                .startX = -80,
                .endX = 100};
    return {};
}

double TypingIndicatorBand::offset(double time, bool isStill) const {
    if (isStill || !std::isfinite(time))
        return startX;
    double phase = std::fmod(time, periodSeconds);
    if (phase < 0)
        phase += periodSeconds;
    const double progress = CubicBezierCurve::easeInOut().value(phase / periodSeconds);
    return startX + (endX - startX) * progress;
}

} // namespace vidav
