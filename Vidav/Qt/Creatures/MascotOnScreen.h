// Whether a mascot's item is on screen: visible (its parents too), in a window, and that window shown. The
// painters tick only while it is, so that a mascot in a closed list, a hidden bar or a window never shown
// costs no frames; its still frame is drawn all the same (a hidden window can still be grabbed).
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
    void follow(QQuickWindow* window);
    void recheck();

    QQuickItem& item_;
    std::function<void()> changed_;
    QMetaObject::Connection windowShown_;
    bool onScreen_ = false;
};

} // namespace vidav
