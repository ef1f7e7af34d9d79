// Qt's own X11 connection, the small requests every xcb user of ours makes on it, and which of our windows
// the pointer is over.
#pragma once

#include "Vidav/Platform/X11PointerWindow.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace vidav::QtX11 {

/// An xcb reply, freed the way xcb allocates it.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

/// The connection Qt's xcb platform holds; null on any other platform (offscreen, Wayland).
inline xcb_connection_t* connection() {
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        return x11->connection();
    return nullptr;
}

/// The atom named `name`, interned if new; XCB_ATOM_NONE when the server does not answer.
inline xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

/// The X11 windows of this application's windows that have one.
inline std::vector<std::uint32_t> ownWindows() {
    std::vector<std::uint32_t> windows;
    for (const QWindow* own : QGuiApplication::allWindows())
        if (own->handle() != nullptr)
            windows.push_back(static_cast<std::uint32_t>(own->winId()));
    return windows;
}

/// The one of our windows the pointer is over, from the first screen's root down (X11PointerWindow's walk);
/// 0 over another program's window, the bare desktop, or off X11. The outside-click test asks whether there
/// is one, the hover test whether it is the panel.
inline std::uint32_t ownWindowUnderPointer(xcb_connection_t* connection) {
    if (connection == nullptr)
        return XCB_WINDOW_NONE;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    return X11PointerWindow::ownWindowUnderPointer(connection, root, ownWindows());
}

} // namespace vidav::QtX11
