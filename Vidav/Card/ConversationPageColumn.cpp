#include "Vidav/Card/ConversationPageColumn.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vidav::ConversationPageColumn {

double linePitch(const std::vector<double>& singleLineHeights) {
    std::optional<double> smallest;
    for (double height : singleLineHeights)
        if (height > 1 && std::isfinite(height) && (!smallest || height < *smallest))
            smallest = height;
    if (!smallest)
        return defaultPitch;
    if (*smallest > 22)
        return *smallest / std::max(std::round(*smallest / defaultPitch), 1.0);
    return *smallest;
}

Plan plan(const std::vector<double>& heights, const std::vector<double>& singleLineHeights, double spacing,
          double page) {
    Plan result;
    if (heights.empty()) {
        result.total = page;
        return result;
    }
    double y = 0;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double top = i == 0 ? 0 : y + spacing;
        result.offsets.push_back(top);
        y = top + heights[i];
    }
    if (y <= page) {
        result.total = page;
        return result;
    }
    const double overflow = y - page;
    const double pitch = linePitch(singleLineHeights);
    double cut = y;
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const double top = result.offsets[i];
        if (overflow <= top) {
            cut = top;
            break;
        }
        if (overflow < top + heights[i]) {
            const double rowPitch = heights[i] / std::max(std::round(heights[i] / pitch), 1.0);
            cut = std::min(top + rowPitch * std::ceil((overflow - top) / rowPitch), top + heights[i]);
            break;
        }
    }
    result.total = y + (cut - overflow);
    return result;
}

} // namespace vidav::ConversationPageColumn

namespace vidav::TailWindow {

Layout layout(double fullHeight, double pitch, int capLines, double fadeLines) {
    Layout result;
    const double full = std::max(fullHeight, 0.0);
    result.height = std::min(pitch * std::max(capLines, 1), full);
    result.textTop = result.height - full;
    // Lines are cut off only when the window is short of the text by more than half a point.
    result.fadeHeight = result.height + 0.5 < full ? fadeLines * pitch : 0;
    return result;
}

} // namespace vidav::TailWindow
