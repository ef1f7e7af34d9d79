// Snappy's raw block format, as LevelDB's tables and Chromium's IndexedDB values compress it. Read only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::Snappy {

/// The most bytes one block may announce, and the most that all the blocks of one decode may produce
/// together: a few KiB of nested blocks could otherwise ask for gigabytes.
inline constexpr std::size_t maxOutputBytes = std::size_t{256} << 20;

/// What is left of one decode's allowance of decompressed bytes; every block decompressed for it takes its
/// share.
struct Allowance {
    std::size_t remaining = maxOutputBytes;
};

/// The block's bytes, exactly as long as its preamble announces; absent when the block is cut, refers to
/// bytes not yet produced, produces more or fewer than announced, holds tags after the announced length is
/// reached, or announces more than `allowance` has left (which it then takes).
[[nodiscard]] std::optional<std::string> decompress(std::string_view block, Allowance& allowance);
/// The same with an allowance of its own.
[[nodiscard]] std::optional<std::string> decompress(std::string_view block);

} // namespace vidav::Snappy
