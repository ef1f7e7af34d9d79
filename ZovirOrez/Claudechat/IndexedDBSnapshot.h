// The newest state of every key of a Chromium IndexedDB LevelDB folder, and lookups by the key coding of
// Chromium's IndexedDB backing store: database and object store ids by name, an object store's records, and
// whether a record with a text primary key exists.
#pragma once

#include "ZovirOrez/Claudechat/LevelDBEntry.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class IndexedDBSnapshot {
public:
    struct Record {
        std::optional<std::string> primaryKey; ///< as UTF-8, when the primary key is a text
        std::string value;                     ///< the raw LevelDB value

        friend bool operator==(const Record&, const Record&) = default;
    };

    /// The ids at the start of every IndexedDB key, and where the rest of the key begins.
    struct KeyPrefix {
        std::uint64_t database = 0;
        std::uint64_t objectStore = 0;
        std::uint64_t index = 0;
        std::size_t restOffset = 0;

        friend bool operator==(const KeyPrefix&, const KeyPrefix&) = default;
    };

    /// Folds the entries of all files: per key, an entry wins unless the winner so far has a higher
    /// sequence, so of two with equal sequences the later in the list wins (list tables before logs).
    explicit IndexedDBSnapshot(const std::vector<LevelDBSequencedEntry>& entries);
    /// The same, the winners' keys and values moved out of `entries` rather than copied.
    explicit IndexedDBSnapshot(std::vector<LevelDBSequencedEntry>&& entries);

    /// Every key whose newest operation is a put, with its value.
    [[nodiscard]] const std::map<std::string, std::string>& live() const { return live_; }

    [[nodiscard]] std::optional<std::uint64_t> databaseId(std::string_view name) const;
    [[nodiscard]] std::optional<std::uint64_t> objectStoreId(std::uint64_t database,
                                                             std::string_view name) const;
    /// A record whose value is the snapshot's own bytes, valid as long as the snapshot.
    struct RecordView {
        std::optional<std::string> primaryKey;
        std::string_view value;
    };

    /// The object store's records in LevelDB key order; a record whose primary key is not a text has none.
    [[nodiscard]] std::vector<Record> records(std::uint64_t database, std::uint64_t objectStore) const;
    /// records without a copy of their values.
    [[nodiscard]] std::vector<RecordView> recordViews(std::uint64_t database,
                                                      std::uint64_t objectStore) const;
    /// Whether any object store of any database holds a record with this text primary key.
    [[nodiscard]] bool holdsRecord(std::string_view primaryKey) const;

    [[nodiscard]] static std::optional<KeyPrefix> prefix(std::string_view key);

private:
    std::map<std::string, std::string> live_;
};

} // namespace vidav
