// LevelDB's write-ahead log: 32 KiB blocks of records that carry write batches. Read only, checksums never
// compared; damage ends the reading and what came before it stays.
#pragma once

#include "ZovirOrez/Claudechat/LevelDBEntry.h"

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

/// readSequenced without the sequence numbers.
[[nodiscard]] std::optional<std::vector<std::pair<std::string, LevelDBOp>>> read(const std::string& path);

} // namespace vidav::LevelDBLog
