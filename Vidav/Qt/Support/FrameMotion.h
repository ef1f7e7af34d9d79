// Whether the frame a Qt Quick window is about to draw moves anything: some item waiting for it changed its
// place, size, visibility, opacity, stacking, parent or children, and not only what it draws. A frame that
// only repaints in place (a mascot's next pose) cannot bring an item under the pointer, into a clip or out
// of one, so what follows the items' places can skip it.
#pragma once

class QQuickWindow;

namespace vidav::FrameMotion {

/// Reads the items waiting for the next frame: ask before the frame's sync, which takes them (at its
/// update request, or at `afterAnimating`, after the frame's polish has placed what it places).
bool movesSomething(const QQuickWindow& window);

} // namespace vidav::FrameMotion
