// The IndexedDB view over LevelDB entries: the newest state per key and lookups by Chromium's key coding,
// against hand-made keys and against the folder Chromium wrote for a page.
#include "ClaudechatFixtures.h"
#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::deletion;
using testing::hexBytes;
using testing::put;

using testing::databaseNameKey;
using testing::objectStoreNameKey;
using testing::textRecordKey;
using testing::utf16BigEndian;
using testing::withLength;

std::string prefix(std::uint8_t database, std::uint8_t objectStore, std::uint8_t index) {
    return testing::keyPrefix(database, objectStore, index);
}

std::vector<std::optional<std::string>> primaryKeys(const std::vector<IndexedDBSnapshot::Record>& records) {
    std::vector<std::optional<std::string>> keys;
    for (const auto& record : records)
        keys.push_back(record.primaryKey);
    return keys;
}

TEST(IndexedDBSnapshotTest, EdgeCasesOfFoldingAndKeyLayout) {
    using Check = std::function<void(const IndexedDBSnapshot&)>;
    struct Case {
        const char* name;
        std::vector<LevelDBSequencedEntry> entries;
        Check check;
    };
    const std::string numberKey = prefix(2, 3, 1) + "\x03" + std::string(8, '\0');
    const std::vector<Case> cases = {
        {"put at 5 then delete at 7",
         {put("k", 5, "v"), deletion("k", 7)},
         [](const auto& s) { EXPECT_FALSE(s.live().contains("k")); }},
        {"delete at 7 listed before the put at 5",
         {deletion("k", 7), put("k", 5, "v")},
         [](const auto& s) { EXPECT_FALSE(s.live().contains("k")); }},
        {"an older put later in the list",
         {put("k", 7, "new"), put("k", 5, "old")},
         [](const auto& s) { EXPECT_EQ(s.live().at("k"), "new"); }},
        {"equal sequences: the later in the list wins",
         {put("k", 7, "table"), put("k", 7, "log")},
         [](const auto& s) { EXPECT_EQ(s.live().at("k"), "log"); }},
        {"equal sequences, a delete later",
         {put("k", 7, "table"), deletion("k", 7)},
         [](const auto& s) { EXPECT_TRUE(s.live().empty()); }},
        {"a database id of 9 bytes is passed over for another key",
         {put(databaseNameKey("chats"), 1, std::string(9, '\x01')),
          // The same ids, the database's in two bytes.
          put(std::string("\x20\0\0\0\0", 5) + "\xC9" + withLength("o") + withLength("chats"), 2, "\x05")},
         [](const auto& s) { EXPECT_EQ(s.databaseId("chats"), 5U); }},
        {"a database id of 9 bytes alone",
         {put(databaseNameKey("chats"), 1, std::string(9, '\x01'))},
         [](const auto& s) { EXPECT_EQ(s.databaseId("chats"), std::nullopt); }},
        {"a database name key with a byte after the name",
         {put(databaseNameKey("chats") + "x", 1, "\x05")},
         [](const auto& s) { EXPECT_EQ(s.databaseId("chats"), std::nullopt); }},
        {"a database id of 8 bytes, little-endian",
         {put(databaseNameKey("chats"), 1, hexBytes("01 02 00 00 00 00 00 80"))},
         [](const auto& s) { EXPECT_EQ(s.databaseId("chats"), 0x8000000000000201ULL); }},
        {"another name",
         {put(databaseNameKey("chats"), 1, "\x05")},
         [](const auto& s) { EXPECT_EQ(s.databaseId("chat"), std::nullopt); }},
        {"an object store's name; its key path is passed over",
         {put(objectStoreNameKey(5, 1, '\x01'), 1, utf16BigEndian("trees")),
          put(objectStoreNameKey(5, 2), 2, utf16BigEndian("trees")),
          put(objectStoreNameKey(5, 3), 3, utf16BigEndian("meta")),
          put(objectStoreNameKey(6, 4), 4, utf16BigEndian("odd") + std::string(1, '\0'))},
         [](const auto& s) {
             EXPECT_EQ(s.objectStoreId(5, "trees"), 2U);
             EXPECT_EQ(s.objectStoreId(5, "meta"), 3U);
             EXPECT_EQ(s.objectStoreId(6, "trees"), std::nullopt);
             EXPECT_EQ(s.objectStoreId(6, "odd"), std::nullopt);
         }},
        {"records in key order; a number primary key has no text",
         {put(textRecordKey(2, 3, "b"), 1, "second"), put(numberKey, 2, "number"),
          put(textRecordKey(2, 3, "a"), 3, "first"), put(textRecordKey(2, 3, "ab"), 4, "longer"),
          put(textRecordKey(2, 3, "a") + "x", 5, "trailing"),
          put(textRecordKey(2, 4, "other"), 6, "elsewhere"),
          put(prefix(2, 3, 2) + "\x01" + withLength("index"), 7, "an index entry")},
         [&](const auto& s) {
             EXPECT_EQ(primaryKeys(s.records(2, 3)),
                       (std::vector<std::optional<std::string>>{"a", std::nullopt, "b", "ab", std::nullopt}));
             EXPECT_EQ(s.records(2, 3)[0].value, "first");
             EXPECT_EQ(s.records(2, 3)[1].value, "trailing");
             EXPECT_TRUE(s.holdsRecord("other"));
             EXPECT_TRUE(s.holdsRecord("ab"));
             EXPECT_FALSE(s.holdsRecord("index"));
             EXPECT_FALSE(s.holdsRecord(""));
             EXPECT_TRUE(s.records(9, 9).empty());
         }},
        {"a record in database 0 does not count",
         {put(textRecordKey(0, 3, "x"), 1, "v")},
         [](const auto& s) { EXPECT_FALSE(s.holdsRecord("x")); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.check(IndexedDBSnapshot(test.entries));
    }
}

TEST(IndexedDBSnapshotTest, KeyPrefixesReadTheirIdsByTheFirstBytesCounts) {
    using Prefix = IndexedDBSnapshot::KeyPrefix;
    EXPECT_EQ(IndexedDBSnapshot::prefix(""), std::nullopt);
    EXPECT_EQ(IndexedDBSnapshot::prefix(hexBytes("00 02 03 01 AA")), (Prefix{2, 3, 1, 4}));
    // 0xFF: 8 + 8 + 4 id bytes.
    EXPECT_EQ(IndexedDBSnapshot::prefix(hexBytes("FF") + std::string(19, '\x01')), std::nullopt);
    EXPECT_EQ(IndexedDBSnapshot::prefix(hexBytes("FF") + std::string(20, '\x01')),
              (Prefix{0x0101010101010101ULL, 0x0101010101010101ULL, 0x01010101ULL, 21}));
    // Two database bytes (bits 7-5 = 1), one store byte, two index bytes.
    EXPECT_EQ(IndexedDBSnapshot::prefix(hexBytes("21 34 12 07 01 00")), (Prefix{0x1234, 7, 1, 6}));
}

class ChromiumStoreTest : public ::testing::Test {
protected:
    static fs::path folder(std::string_view suffix) {
        return testing::chatFixture("Chromium/http_127.0.0.1_8765.indexeddb." + std::string(suffix));
    }
};

TEST_F(ChromiumStoreTest, TheLookupsFindWhatThePageWroteAndEveryValueDecodes) {
    const auto entries = testing::folderEntries(folder("leveldb"));
    ASSERT_EQ(testing::levelDBFiles(folder("leveldb"), "ldb").size(), 1U)
        << "the first run's log became a table";
    const IndexedDBSnapshot snapshot(entries);
    const auto database = snapshot.databaseId("claude-conversation-store");
    ASSERT_TRUE(database);
    const auto meta = snapshot.objectStoreId(*database, "meta");
    const auto trees = snapshot.objectStoreId(*database, "trees");
    ASSERT_TRUE(meta && trees);
    EXPECT_NE(*meta, *trees);

    std::vector<std::string> metaKeys;
    std::vector<JSONValue> metaValues;
    for (const auto& record : snapshot.records(*database, *meta)) {
        metaKeys.push_back(record.primaryKey.value_or("?"));
        const auto value = IDBValueEnvelope::decodeWrappedValue(record.value);
        ASSERT_TRUE(value) << metaKeys.back();
        metaValues.push_back(testing::v8JSON(*value));
    }
    EXPECT_EQ(metaKeys, (std::vector<std::string>{"conv-1", "conv-2", "conv-3"}));
    ASSERT_EQ(metaValues.size(), 3U);
    // The second run's rename, in the log, wins over the table.
    EXPECT_EQ(metaValues[0], parseJSON(R"({"uuid":"conv-1","name":"Plan the trip, renamed",
                                           "updated_at":"2026-12-02T09:30:00.000Z","starred":true})")
                                 .value());
    EXPECT_EQ(metaValues[1], parseJSON(R"({"uuid":"conv-2","name":"Grüße aus Köln — 日本語",
                                           "updated_at":{"$date":1764583200000}})")
                                 .value());

    const auto treeRecords = snapshot.records(*database, *trees);
    ASSERT_EQ(treeRecords.size(), 1U) << "the deleted tree is gone";
    EXPECT_EQ(treeRecords[0].primaryKey, "conv-1");
    const auto tree = IDBValueEnvelope::decodeWrappedValue(treeRecords[0].value);
    ASSERT_TRUE(tree);
    EXPECT_EQ(testing::v8JSON(*tree),
              parseJSON(R"({"uuid":"conv-1","messages":[{"sender":"human","text":"hello"},
                                                   {"sender":"assistant","text":"hi there"}]})")
                  .value());
    EXPECT_FALSE(snapshot.holdsRecord("gone"));
}

