#include "Vidav/CardControls/PriorityMark.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vidav::PriorityMarkStyle {

PriorityMarkFrame frame(const std::optional<PriorityMarkMotion>& motion) {
    if (!motion)
        return {};
    const double p = std::clamp(motion->t, 0.0, 1.0);
    if (motion->kind == PriorityMarkMotion::Kind::settle) {
        const double rest = std::pow(1 - p, 3);
        return {1 - rest, 1 + (settleFromScale - 1) * rest};
    }
    return {0.55 + 0.45 * (1 - std::cos(2 * std::numbers::pi * p)) / 2, 1};
}

bool entryAnimates(bool wasMarked, bool isMarked, bool reduceMotion) {
    return isMarked && !wasMarked && !reduceMotion;
}

} // namespace vidav::PriorityMarkStyle
