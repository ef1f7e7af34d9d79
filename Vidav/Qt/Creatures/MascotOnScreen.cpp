#include "Vidav/Qt/Creatures/MascotOnScreen.h"

#include <QQuickItem>
#include <QQuickWindow>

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
    return item_.isVisible() && window != nullptr && window->isVisible();
}

void MascotOnScreen::follow(QQuickWindow* window) {
    disconnect(windowShown_);
    if (window != nullptr)
        windowShown_ = connect(window, &QWindow::visibleChanged, this, &MascotOnScreen::recheck);
}

void MascotOnScreen::recheck() {
    const bool onScreen = shownNow();
    if (onScreen == onScreen_)
        return;
    onScreen_ = onScreen;
    changed_();
}

} // namespace vidav
