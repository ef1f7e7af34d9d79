// What the panel's window controller needs from a window system: the screens, one frameless panel window
// and its ordering, transparency and input, the pointer, and animations of the window's alpha and frame.
//
// The controller decides; the backend only does what it is told. The application's backend is a Qt Quick
// window with its X11 properties set over xcb; the tests use a recording fake.
#pragma once

#include "Vidav/Panel/PanelScreen.h"
// PanelPoint, a point in Qt's logical screen space.
#include "Vidav/Panel/PanelTooltipCenter.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace vidav {

/// The timing of one animation phase.
enum class PanelAnimationCurve {
    easeInOut,
    /// The drop of the screen hop: a cubic Bézier through (0.16, 1) and (0.3, 1).
    hopDrop,
};

/// One animation of the panel window to `alpha` and `frame` over `duration` seconds.
struct PanelWindowAnimation {
    double alpha = 1;
    PanelRect frame;
    double duration = 0;
    PanelAnimationCurve curve = PanelAnimationCurve::easeInOut;

    bool operator==(const PanelWindowAnimation&) const = default;
};

class PanelWindowBackend {
public:
    virtual ~PanelWindowBackend() = default;

    /// The connected screens in the system's order, and the one the automatic choice prefers.
    virtual std::vector<PanelScreen> screens() const = 0;
    virtual std::size_t preferredScreen() const = 0;

    /// Creates the panel window of `size` with its content built for `screen`: frameless, transparent, above
    /// other windows, on every desktop, out of the task bar and pager. Not shown yet.
    virtual void createPanel(PanelSize size, const PanelScreen& screen) = 0;
    /// Builds the panel's content anew for `screen`.
    virtual void rebuildContent(const PanelScreen& screen) = 0;

    virtual PanelRect frame() const = 0;
    virtual void setFrame(const PanelRect& frame) = 0;

    /// Whether the window is shown as far as we know (Qt's view), and whether the X server shows it; the two
    /// differ for a ghost.
    virtual bool isOrderedIn() const = 0;
    virtual bool isViewable() const = 0;
    /// Shows the window without taking the focus.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    /// Hidden by rule: input passes through, no focus is taken, accessibility does not see it. The alpha is
    /// the controller's to set.
    virtual void setHiddenByRule(bool hidden) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    /// Runs `animation`, then calls `done` on a later turn of the main queue.
    virtual void animate(const PanelWindowAnimation& animation, std::function<void()> done) = 0;

    /// Whether the user asked for less motion.
    virtual bool reduceMotion() const = 0;
    /// Whether the active window covers `screen` in full screen.
    virtual bool isActiveSpaceFullscreen(const PanelScreen& screen) const = 0;
    /// The pointer's position now.
    virtual PanelPoint pointer() const = 0;
};

} // namespace vidav
