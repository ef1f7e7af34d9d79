// One window of the window system's list of client windows, as the panel's screen choice and full-screen
// test read it.
#pragma once

#include <optional>

namespace vidav {

/// One entry of a snapshot of the window list, each value absent when the window system did not give it.
struct WindowListEntry {
    std::optional<long long> ownerPid;
    std::optional<long long> layer; ///< 0 for a normal application window
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> x; ///< the window's left edge
    std::optional<double> y; ///< the window's top edge
};

} // namespace vidav
