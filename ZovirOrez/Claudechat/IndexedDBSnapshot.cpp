#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"

#include "ZovirOrez/Claudechat/ByteReading.h"
#include "ZovirOrez/Claudechat/UTF16Text.h"

#include <unordered_map>

namespace vidav {

namespace {

constexpr std::uint8_t databaseNameType = 201;
constexpr std::uint8_t objectStoreMetadataType = 50;
constexpr std::uint8_t objectStoreNameField = 0;
constexpr std::uint8_t stringKeyType = 1;
constexpr std::uint64_t dataIndexId = 1;

// A count of UTF-16 code units, then that many big-endian units.
std::optional<std::string> stringWithLength(std::string_view key, std::size_t& offset) {
    std::size_t at = offset;
    const auto units = ByteReading::longVarint(key, at);
    if (!units || *units > key.size() || *units * 2 > key.size() - at)
        return std::nullopt;
    auto text = UTF16Text::toUTF8(key.substr(at, static_cast<std::size_t>(*units) * 2), UTF16Text::bigEndian);
    if (text)
        offset = at + static_cast<std::size_t>(*units) * 2;
    return text;
}

// The text primary key of a data record's key, when it is one and ends the key.
std::optional<std::string> textPrimaryKey(std::string_view key, std::size_t restOffset) {
    if (restOffset >= key.size() || static_cast<std::uint8_t>(key[restOffset]) != stringKeyType)
        return std::nullopt;
    std::size_t at = restOffset + 1;
    auto text = stringWithLength(key, at);
    if (!text || at != key.size())
        return std::nullopt;
    return text;
}

// Per key, the position of the entry that wins: of two with equal sequences the later in the list.
std::unordered_map<std::string_view, std::size_t>
winningEntries(const std::vector<LevelDBSequencedEntry>& entries) {
    std::unordered_map<std::string_view, std::size_t> winners;
    winners.reserve(entries.size());
    for (std::size_t at = 0; at < entries.size(); ++at) {
        auto [slot, added] = winners.try_emplace(entries[at].key, at);
        if (!added && entries[slot->second].sequence <= entries[at].sequence)
            slot->second = at;
    }
    return winners;
}

} // namespace

IndexedDBSnapshot::IndexedDBSnapshot(const std::vector<LevelDBSequencedEntry>& entries) {
    for (const auto& [key, winner] : winningEntries(entries))
        if (entries[winner].op.kind == LevelDBOp::Kind::put)
            live_.emplace(std::string(key), entries[winner].op.value);
}

IndexedDBSnapshot::IndexedDBSnapshot(std::vector<LevelDBSequencedEntry>&& entries) {
    std::vector<std::size_t> puts;
    for (const auto& [key, winner] : winningEntries(entries))
        if (entries[winner].op.kind == LevelDBOp::Kind::put)
            puts.push_back(winner);
    // The table of winners views the entries' keys: they are moved only once it is gone.
    for (const std::size_t winner : puts)
        live_.emplace(std::move(entries[winner].key), std::move(entries[winner].op.value));
    entries.clear();
}

std::optional<IndexedDBSnapshot::KeyPrefix> IndexedDBSnapshot::prefix(std::string_view key) {
    if (key.empty())
        return std::nullopt;
    const auto first = static_cast<std::uint8_t>(key[0]);
    const std::size_t databaseBytes = ((first >> 5) & 7) + 1;
    const std::size_t objectStoreBytes = ((first >> 2) & 7) + 1;
    const std::size_t indexBytes = (first & 3) + 1;
    std::size_t at = 1;
    const auto database = ByteReading::littleEndian(key, at, databaseBytes);
    const auto objectStore = database ? ByteReading::littleEndian(key, at, objectStoreBytes) : std::nullopt;
    const auto index = objectStore ? ByteReading::littleEndian(key, at, indexBytes) : std::nullopt;
    if (!index)
        return std::nullopt;
    return KeyPrefix{*database, *objectStore, *index, at};
}

std::optional<std::uint64_t> IndexedDBSnapshot::databaseId(std::string_view name) const {
    for (const auto& [key, value] : live_) {
        const auto ids = prefix(key);
        if (!ids || ids->database != 0 || ids->objectStore != 0 || ids->index != 0 ||
            ids->restOffset >= key.size() ||
            static_cast<std::uint8_t>(key[ids->restOffset]) != databaseNameType)
            continue;
        std::size_t at = ids->restOffset + 1;
        if (!stringWithLength(key, at))
            continue;
        const auto database = stringWithLength(key, at);
        if (!database || at != key.size() || *database != name || value.empty() || value.size() > 8)
            continue;
        std::size_t valueAt = 0;
        return ByteReading::littleEndian(value, valueAt, value.size());
    }
    return std::nullopt;
}

std::optional<std::uint64_t> IndexedDBSnapshot::objectStoreId(std::uint64_t database,
                                                              std::string_view name) const {
    for (const auto& [key, value] : live_) {
        const auto ids = prefix(key);
        if (!ids || ids->database != database || ids->objectStore != 0 || ids->index != 0 ||
            ids->restOffset >= key.size() ||
            static_cast<std::uint8_t>(key[ids->restOffset]) != objectStoreMetadataType)
            continue;
        std::size_t at = ids->restOffset + 1;
        const auto objectStore = ByteReading::longVarint(key, at);
        if (!objectStore || at + 1 != key.size() ||
            static_cast<std::uint8_t>(key[at]) != objectStoreNameField)
            continue;
        if (UTF16Text::toUTF8(value, UTF16Text::bigEndian) == name)
            return objectStore;
    }
    return std::nullopt;
}

std::vector<IndexedDBSnapshot::Record> IndexedDBSnapshot::records(std::uint64_t database,
                                                                  std::uint64_t objectStore) const {
    std::vector<Record> found;
    for (RecordView& record : recordViews(database, objectStore))
        found.push_back({std::move(record.primaryKey), std::string(record.value)});
    return found;
}

std::vector<IndexedDBSnapshot::RecordView> IndexedDBSnapshot::recordViews(std::uint64_t database,
                                                                          std::uint64_t objectStore) const {
    // The map already holds its keys in byte order, unsigned, a key before any longer key it begins.
    std::vector<RecordView> found;
    for (const auto& [key, value] : live_) {
        const auto ids = prefix(key);
        if (ids && ids->database == database && ids->objectStore == objectStore && ids->index == dataIndexId)
            found.push_back({textPrimaryKey(key, ids->restOffset), value});
    }
    return found;
}

bool IndexedDBSnapshot::holdsRecord(std::string_view primaryKey) const {
    for (const auto& [key, value] : live_) {
        const auto ids = prefix(key);
        if (ids && ids->database != 0 && ids->objectStore != 0 && ids->index == dataIndexId &&
            textPrimaryKey(key, ids->restOffset) == primaryKey)
            return true;
    }
    return false;
}

} // namespace vidav
