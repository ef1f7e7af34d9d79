#include "Vidav/Qt/Creatures/MascotOnScreen.h"

#include "Vidav/Panel/ScrollViewport.h"
#include "Vidav/Qt/Support/FrameMotion.h"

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

namespace {

/// `rect` of `item`'s coordinates in its parent's. Most items only sit at a place in their parent: adding it
/// spares the two walks to the window's root that each of Qt's mappings makes, at every frame of every
/// mascot.
QRectF inParent(const QQuickItem& item, const QRectF& rect) {
    auto transforms = const_cast<QQuickItem&>(item).transform();
    if (item.rotation() == 0 && item.scale() == 1 && transforms.count(&transforms) == 0)
        return rect.translated(item.position());
    return item.mapRectToItem(item.parentItem(), rect);
}

} // namespace

bool MascotOnScreen::insideClips(const QQuickWindow& window) const {
    // An item of no size still stands for the point it sits at. The part of it shown is carried up the
    // parents, cut by each one that clips, to the window's root item and the window's own bounds.
    QRectF shown(0, 0, std::max(item_.width(), 1.0), std::max(item_.height(), 1.0));
    const QQuickItem* at = &item_;
    for (const QQuickItem* above = item_.parentItem(); above != nullptr && !shown.isEmpty();
         at = above, above = above->parentItem()) {
        shown = inParent(*at, shown);
        if (!above->clip())
            continue;
        const QRectF clip = above->clipRect();
        if (above->inherits("QQuickFlickable")) {
            // A scroll view keeps the mascots of rows just past its edges going, so that a row scrolled
            // into view is already moving; from here on the scroll view's own visible part decides.
            const bool near =
                ScrollViewport::isNearViewport({shown.x(), shown.y(), shown.width(), shown.height()},
                                               {clip.x(), clip.y(), clip.width(), clip.height()});
            shown = near ? clip : QRectF();
        } else {
            shown = shown.intersected(clip);
        }
    }
    // `shown` is in the top item's coordinates now (the window's content item: a walk of none).
    return !at->mapRectToScene(shown).intersected(QRectF(QPointF(0, 0), window.size())).isEmpty();
}

void MascotOnScreen::follow(QQuickWindow* window) {
    disconnect(windowShown_);
    disconnect(windowFrame_);
    if (window == nullptr)
        return;
    windowShown_ = connect(window, &QWindow::visibleChanged, this, &MascotOnScreen::recheck);
    // Before the frame's sync, so that a mascot coming into view paints in the same frame. A frame that only
    // repaints (the mascots' own next poses, most of all) cannot move one into view or out of it.
    windowFrame_ = connect(window, &QQuickWindow::afterAnimating, this, [this, window] {
        if (FrameMotion::movesSomething(*window))
            recheck();
    });
}

void MascotOnScreen::recheck() {
    const bool onScreen = shownNow();
    if (onScreen == onScreen_)
        return;
    onScreen_ = onScreen;
    changed_();
}

} // namespace vidav
