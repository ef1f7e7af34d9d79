#include "Vidav/Panel/ScrollViewport.h"

namespace vidav::ScrollViewport {

bool isNearViewport(const PanelRect& item, const PanelRect& visible) {
    if (!(item.width > 0) || !(item.height > 0))
        return true;
    const double top = visible.top() - nearMargin;
    const double bottom = visible.bottom() + nearMargin;
    return item.left() < visible.right() && item.right() > visible.left() && item.top() < bottom &&
           item.bottom() > top;
}

} // namespace vidav::ScrollViewport