TEST_F(ChromiumStoreTest, TheBigRecordLivesInABlobFileThatDecodesThroughSnappy) {
    const IndexedDBSnapshot snapshot(testing::folderEntries(folder("leveldb")));
    EXPECT_TRUE(snapshot.holdsRecord("react-query-cache"));
    const auto database = snapshot.databaseId("keyval-store");
    ASSERT_TRUE(database);
    const auto store = snapshot.objectStoreId(*database, "keyval");
    ASSERT_TRUE(store);
    const auto records = snapshot.records(*database, *store);
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].primaryKey, "react-query-cache");
    // The record's version, then wrapper 17 and 1: the value is in a blob file.
    const std::string& held = records[0].value;
    const auto wrapperAt = held.find('\xFF');
    ASSERT_NE(wrapperAt, std::string::npos);
    EXPECT_EQ(held.substr(wrapperAt, 3), hexBytes("FF 11 01"));
    EXPECT_EQ(IDBValueEnvelope::decodeWrappedValue(held), std::nullopt);

    std::vector<fs::path> blobs;
    for (const auto& item : fs::recursive_directory_iterator(folder("blob")))
        if (item.is_regular_file())
            blobs.push_back(item.path());
    ASSERT_EQ(blobs.size(), 1U);
    std::ostringstream databaseHex;
    databaseHex << std::hex << *database;
    EXPECT_EQ(blobs[0].parent_path().parent_path().filename(), databaseHex.str());
    const std::string blob = testing::readFile(blobs[0]);
    EXPECT_EQ(blob.substr(0, 3), hexBytes("FF 11 02"));
    const auto value = IDBValueEnvelope::decodeWrappedValue(blob);
    ASSERT_TRUE(value);
    ASSERT_TRUE(value->member("buster") && value->member("clientState"));
    EXPECT_EQ(*value->member("buster"), V8Value::string("v1"));
    const V8Value* queries = value->member("clientState")->member("queries");
    ASSERT_TRUE(queries && queries->elements());
    ASSERT_EQ(queries->elements()->size(), 40U);
    const V8Value* data = (*queries->elements())[39].member("state")->member("data");
    ASSERT_TRUE(data);
    EXPECT_EQ(*data->member("name"), V8Value::string("chat 39"));
    EXPECT_EQ(data->member("body")->stringValue()->size(), 8000U);
}

} // namespace
} // namespace vidav
