#include "ZovirOrez/Claudechat/ClaudechatConversationStore.h"

#include "ZovirOrez/Claudechat/ChatStoreFiles.h"
#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/V8Reading.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <string>

namespace vidav::ClaudechatConversationStore {

namespace {

using namespace V8Reading;

bool isChatProduct(std::string_view product) {
    return std::find(chatProducts.begin(), chatProducts.end(), product) != chatProducts.end();
}

// "conversationUpdatedAt" when it is a number, else "writtenAt", in milliseconds.
std::optional<double> timeStamp(const V8Value& value) {
    if (const auto updated = numberOf(value.member("conversationUpdatedAt")))
        return updated;
    return numberOf(value.member("writtenAt"));
}

bool isFresh(double milliseconds, TimePoint cutoff) {
    // Compared in milliseconds, the stamps' own unit, so a stamp equal to the cutoff is not lost to rounding.
    const double cutoffMilliseconds =
        std::chrono::duration<double, std::milli>(cutoff.time_since_epoch()).count();
    return milliseconds >= cutoffMilliseconds; // NaN is never fresh
}

double orderKey(const V8Value& record) {
    return numberOf(record.member("writtenAt")).value_or(-std::numeric_limits<double>::infinity());
}

std::map<std::string, V8Value> recentBlobRecords(const std::optional<std::filesystem::path>& folder,
                                                 TimePoint cutoff, V8Deserializer::SparseAllowance& sparse) {
    std::map<std::string, V8Value> records;
    if (!folder)
        return records;
    ChatStoreFiles::walk(*folder, [&](const std::filesystem::path& path) {
        const auto facts = ChatStoreFiles::facts(path);
        if (!facts || !facts->regular || !facts->modifiedAt || *facts->modifiedAt < cutoff)
            return;
        const auto bytes = ChatStoreFiles::readBlob(path);
        if (!bytes)
            return;
        auto value = IDBValueEnvelope::decodeWrappedValue(*bytes, sparse);
        const std::string* uuid = value ? stringOf(value->member("conversationUuid")) : nullptr;
        if (!uuid || !value->member("tree"))
            return;
        const auto found = records.find(*uuid);
        if (found == records.end()) {
            records.emplace(*uuid, std::move(*value));
            return;
        }
        const double incoming = orderKey(*value);
        const double stored = orderKey(found->second);
        if (incoming > stored || std::isnan(incoming) || std::isnan(stored))
            found->second = std::move(*value);
    });
    return records;
}

} // namespace

ClaudechatConversationStoreRead read(const IndexedDBSnapshot& snapshot, std::uint64_t database,
                                     const std::optional<std::filesystem::path>& blobDir, TimePoint cutoff) {
    V8Deserializer::SparseAllowance sparse;
    return read(snapshot, database, blobDir, cutoff, sparse);
}

ClaudechatConversationStoreRead read(const IndexedDBSnapshot& snapshot, std::uint64_t database,
                                     const std::optional<std::filesystem::path>& blobDir, TimePoint cutoff,
                                     V8Deserializer::SparseAllowance& sparse) {
    ClaudechatConversationStoreRead result;
    const auto treesStore = snapshot.objectStoreId(database, "trees");
    if (!treesStore)
        return result;
    std::map<std::string, V8Value> metas;
    if (const auto metaStore = snapshot.objectStoreId(database, "meta")) {
        const auto records = snapshot.recordViews(database, *metaStore);
        result.metaCount = static_cast<std::int64_t>(records.size());
        for (const auto& record : records)
            if (record.primaryKey)
                if (auto value = IDBValueEnvelope::decodeWrappedValue(record.value, sparse))
                    metas.insert_or_assign(*record.primaryKey, std::move(*value));
    }
    const auto trees = snapshot.recordViews(database, *treesStore);
    result.treeCount = static_cast<std::int64_t>(trees.size());

    std::optional<std::map<std::string, V8Value>> blobRecords;
    for (const auto& record : trees) {
        if (!record.primaryKey || record.primaryKey->find(':') != std::string::npos) {
            ++result.skipped;
            continue;
        }
        const std::string& key = *record.primaryKey;
        if (const auto meta = metas.find(key); meta != metas.end() && isObject(&meta->second)) {
            const V8Value& value = meta->second;
            if (isTrue(value.member("tombstone"))) {
                ++result.skipped;
                continue;
            }
            if (const std::string* product = stringOf(value.member("product"));
                product && !isChatProduct(*product)) {
                ++result.skipped;
                continue;
            }
            if (const auto stamp = timeStamp(value); stamp && !isFresh(*stamp, cutoff)) {
                ++result.aged;
                continue;
            }
        }
        auto tree = IDBValueEnvelope::decodeWrappedValue(record.value, sparse);
        if (!tree) {
            if (!IDBValueEnvelope::movedToBlob(record.value)) {
                ++result.skipped;
                continue;
            }
            if (!blobRecords)
                blobRecords = recentBlobRecords(blobDir, cutoff, sparse);
            const auto held = blobRecords->find(key);
            if (held == blobRecords->end()) {
                ++result.aged;
                continue;
            }
            tree = held->second;
        }
        const std::string* uuid = stringOf(tree->member("conversationUuid"));
        if (!isObject(&*tree) || !uuid || *uuid != key) {
            ++result.skipped;
            continue;
        }
        const std::string* product = stringOf(tree->member("product"));
        if (!isChatProduct(product ? std::string_view(*product) : "chat")) {
            ++result.skipped;
            continue;
        }
        if (const auto stamp = timeStamp(*tree); stamp && !isFresh(*stamp, cutoff)) {
            ++result.aged;
            continue;
        }
        result.trees.push_back(std::move(*tree));
    }
    return result;
}

} // namespace vidav::ClaudechatConversationStore
