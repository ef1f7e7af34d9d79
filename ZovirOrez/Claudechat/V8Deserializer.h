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
/// The most slots one sparse array gets, and the most all the sparse arrays of one read of the store get
/// together (32 MiB of values): a five-byte tag could otherwise ask for a million slots, in every value of a
/// log, thousands of times over.
inline constexpr std::size_t maxSparseSlots = 1048576;
inline constexpr std::size_t maxSparseSlotsPerRead = maxSparseSlots;

/// What is left of one read's sparse slots; every value decoded for the read takes its arrays' share.
struct SparseAllowance {
    std::size_t remaining = maxSparseSlotsPerRead;
};

/// A bare serialization (no IndexedDB envelope), with or without its 0xFF version header; bytes after the
/// first value are ignored.
[[nodiscard]] std::optional<V8Value> deserialize(std::string_view bytes);
/// The same within an allowance of sparse slots shared with other decodes; a decode that would overdraw it
/// gives nothing.
[[nodiscard]] std::optional<V8Value> deserialize(std::string_view bytes, SparseAllowance& allowance);

} // namespace vidav::V8Deserializer
