#include "Vidav/Qt/Support/FrameHoverGate.h"

#include "Vidav/Qt/Support/FrameMotion.h"

#include <QEvent>
#include <QQuickWindow>
#include <QtQuick/private/qquickdeliveryagent_p_p.h>
#include <QtQuick/private/qquickwindow_p.h>

namespace vidav {

namespace {

void setFrameHover(QQuickWindow& window, bool enabled) {
    if (QQuickDeliveryAgentPrivate* agent = QQuickWindowPrivate::get(&window)->deliveryAgentPrivate())
        agent->frameSynchronousHoverEnabled = enabled;
}

} // namespace

void FrameHoverGate::install(QQuickWindow& window) {
    window.installEventFilter(new FrameHoverGate(window));
}

FrameHoverGate::FrameHoverGate(QQuickWindow& window) : QObject(&window), window_(window) {
    // A frame not asked for by an update request (an expose) gets Qt's own behaviour: the choice holds
    // only for the frame it was made for.
    connect(&window, &QQuickWindow::afterAnimating, this, [this] { setFrameHover(window_, true); });
}

bool FrameHoverGate::eventFilter(QObject* watched, QEvent* event) {
    // The frame begins with the synthetic hover, before its polish, so the items Qt looks at then are the
    // ones waiting now.
    if (watched == &window_ && event->type() == QEvent::UpdateRequest)
        setFrameHover(window_, FrameMotion::movesSomething(window_));
    return false;
}

} // namespace vidav
