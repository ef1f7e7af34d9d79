// The part of V8's value serialization format that the chat app's stored values use. A value decodes whole
// or not at all: any tag, count or byte the reader does not accept makes the whole decode give nothing.
#pragma once

#include "ZovirOrez/Claudechat/V8Value.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace vidav::V8Deserializer {

/// The deepest nesting of values read.
inline constexpr int maxDepth = 512;
/// The most slots one sparse array gets, and the most all the sparse arrays of one decode get together: a
/// five-byte tag could otherwise ask for a million slots, thousands of times over.
inline constexpr std::size_t maxSparseSlots = 1048576;
inline constexpr std::size_t maxSparseSlotsPerDecode = 4 * maxSparseSlots;

/// A bare serialization (no IndexedDB envelope), with or without its 0xFF version header; bytes after the
/// first value are ignored.
[[nodiscard]] std::optional<V8Value> deserialize(std::string_view bytes);

} // namespace vidav::V8Deserializer
