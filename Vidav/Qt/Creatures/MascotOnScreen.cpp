#include "Vidav/Qt/Creatures/MascotOnScreen.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace vidav {

MascotOnScreen::MascotOnScreen(QQuickItem& item, std::function<void()> changed)
    : item_(item), changed_(std::move(changed)) {
    // The item's visibility is its effective one: hiding a parent tells every item under it.
    connect(&item_, &QQuickItem::visibleChanged, this, &MascotOnScreen::recheck);
    connect(&item_, &QQuickItem::windowChanged, this, [this](QQuickWindow* window) {
        follow(window);
        recheck();
    });
    follow(item_.window());
    onScreen_ = shownNow();
}

bool MascotOnScreen::shownNow() const {
    const QQuickWindow* window = item_.window();
    return item_.isVisible() && window != nullptr && window->isVisible() && insideClips(*window);
}

bool MascotOnScreen::insideClips(const QQuickWindow& window) const {
    // An item of no size still stands for the point it sits at.
    QRectF shown =
        item_.mapRectToScene(QRectF(0, 0, std::max(item_.width(), 1.0), std::max(item_.height(), 1.0)))
            .intersected(QRectF(QPointF(0, 0), window.size()));
    for (const QQuickItem* above = item_.parentItem(); above != nullptr && !shown.isEmpty();
         above = above->parentItem())
        if (above->clip())
            shown = shown.intersected(above->mapRectToScene(above->clipRect()));
    return !shown.isEmpty();
}

void MascotOnScreen::follow(QQuickWindow* window) {
    disconnect(windowShown_);
    disconnect(windowFrame_);
    if (window == nullptr)
        return;
    windowShown_ = connect(window, &QWindow::visibleChanged, this, &MascotOnScreen::recheck);
    // Before the frame's sync, so that a mascot coming into view paints in the same frame.
    windowFrame_ = connect(window, &QQuickWindow::afterAnimating, this, &MascotOnScreen::recheck);
}

void MascotOnScreen::recheck() {
    const bool onScreen = shownNow();
    if (onScreen == onScreen_)
        return;
    onScreen_ = onScreen;
    changed_();
}

} // namespace vidav
