// LevelDB's sorted table files (.ldb, .sst): data blocks found through the index block named by the footer,
// plain or Snappy-compressed. Read only, checksums never compared; a bad block is passed over.
#pragma once

#include "ZovirOrez/Claudechat/LevelDBEntry.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::LevelDBTable {

/// The key bytes that the entries of one table repeat from the keys before them are at most this many times
/// the file's bytes plus expansionSlack: far above what Chromium's tables repeat (a block restarts its keys'
/// sharing every 16 entries), and a bound on blocks whose keys each repeat the whole previous key.
inline constexpr std::size_t maxExpansion = 16;
inline constexpr std::size_t expansionSlack = std::size_t{1} << 20;

/// The table's puts and deletions in file order; empty when the bytes are no readable table (too short, a
/// wrong magic number, a bad footer or index). A data block that cannot be had is skipped, an entry of
/// another kind is skipped, a block the index names again is read once, and a block garbled part-way, or
/// whose entries would take the table past its expansion, ends with the entries before.
[[nodiscard]] std::vector<LevelDBSequencedEntry> entries(std::string_view bytes);

/// entries of the file's bytes; absent when the file is missing, unreadable, not a regular file or larger
/// than maxLevelDBFileBytes. The file is mapped while it is read, so it must not be cut short meanwhile: the
/// store reader reads its own private copies.
[[nodiscard]] std::optional<std::vector<LevelDBSequencedEntry>> read(const std::string& path);

} // namespace vidav::LevelDBTable
