// The integer codings of LevelDB's files and of the values stored in them, read from a byte string at an
// offset that moves past what was read. Every reader gives nothing, and leaves the offset alone, when the
// bytes end inside the field or the field is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vidav::ByteReading {

namespace detail {

inline std::optional<std::uint64_t> varint(std::string_view bytes, std::size_t& offset,
                                           std::size_t maxBytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < maxBytes; ++i) {
        if (offset + i >= bytes.size())
            return std::nullopt;
        const auto byte = static_cast<std::uint8_t>(bytes[offset + i]);
        const bool last = i + 1 == maxBytes;
        if (last && byte >= 0x80)
            return std::nullopt;
        // The tenth byte of a 64-bit varint has room for one bit only.
        const std::uint64_t group = last && maxBytes == 10 ? (byte & 1U) : (byte & 0x7FU);
        value |= group << (7 * i);
        if (byte < 0x80) {
            offset += i + 1;
            return value;
        }
    }
    return std::nullopt;
}

} // namespace detail

/// A base-128 varint of at most 5 bytes (so up to 35 bits).
inline std::optional<std::uint64_t> shortVarint(std::string_view bytes, std::size_t& offset) {
    return detail::varint(bytes, offset, 5);
}

/// A base-128 varint of at most 10 bytes, the tenth contributing bit 63 alone.
inline std::optional<std::uint64_t> longVarint(std::string_view bytes, std::size_t& offset) {
    return detail::varint(bytes, offset, 10);
}

/// A little-endian unsigned integer of `count` bytes (at most 8).
inline std::optional<std::uint64_t> littleEndian(std::string_view bytes, std::size_t& offset,
                                                 std::size_t count) {
    if (offset > bytes.size() || bytes.size() - offset < count)
        return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i)
        value |= std::uint64_t{static_cast<std::uint8_t>(bytes[offset + i])} << (8 * i);
    offset += count;
    return value;
}

} // namespace vidav::ByteReading
