#include "ChatStoreReaderProperty.h"

#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"
#include "ZovirOrez/Claudechat/LevelDBTable.h"
#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Claudechat/Snappy.h"
#include "ZovirOrez/Claudechat/V8Deserializer.h"
#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"

#include <algorithm>
#include <set>

namespace vidav::ChatStoreReaderProperty {

std::optional<std::string> logViolation(std::string_view bytes) {
    const auto whole = LevelDBLog::entries(bytes);
    for (const std::size_t cut :
         {bytes.size() / 3, bytes.size() / 2, bytes.size() - std::min<std::size_t>(bytes.size(), 5)}) {
        const auto part = LevelDBLog::entries(bytes.substr(0, cut));
        if (part.size() > whole.size() || !std::equal(part.begin(), part.end(), whole.begin()))
            return "log: the entries of the first " + std::to_string(cut) +
                   " bytes do not begin the whole log's";
    }
    const IndexedDBSnapshot snapshot(whole);
    std::set<std::pair<std::uint64_t, std::uint64_t>> stores;
    for (const auto& [key, value] : snapshot.live())
        if (const auto prefix = IndexedDBSnapshot::prefix(key); prefix && prefix->index == 1)
            stores.emplace(prefix->database, prefix->objectStore);
    for (const auto& [database, objectStore] : stores) {
        const auto records = snapshot.records(database, objectStore);
        if (records.empty())
            return std::string("snapshot: an object store with a live key lists no record");
        for (const auto& record : records)
            if (record.primaryKey && database != 0 && objectStore != 0 &&
                !snapshot.holdsRecord(*record.primaryKey))
                return "snapshot: a listed record \"" + *record.primaryKey + "\" is not held";
    }
    return std::nullopt;
}

std::optional<std::string> tableViolation(std::string_view bytes) {
    const auto first = LevelDBTable::entries(bytes);
    if (LevelDBTable::entries(bytes) != first)
        return std::string("table: two reads differ");
    if (bytes.size() < 48 && !first.empty())
        return std::string("table: entries from fewer bytes than a footer");
    return std::nullopt;
}

std::optional<std::string> snappyViolation(std::string_view bytes) {
    const auto output = Snappy::decompress(bytes);
    if (!output)
        return std::nullopt;
    std::uint64_t announced = 0;
    for (std::size_t i = 0; i < 5 && i < bytes.size(); ++i) {
        announced |= std::uint64_t{static_cast<std::uint8_t>(bytes[i]) & 0x7FU} << (7 * i);
        if (static_cast<std::uint8_t>(bytes[i]) < 0x80)
            break;
    }
    if (output->size() != announced)
        return "snappy: " + std::to_string(output->size()) + " bytes for " + std::to_string(announced) +
               " announced";
    // Its last tag reaches the announced length: a tag after it makes the block another one.
    if (Snappy::decompress(std::string(bytes) + '\0' + 'x'))
        return std::string("snappy: a literal after the announced length was taken");
    return std::nullopt;
}

std::optional<std::string> envelopeViolation(std::string_view bytes) {
    const auto wrapped = IDBValueEnvelope::decodeWrappedValue(bytes);
    if (wrapped && !(*wrapped == *wrapped))
        return std::string("envelope: a decoded value does not equal itself");
    if (wrapped) {
        // The navigators read whatever a value holds, as a cache and as a conversation-store record.
        const auto scan = ReactQueryNavigator::scan(*wrapped, {*wrapped});
        if (scan.storeTranscripts + scan.storeRejected != 1)
            return std::string("navigator: a store record neither decoded nor refused");
        if (static_cast<std::int64_t>(scan.conversations.size()) >
            scan.treeTranscripts + scan.hubTranscripts + scan.storeTranscripts + scan.listRows)
            return std::string("navigator: more conversations than transcripts and rows");
        const auto tasks = VirareCloudTaskReader::list(*wrapped);
        if (!std::is_sorted(tasks.tasks.begin(), tasks.tasks.end(),
                            [](const auto& a, const auto& b) { return a.sessionId < b.sessionId; }))
            return std::string("cloud tasks: not ordered by id");
    }
    const auto bare = V8Deserializer::deserialize(bytes);
    if (bare) {
        const auto longer = V8Deserializer::deserialize(std::string(bytes) + "\x01\x02\x03");
        if (!longer || !(*longer == *bare))
            return std::string("v8: bytes after the value changed it");
    }
    return std::nullopt;
}

} // namespace vidav::ChatStoreReaderProperty
