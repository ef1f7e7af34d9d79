// LevelDB's sorted table files (.ldb, .sst): data blocks found through the index block named by the footer,
// plain or Snappy-compressed. Read only, checksums never compared; a bad block is passed over.
#pragma once

#include "ZovirOrez/Claudechat/LevelDBEntry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::LevelDBTable {

/// The table's puts and deletions in file order; empty when the bytes are no readable table (too short, a
/// wrong magic number, a bad footer or index). A data block that cannot be had is skipped, an entry of
/// another kind is skipped, and a block garbled part-way ends with the entries before the damage.
[[nodiscard]] std::vector<LevelDBSequencedEntry> entries(std::string_view bytes);

/// entries of the file's bytes; absent when the file is missing, unreadable, not a regular file or larger
/// than maxLevelDBFileBytes.
[[nodiscard]] std::optional<std::vector<LevelDBSequencedEntry>> read(const std::string& path);

} // namespace vidav::LevelDBTable
