#include "Vidav/Card/CardDwellZone.h"

#include <algorithm>

namespace vidav {

bool CardDwellZone::contains(double x, double y, bool wellOpen, double wellHeight) const {
    const Rect& row = rowFrame;
    const Rect& run = runFrame;
    Rect base = row;
    if (!row.isZero() && !run.isZero() && run.x > row.x &&
        row.contains(run.x + run.width / 2, run.y + run.height / 2))
        base = Rect{row.x, row.y, run.x - row.x, row.height};
    if (base.contains(x, y))
        return true;
    if (!wellOpen)
        return false;
    if (laneFrame.contains(x, y))
        return true;
    if (!wellFrame.isZero()) {
        Rect well = wellFrame;
        well.height = std::max(well.height, (wellHeight > 0 ? wellHeight : 140.0) + 3);
        if (well.contains(x, y))
            return true;
    }
    if (!laneFrame.isZero() && !wellFrame.isZero()) {
        const double laneBottom = laneFrame.y + laneFrame.height;
        if (laneBottom < wellFrame.y) {
            const Rect bridge{laneFrame.x, laneBottom, laneFrame.width, wellFrame.y - laneBottom};
            if (bridge.contains(x, y))
                return true;
        }
    }
    return false;
}

void CardDwellZone::moved(double x, double y, bool hoverEnabled, bool dragActive, bool wellOpen,
                          double wellHeight) {
    if (!hoverEnabled || dragActive)
        return;
    settle(contains(x, y, wellOpen, wellHeight));
}

void CardDwellZone::ended(bool hoverEnabled) {
    if (!inside_)
        return;
    inside_ = false;
    if (hoverEnabled && tell_)
        tell_(false);
}

void CardDwellZone::settle(bool inside) {
    if (inside == inside_)
        return;
    inside_ = inside;
    if (tell_)
        tell_(inside);
}

} // namespace vidav
