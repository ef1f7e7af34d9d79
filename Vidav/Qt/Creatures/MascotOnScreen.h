// Whether a mascot's item is on screen: visible (its parents too), in a window, that window shown, and some
// of it inside the window and inside every clipping item above it (a list's rows kept past its edge, a
// scrolled-away preview). The painters tick only while it is, so that a mascot in a closed list, a hidden
// bar, a row out of view or a window never shown costs no frames; its still frame is drawn all the same (a
// hidden window can still be grabbed). Where the item lies is read again at each frame of its window that
// moves something: anything that brings it into view (a scroll, a layout, a resize) draws such a frame.
#pragma once

#include <QObject>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace vidav {

class MascotOnScreen final : public QObject {
public:
    /// `changed` is told each time the answer changes, after it did.
    MascotOnScreen(QQuickItem& item, std::function<void()> changed);

    bool isOnScreen() const { return onScreen_; }

private:
    bool shownNow() const;
    bool insideClips(const QQuickWindow& window) const;
    void follow(QQuickWindow* window);
    void recheck();

    QQuickItem& item_;
    std::function<void()> changed_;
    QMetaObject::Connection windowShown_;
    QMetaObject::Connection windowFrame_;
    bool onScreen_ = false;
};

} // namespace vidav
