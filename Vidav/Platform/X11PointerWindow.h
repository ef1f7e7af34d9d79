// Which of the application's windows the pointer is over, as the X server decides where a press would go.
//
// Plain xcb, so it runs on Qt's own connection in the application and on a connection of its own in the
// tests.
#pragma once

#include <cstdint>
#include <span>

struct xcb_connection_t;

namespace vidav::X11PointerWindow {

/// How many levels below the root the walk looks: a window manager's frame or two and the client inside.
inline constexpr int deepestLevel = 8;

/// The first of `ours` met going down from `root` through the child under the pointer at each level (input
/// shapes honoured, so a window that lets presses through is looked through), or 0 when the walk reaches a
/// window with no child under the pointer, the pointer is on another screen, the server does not answer, or
/// `deepestLevel` levels pass without one of `ours`.
///
/// It stops at the first of ours: a native child of one of our windows answers for the window that holds it,
/// and nothing inside our own windows costs another round trip.
[[nodiscard]] std::uint32_t ownWindowUnderPointer(xcb_connection_t* connection, std::uint32_t root,
                                                  std::span<const std::uint32_t> ours);

} // namespace vidav::X11PointerWindow
