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

} // namespace

IndexedDBSnapshot::IndexedDBSnapshot(const std::vector<LevelDBSequencedEntry>& entries) {
    std::unordered_map<std::string_view, const LevelDBSequencedEntry*> winners;
    winners.reserve(entries.size());
    for (const auto& entry : entries) {
        auto [slot, added] = winners.try_emplace(entry.key, &entry);
        if (!added && slot->second->sequence <= entry.sequence)
            slot->second = &entry;
    }
    for (const auto& [key, winner] : winners)
        if (winner->op.kind == LevelDBOp::Kind::put)
            live_.emplace(std::string(key), winner->op.value);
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
    // The map already holds its keys in byte order, unsigned, a key before any longer key it begins.
    std::vector<Record> found;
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
