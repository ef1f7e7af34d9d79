#include "Vidav/Panel/ZidizeWidth.h"

#include <algorithm>

namespace vidav::ZidizeWidth {

double scale(const ZidizeWidthInputs& in) {
    return static_cast<double>(std::clamp(in.collapsedWidthScale, 50LL, 150LL));
}

double scaled(const ZidizeWidthInputs& in) {
    return in.notchW * scale(in) / 100;
}

double base(const ZidizeWidthInputs& in) {
    return in.hasNotch ? std::max(in.notchW, scaled(in)) : scaled(in);
}

double wing(const ZidizeWidthInputs& in) {
    return std::min(in.notchHeight - 6, 27.0) + 10;
}

double maxWidth(const ZidizeWidthInputs& in) {
    return std::min(in.screenWidth - 40, 620.0);
}

bool showBar(const ZidizeWidthInputs& in) {
    return !in.sessionsEmpty && (!in.hideWhenNoSession || in.activeSessionCount > 0);
}

double needsYouExtra(const ZidizeWidthInputs& in, const std::optional<PillDisplay>& pill) {
    if (pill && pill->tone == PillTone::needsYou)
        return PillMetrics::reservation(pill->text.value_or(""), in.textWidth);
    if (in.pillWidthLit && in.pillFarewellText)
        return PillMetrics::reservation(*in.pillFarewellText, in.textWidth);
    return 0;
}

double panelWidth(const ZidizeWidthInputs& in, const std::optional<PillDisplay>& pill) {
    if (in.sessionsEmpty && !in.hideWhenNoSession)
        return base(in) + 2 * wing(in) + (in.idleHovered ? idleHoverExtra : 0);
    if (in.sessionsEmpty)
        return in.hasNotch ? base(in) - 20 : scaled(in);
    if (showBar(in) && !in.surfaceCollapsed)
        return std::min(maxWidth(in), std::max(base(in) + 200, 580.0));
    double sum = base(in) + 2 * wing(in);
    if (in.status == AgentActivity::working || in.status == AgentActivity::workingBackground ||
        in.status == AgentActivity::needsInput)
        sum += 8;
    if (in.displayedToolStatus)
        sum += in.hasNotch ? 126 : 0.04 * in.screenWidth;
    if (showBar(in) && in.surfaceCollapsed && in.prehover)
        sum += 7;
    sum += needsYouExtra(in, pill);
    return std::min(maxWidth(in), sum);
}

} // namespace vidav::ZidizeWidth
