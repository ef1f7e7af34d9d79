// The properties the chat store's readers must keep on any bytes, shared by the libFuzzer targets and the
// seeded random tests: a description of the first violation, or nothing. Each reader must also end, within
// its caps, without a sanitizer finding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vidav::ChatStoreReaderProperty {

/// `bytes` as a LevelDB log: the entries of every cut of it begin the entries of the whole, and the view of
/// them lists each object store's records in strictly ascending key order.
std::optional<std::string> logViolation(std::string_view bytes);

/// `bytes` as a LevelDB table: reading it twice gives the same entries, and no entry's key keeps the trailer.
std::optional<std::string> tableViolation(std::string_view bytes);

/// `bytes` as a Snappy block: what decompresses is exactly as long as its preamble announces, and does not
/// with a tag after it.
std::optional<std::string> snappyViolation(std::string_view bytes);

/// `bytes` as a record value and as a bare V8 serialization: a value decodes the same with bytes after it,
/// and equals itself; read as a query cache and a store record, it gives no more conversations than
/// transcripts and rows, and its cloud tasks in id order.
std::optional<std::string> envelopeViolation(std::string_view bytes);

} // namespace vidav::ChatStoreReaderProperty
