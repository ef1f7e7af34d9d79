#include "Vidav/Platform/X11PointerWindow.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vidav::X11PointerWindow {

std::uint32_t ownWindowUnderPointer(xcb_connection_t* connection, std::uint32_t root,
                                    std::span<const std::uint32_t> ours) {
    if (connection == nullptr || ours.empty())
        return XCB_WINDOW_NONE;
    xcb_window_t under = root;
    for (int level = 0; level < deepestLevel; ++level) {
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> pointer(
            xcb_query_pointer_reply(connection, xcb_query_pointer(connection, under), nullptr), &std::free);
        if (!pointer || !pointer->same_screen || pointer->child == XCB_WINDOW_NONE)
            return XCB_WINDOW_NONE;
        under = pointer->child;
        if (std::ranges::find(ours, under) != ours.end())
            return under;
    }
    return XCB_WINDOW_NONE;
}

} // namespace vidav::X11PointerWindow
