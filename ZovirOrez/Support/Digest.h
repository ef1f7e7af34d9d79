// Cryptographic digests, for names derived from text (never for secrets).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vidav {

using SHA256Digest = std::array<std::uint8_t, 32>;
using SHA1Digest = std::array<std::uint8_t, 20>;

/// The SHA-256 digest of `bytes`.
SHA256Digest sha256(std::string_view bytes);

/// The SHA-1 digest of `bytes`: only where a protocol names it (the WebSocket handshake's accept value).
SHA1Digest sha1(std::string_view bytes);

} // namespace vidav
