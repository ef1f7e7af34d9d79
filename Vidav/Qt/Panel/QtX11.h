// Qt's own X11 connection and the two small requests every xcb user of ours makes on it.
#pragma once

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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

} // namespace vidav::QtX11
