// One key operation read from a LevelDB file, with its sequence number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vidav {

/// A put with its value, or a deletion.
struct LevelDBOp {
    enum class Kind { put, deletion };

    Kind kind = Kind::deletion;
    std::string value; ///< the put's bytes; empty for a deletion

    static LevelDBOp put(std::string value) { return {Kind::put, std::move(value)}; }
    static LevelDBOp deletion() { return {}; }

    friend bool operator==(const LevelDBOp&, const LevelDBOp&) = default;
};

struct LevelDBSequencedEntry {
    std::string key; ///< the user key, without LevelDB's 8-byte internal trailer
    std::uint64_t sequence = 0;
    LevelDBOp op;

    friend bool operator==(const LevelDBSequencedEntry&, const LevelDBSequencedEntry&) = default;
};

/// The largest LevelDB file read whole. LevelDB cuts its logs and tables at a few MiB; a bigger file put in
/// the folder is not read at all rather than read into memory without end.
inline constexpr std::size_t maxLevelDBFileBytes = std::size_t{256} << 20;

} // namespace vidav
