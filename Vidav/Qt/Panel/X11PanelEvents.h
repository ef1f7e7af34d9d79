// The window system's news for the panel's controller on X11: the current desktop and the active window (and
// its full-screen state) from the root's property changes, presses anywhere from XInput2's raw events, the
// left button and moves of the panel's own window, and Qt's screen changes coalesced to one notice a turn.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <cstdint>

namespace vidav {

class PanelWindowController;

class X11PanelEvents final : public QObject, public QAbstractNativeEventFilter {
public:
    /// Watches for `controller` until destroyed; `window` is the panel's window. Off X11 only the window's
    /// own events and the screen changes are told.
    X11PanelEvents(PanelWindowController& controller, QQuickWindow& window, QObject* parent = nullptr);
    ~X11PanelEvents() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchScreen(QScreen* screen);
    void screensChanged();
    void activeWindowChanged();
    bool fullScreen(std::uint32_t window) const;
    bool isOurs(std::uint32_t window) const;

    PanelWindowController& controller_;
    QPointer<QQuickWindow> window_;
    std::uint32_t root_ = 0;
    std::uint8_t xinputOpcode_ = 0;
    std::uint32_t activeWindow_ = 0;
    bool activeFullScreen_ = false;
    bool screenNoticePending_ = false;
    std::uint32_t atomCurrentDesktop_ = 0;
    std::uint32_t atomActiveWindow_ = 0;
    std::uint32_t atomState_ = 0;
    std::uint32_t atomFullscreen_ = 0;
    std::uint32_t atomPid_ = 0;
};

} // namespace vidav
