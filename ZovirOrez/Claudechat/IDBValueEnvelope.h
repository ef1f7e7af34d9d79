// Chromium's IndexedDB value envelope: the record's version, the wrapper version, possibly a Snappy block of
// another envelope, and the V8 serialization inside.
#pragma once

#include "ZovirOrez/Claudechat/Snappy.h"
#include "ZovirOrez/Claudechat/V8Deserializer.h"
#include "ZovirOrez/Claudechat/V8Value.h"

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

} // namespace vidav::IDBValueEnvelope
