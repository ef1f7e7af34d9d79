#include "Vidav/SessionList/NeedsYouZone.h"

#include <algorithm>

namespace vidav::NeedsYouZone {

RowLook rowLook(bool cooling, double warmth) {
    if (!cooling)
        return {};
    const double w = std::clamp(warmth, 0.0, 1.0);
    return {0.15 + 0.85 * w, 0.5 + 0.5 * w, false};
}

std::string headerTitle(const std::string& label, int count) {
    if (count < 1)
        return label;
    return label + " \u00b7 " + std::to_string(count);
}

} // namespace vidav::NeedsYouZone
