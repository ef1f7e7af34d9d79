// The plain window base of the few ordinary windows the application opens on its own (the first-run window,
// what's new): a titled window with only a close button, centred just below the top of the work area, its
// height following its content with the top edge kept, and callers that wait until it has closed.
#pragma once

#include "Vidav/DeskWindow/ClosingWindow.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class MainQueue;

/// A rectangle on the desktop in logical pixels, y growing downwards as on X11.
struct DeskRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double midX() const { return x + width / 2; }
    bool operator==(const DeskRect&) const = default;
};

struct DeskSize {
    double width = 0;
    double height = 0;
    bool operator==(const DeskSize&) const = default;
};

enum class DeskAppearance {
    light,
    dark,
};

/// What a new window is built with.
struct DeskWindowLook {
    DeskSize contentSize;
    DeskAppearance appearance = DeskAppearance::light;
    ThemeColor background;
    /// Already looked up in the user's language.
    std::string title;
    bool operator==(const DeskWindowLook&) const = default;
};

/// What the window system does for a controller: the Qt window in the application, a recording fake in
/// tests. Every member runs on the main thread.
class DeskWindowHost {
public:
    virtual ~DeskWindowHost() = default;
    /// Builds a new window with new content (its owner's builder makes it), titled, closable only, at the
    /// look's content size, not yet shown. When the window starts to close, the host calls
    /// `DeskWindowController::windowWillClose()`; when the content's height changes, `contentMeasured`.
    virtual void buildWindow(const DeskWindowLook& look) = 0;
    /// Shows the window, raises it and gives it the keyboard.
    virtual void frontWindow() = 0;
    virtual void closeWindow() = 0;
    /// The window's frame, title bar included; none without a window.
    virtual std::optional<DeskRect> windowFrame() const = 0;
    /// Moves the frame's top-left corner.
    virtual void moveWindowFrame(double x, double y) = 0;
    /// Resizes the content; the frame's top-left corner stays.
    virtual void setContentSize(DeskSize size) = 0;
    /// The work area (screen less panels) of the window's screen, else of the primary screen; none without a
    /// screen.
    virtual std::optional<DeskRect> windowScreenArea() const = 0;
    /// The primary screen's work area; none without a screen.
    virtual std::optional<DeskRect> mainScreenArea() const = 0;
    /// The application shows as an ordinary one while the window is open (its mark on the window and its
    /// taskbar entry).
    virtual void presentAsRegularApplication() = 0;
    /// A titled window of the application (this one or another, such as the settings window) is visible.
    virtual bool titledWindowVisible() const = 0;
    /// The application goes back to its panel and tray presence only.
    virtual void presentAsAccessoryApplication() = 0;
    /// The bottom edge of the always-on-top panel's window (its expanded height) on the window's screen;
    /// none where no panel shows.
    virtual std::optional<double> panelBottom() const { return std::nullopt; }
};

/// On the main thread. A subclass gives the size, look and title key; its Qt side gives the content.
class DeskWindowController : public ClosingWindow {
public:
    using Action = std::function<void()>;

    /// The work area's top edge to the window's top edge.
    static constexpr double topInset = 8;
    /// The least room left below a window that follows its content.
    static constexpr double heightMargin = 80;
    /// The tallest a window may follow its content without a screen.
    static constexpr double heightWithoutScreen = 820;

    DeskWindowController() = default;
    ~DeskWindowController() override;
    DeskWindowController(const DeskWindowController&) = delete;
    DeskWindowController& operator=(const DeskWindowController&) = delete;

    /// The window system and the queue the closing steps run on. Until then `show()` only logs.
    void install(DeskWindowHost& host, MainQueue& mainQueue);
    /// Forgets the host (before it goes); a window still open is no longer tracked.
    void uninstall();

    virtual DeskSize contentSize() const { return {480, 300}; }
    virtual DeskAppearance windowAppearance() const { return DeskAppearance::light; }
    virtual ThemeColor backgroundColor() const { return deskBackground(); }
    virtual std::string windowTitleKey() const { return ""; }

    /// 97 % of the theme's surface and 3 % of the panel's top, opaque.
    static ThemeColor deskBackground();

    /// A window is open (from the first `show()` until it starts closing).
    bool hasWindow() const { return open_; }

    /// Opens the window, or brings the open one to the front without rebuilding or moving it.
    void show();
    /// Closes the open window; nothing without one.
    void close();
    /// Centres the window just below the top of its screen's work area and of the panel, which stays above
    /// every window; nothing without a window or a screen.
    void placeBelowMenuBar();
    /// The top edge for a window of `height` that would stand at `wanted` in `area`: `topInset` below the
    /// panel's bottom where it would reach under the panel, and moved up, no higher than the area's top,
    /// where it would run past the area's bottom.
    [[nodiscard]] static double clearOfPanel(const DeskRect& area, double height, double wanted,
                                             std::optional<double> panelBottom);
    /// Resizes the window to a content height, no taller than the primary work area less 80 (820 without a
    /// screen), keeping its top edge unless the window would then run past its screen's bottom.
    void setContentHeight(double height);
    /// The content's own height report: a height of 0 or less (nothing laid out yet) is ignored.
    void contentMeasured(double height);

    /// Runs `resume` once the window has closed and the application's presence is restored, after the
    /// waiters before it, on a later main-queue turn; at once when there is no window.
    void waitUntilClosed(Action resume);
    /// The same as `waitUntilClosed`.
    void whenClosed(Action waiter) override { waitUntilClosed(std::move(waiter)); }

    /// The host's notice that the window starts to close.
    void windowWillClose();
    /// The host's notice that the window system moved or resized the window's frame.
    void windowFrameChanged();

private:
    static void releaseCloseWaiters(const std::vector<Action>& waiters);
    void restoreAccessoryPolicy();
    /// `top`, moved up (no higher than the work area's top) as far as a frame of `height` needs to end on its
    /// screen; `top` itself without a screen.
    [[nodiscard]] double onScreen(double top, double height) const;

    DeskWindowHost* host_ = nullptr;
    MainQueue* mainQueue_ = nullptr;
    bool open_ = false;
    /// The top edge a resize keeps until the window manager's answer to it has come.
    std::optional<double> heldTop_;
    std::vector<Action> closeWaiters_;
    /// Work posted to the main queue holds this weakly and skips a controller that is gone.
    std::shared_ptr<DeskWindowController*> alive_ = std::make_shared<DeskWindowController*>(this);
};

} // namespace vidav
