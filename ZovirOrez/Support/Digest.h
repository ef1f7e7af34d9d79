// Cryptographic digests, for names derived from text (never for secrets).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vidav {

using SHA256Digest = std::array<std::uint8_t, 32>;
using SHA1Digest = std::array<std::uint8_t, 20>;
using MD5Digest = std::array<std::uint8_t, 16>;

/// The SHA-256 digest of `bytes`.
SHA256Digest sha256(std::string_view bytes);

/// The SHA-1 digest of `bytes`: only where a protocol names it (the WebSocket handshake's accept value). Not
/// in the base the bridge links (DigestsOfLibcrypto.cpp).
SHA1Digest sha1(std::string_view bytes);

/// The MD5 digest of `bytes`: only where another program names its files by it (Kimi's project folders). Not
/// in the base the bridge links.
MD5Digest md5(std::string_view bytes);

/// The bytes as lowercase hexadecimal digits, two per byte.
std::string lowercaseHex(std::span<const std::uint8_t> bytes);

} // namespace vidav
