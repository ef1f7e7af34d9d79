// Qt Quick sends a synthetic hover at the last pointer position after every frame that changed an item, so
// that an item moving under a still pointer learns that it is now under it. A frame that only repaints
// content in place (a mascot's next pose) moves nothing, and the synthetic hover then walks every
// hover-enabled item of the window for nothing: with the list open over sleeping mascots, a sixth of each
// frame's cost. The gate lets Qt send it only when the frame moves something
// (Vidav/Qt/Support/FrameMotion.h).
#pragma once

#include <QObject>

class QQuickWindow;

namespace vidav {

class FrameHoverGate final : public QObject {
public:
    /// Watches `window`'s frames for its lifetime; owned by the window.
    static void install(QQuickWindow& window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FrameHoverGate(QQuickWindow& window);

    QQuickWindow& window_;
};

} // namespace vidav
