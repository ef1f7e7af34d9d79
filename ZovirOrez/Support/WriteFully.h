// Writing a whole text to a descriptor with nothing but write(2), so that a signal handler may do it too.
#pragma once

#include <cerrno>
#include <string_view>
#include <unistd.h>

namespace vidav {

/// Writes all of `data`; an interrupted write is repeated, any other failure or a write of nothing ends it
/// (what was written may then be cut short). Async-signal-safe.
inline void writeFully(int descriptor, std::string_view data) noexcept {
    while (!data.empty()) {
        const ssize_t result = ::write(descriptor, data.data(), data.size());
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0)
            return;
        data.remove_prefix(static_cast<std::size_t>(result));
    }
}

} // namespace vidav
