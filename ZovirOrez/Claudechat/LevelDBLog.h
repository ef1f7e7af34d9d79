// LevelDB's write-ahead log: 32 KiB blocks of records that carry write batches. Read only, checksums never
// compared; damage ends the reading and what came before it stays.
#pragma once

#include "ZovirOrez/Claudechat/LevelDBEntry.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav::LevelDBLog {

/// The operations of every complete batch before the first damage, in file order, each with its sequence
/// number; empty for an empty file. Absent when the file is missing, unreadable, not a regular file or
/// larger than maxLevelDBFileBytes.
[[nodiscard]] std::optional<std::vector<LevelDBSequencedEntry>> readSequenced(const std::string& path);

/// The same from the log's bytes.
[[nodiscard]] std::vector<LevelDBSequencedEntry> entries(std::string_view bytes);

/// Hands each whole record of a file in the log's format (a write batch of a log, a version edit of a
/// manifest), its fragments joined, to `take` in file order, up to the first damage or until `take` answers
/// false.
void forEachRecord(std::string_view bytes, const std::function<bool(std::string_view)>& take);

/// readSequenced without the sequence numbers.
[[nodiscard]] std::optional<std::vector<std::pair<std::string, LevelDBOp>>> read(const std::string& path);

} // namespace vidav::LevelDBLog
