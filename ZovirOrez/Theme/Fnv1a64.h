// The 64-bit FNV-1a hash: a stable number from a text, for picking among a few looks (a workspace's hue, a
// mascot's cast). Not for tables an outsider can fill, nor for secrets.
#pragma once

#include <cstdint>
#include <string_view>

namespace vidav {

/// Over the bytes exactly as given (no trimming, no case folding); "" gives the offset basis.
constexpr std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

} // namespace vidav
