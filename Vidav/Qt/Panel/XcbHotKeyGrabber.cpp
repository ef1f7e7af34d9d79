#include "XcbHotKeyGrabber.h"

#include "Vidav/Settings/ShortcutBinding.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vidav {
namespace {

constexpr xcb_keysym_t keysymNumLock = 0xFF7F;

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

} // namespace

XcbHotKeyGrabber::XcbHotKeyGrabber() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (application == nullptr)
        return;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    connection_ = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    root_ = xcb_setup_roots_iterator(setup).data->root;
    keySymbols_ = xcb_key_symbols_alloc(connection_);
}

XcbHotKeyGrabber::~XcbHotKeyGrabber() {
    if (filterInstalled_ && QCoreApplication::instance() != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (keySymbols_ != nullptr)
        xcb_key_symbols_free(keySymbols_);
}

std::vector<std::uint8_t> XcbHotKeyGrabber::keycodes(std::uint16_t keyCode) {
    std::vector<std::uint8_t> found;
    const std::optional<std::uint32_t> keysym = ShortcutBinding::keysym(keyCode);
    if (!available() || keySymbols_ == nullptr || !keysym)
        return found;
    XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(keySymbols_, *keysym));
    for (const xcb_keycode_t* code = codes.get(); code != nullptr && *code != XCB_NO_SYMBOL; ++code)
        if (std::ranges::find(found, *code) == found.end())
            found.push_back(*code);
    return found;
}

void XcbHotKeyGrabber::readNumLockMask() {
    numLockMaskRead_ = true;
    numLockMask_ = 0;
    if (!available() || keySymbols_ == nullptr)
        return;
    XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(keySymbols_, keysymNumLock));
    if (!numLockCodes)
        return;
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    if (!mapping)
        return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int slot = 0; slot < perModifier; ++slot) {
            const xcb_keycode_t code = codes[modifier * perModifier + slot];
            for (const xcb_keycode_t* numLock = numLockCodes.get(); *numLock != XCB_NO_SYMBOL; ++numLock)
                if (code != 0 && code == *numLock) {
                    numLockMask_ = static_cast<std::uint16_t>(1 << modifier);
                    return;
                }
        }
}

std::uint16_t XcbHotKeyGrabber::numLockMask() {
    if (!numLockMaskRead_)
        readNumLockMask();
    return numLockMask_;
}

int XcbHotKeyGrabber::grab(std::uint8_t keycode, std::uint16_t modifiers) {
    if (!available())
        return -1;
    // Checked, so another client's grab of the same keys comes back as BadAccess.
    const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection_, /*owner_events=*/0, root_, modifiers,
                                                          keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    XcbReply<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
    return error ? error->error_code : 0;
}

void XcbHotKeyGrabber::ungrab(std::uint8_t keycode, std::uint16_t modifiers) {
    if (!available())
        return;
    xcb_ungrab_key(connection_, keycode, root_, modifiers);
    xcb_flush(connection_);
}

void XcbHotKeyGrabber::setGrabListener(GrabListener listener) {
    grabListener_ = std::move(listener);
    updateFilterInstallation();
}

void XcbHotKeyGrabber::clearGrabListener() {
    grabListener_ = nullptr;
    updateFilterInstallation();
}

void XcbHotKeyGrabber::setWindowKeyFilter(WindowKeyFilter filter) {
    windowKeyFilter_ = std::move(filter);
    updateFilterInstallation();
}

void XcbHotKeyGrabber::clearWindowKeyFilter() {
    windowKeyFilter_ = nullptr;
    updateFilterInstallation();
}

void XcbHotKeyGrabber::updateFilterInstallation() {
    const bool wanted = available() && (grabListener_ || windowKeyFilter_);
    if (wanted == filterInstalled_ || QCoreApplication::instance() == nullptr)
        return;
    if (wanted)
        QCoreApplication::instance()->installNativeEventFilter(this);
    else
        QCoreApplication::instance()->removeNativeEventFilter(this);
    filterInstalled_ = wanted;
}

bool XcbHotKeyGrabber::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
    (void)result;
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    switch (event->response_type & ~0x80) {
    case XCB_MAPPING_NOTIFY: {
        // Qt reads the same event for its own keyboard; it must still see it.
        auto* mapping = static_cast<xcb_mapping_notify_event_t*>(const_cast<void*>(message));
        if (keySymbols_ != nullptr)
            xcb_refresh_keyboard_mapping(keySymbols_, mapping);
        numLockMaskRead_ = false;
        if (grabListener_)
            grabListener_({HotKeyEvent::Kind::mappingChanged, 0, 0, 0});
        return false;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        const bool press = (event->response_type & ~0x80) == XCB_KEY_PRESS;
        // Our grabs are on the root window and report their keys there; our windows' keys name the window.
        if (key->event == root_) {
            if (grabListener_)
                grabListener_({press ? HotKeyEvent::Kind::press : HotKeyEvent::Kind::release, key->detail,
                               key->state, key->time});
            return true;
        }
        if (press && windowKeyFilter_)
            return windowKeyFilter_(key->detail, key->state);
        return false;
    }
    default:
        return false;
    }
}

} // namespace vidav
