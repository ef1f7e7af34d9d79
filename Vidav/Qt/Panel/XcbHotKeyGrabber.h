// Key grabs on X11 through Qt's own xcb connection: passive grabs on the root window, the keyboard's keycodes
// from libxcb-keysyms, and the key events of the grabs and of our own windows from a native event filter.
#pragma once

#include "Vidav/Panel/HotKeyGrabber.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <vector>

struct xcb_connection_t;
struct _XCBKeySymbols;

namespace vidav {

class XcbHotKeyGrabber final : public HotKeyGrabber, private QAbstractNativeEventFilter {
public:
    /// Takes the running QGuiApplication's connection; without X11 (no application, another platform) it
    /// answers `available()` false and does nothing.
    XcbHotKeyGrabber();
    ~XcbHotKeyGrabber() override;
    XcbHotKeyGrabber(const XcbHotKeyGrabber&) = delete;
    XcbHotKeyGrabber& operator=(const XcbHotKeyGrabber&) = delete;

    bool available() const override { return connection_ != nullptr; }
    std::vector<std::uint8_t> keycodes(std::uint16_t keyCode) override;
    std::uint16_t numLockMask() override;
    int grab(std::uint8_t keycode, std::uint16_t modifiers) override;
    void ungrab(std::uint8_t keycode, std::uint16_t modifiers) override;
    void setGrabListener(GrabListener listener) override;
    void clearGrabListener() override;
    void setWindowKeyFilter(WindowKeyFilter filter) override;
    void clearWindowKeyFilter() override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void updateFilterInstallation();
    void readNumLockMask();

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    _XCBKeySymbols* keySymbols_ = nullptr;
    std::uint16_t numLockMask_ = 0;
    bool numLockMaskRead_ = false;
    GrabListener grabListener_;
    WindowKeyFilter windowKeyFilter_;
    bool filterInstalled_ = false;
};

} // namespace vidav
