// Chromium's IndexedDB value envelope: the record's version, the wrapper version, possibly a Snappy block of
// another envelope, and the V8 serialization inside.
#pragma once

#include "ZovirOrez/Claudechat/Snappy.h"
#include "ZovirOrez/Claudechat/V8Deserializer.h"
#include "ZovirOrez/Claudechat/V8Value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vidav::IDBValueEnvelope {

/// The most envelopes inside one another that are unpacked.
inline constexpr int maxEnvelopeDepth = 7;

/// The value of an IndexedDB record (or of a blob file); nothing when any level is not understood, a
/// decompression fails, or the levels together would decompress to more than Snappy::maxOutputBytes. A
/// value moved out to a blob file (wrapper 17, then 1) gives nothing: its reader opens the blob file.
[[nodiscard]] std::optional<V8Value> decodeWrappedValue(std::string_view bytes);
/// The same within an allowance of decompressed bytes shared with other decodes.
[[nodiscard]] std::optional<V8Value> decodeWrappedValue(std::string_view bytes, Snappy::Allowance& allowance);
/// The same within an allowance of sparse slots shared with the other values of one read of the store.
[[nodiscard]] std::optional<V8Value> decodeWrappedValue(std::string_view bytes,
                                                        V8Deserializer::SparseAllowance& sparse);

/// Whether the browser moved the record's value to a blob file: the record keeps the wrapper 0xFF 0x11 0x01
/// within its first 16 bytes, after the record's version.
[[nodiscard]] bool movedToBlob(std::string_view value);
/// The size in bytes of the blob file a moved value went to, which the wrapper names after its three bytes;
/// nothing for a value kept in the record or a size that cannot be read.
[[nodiscard]] std::optional<std::uint64_t> movedBlobSize(std::string_view value);

} // namespace vidav::IDBValueEnvelope
