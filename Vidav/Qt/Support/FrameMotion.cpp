#include "Vidav/Qt/Support/FrameMotion.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickwindow_p.h>

namespace vidav::FrameMotion {

bool movesSomething(const QQuickWindow& window) {
    for (QQuickItem* item = QQuickWindowPrivate::get(&window)->dirtyItemList; item != nullptr;) {
        const QQuickItemPrivate* state = QQuickItemPrivate::get(item);
        if ((state->dirtyAttributes & ~QQuickItemPrivate::Content) != 0)
            return true;
        item = state->nextDirtyItem;
    }
    return false;
}

} // namespace vidav::FrameMotion
