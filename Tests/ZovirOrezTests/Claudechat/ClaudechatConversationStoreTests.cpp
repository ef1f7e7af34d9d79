// The conversation store's records over hand-made snapshots: tombstones, products, the cutoff, and trees held
// in blob files.
#include "ClaudechatFixtures.h"
#include "ZovirOrez/Claudechat/ClaudechatConversationStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::idbRecordValue;
using testing::put;
using testing::v8;

constexpr std::uint8_t database = 1;
constexpr std::uint8_t treesStore = 1;
constexpr std::uint8_t metaStore = 2;
// The cutoff: 2026-12-01T11:30:00Z, in milliseconds.
constexpr std::int64_t cutoffMs = 1796124600000;
const TimePoint cutoff{std::chrono::milliseconds(cutoffMs)};

struct StoreRecord {
    std::string key;
    std::string value; ///< the raw record value
};

std::string fresh() {
    return std::to_string(cutoffMs + 1000);
}

std::string tree(std::string_view uuid, std::string_view extra = "") {
    return R"({"conversationUuid":")" + std::string(uuid) + R"(","tree":{"chat_messages":[]})" +
           std::string(extra) + "}";
}

IndexedDBSnapshot snapshot(const std::vector<StoreRecord>& trees, const std::vector<StoreRecord>& metas,
                           bool withMeta = true, bool withTrees = true) {
    std::vector<LevelDBSequencedEntry> entries;
    std::uint64_t sequence = 1;
    if (withTrees)
        entries.push_back(put(testing::objectStoreNameKey(database, treesStore), sequence++,
                              testing::utf16BigEndian("trees")));
    if (withMeta)
        entries.push_back(put(testing::objectStoreNameKey(database, metaStore), sequence++,
                              testing::utf16BigEndian("meta")));
    for (const auto& record : trees)
        entries.push_back(
            put(testing::textRecordKey(database, treesStore, record.key), sequence++, record.value));
    for (const auto& record : metas)
        entries.push_back(
            put(testing::textRecordKey(database, metaStore, record.key), sequence++, record.value));
    return IndexedDBSnapshot(entries);
}

StoreRecord value(std::string key, std::string_view json) {
    return {std::move(key), idbRecordValue(v8(json))};
}

std::vector<std::string> uuids(const ClaudechatConversationStoreRead& read) {
    std::vector<std::string> ids;
    for (const auto& tree : read.trees)
        ids.push_back(*tree.member("conversationUuid")->stringValue());
    return ids;
}

TEST(ClaudechatConversationStoreTest, RecordsAreTakenOrPassedOverAsTheirMetaAndTreeSay) {
    struct Case {
        const char* name;
        std::vector<StoreRecord> trees;
        std::vector<StoreRecord> metas;
        std::vector<std::string> accepted;
        std::int64_t aged = 0;
        std::int64_t skipped = 0;
    };
    const std::string at = R"(,"writtenAt":)" + fresh();
    const std::string old = R"(,"writtenAt":)" + std::to_string(cutoffMs - 1);
    const std::vector<Case> cases = {
        {"a tombstone true skips a fresh tree; an int 1 does not",
         {value("a", tree("a", at)), value("b", tree("b", at))},
         {value("a", R"({"tombstone":true})"), value("b", R"({"tombstone":1})")},
         {"b"},
         0,
         1},
        {"meta products: code skips, hub passes, a number passes",
         {value("a", tree("a")), value("b", tree("b")), value("c", tree("c"))},
         {value("a", R"({"product":"code"})"), value("b", R"({"product":"hub"})"),
          value("c", R"({"product":3})")},
         {"b", "c"},
         0,
         1},
        {"tree products: none is chat, hub passes, code skips",
         {value("a", tree("a")), value("b", tree("b", R"(,"product":"hub")")),
          value("c", tree("c", R"(,"product":"code")"))},
         {},
         {"a", "b"},
         0,
         1},
        {"a time stamp equal to the cutoff is fresh; a millisecond before is aged",
         {value("a", tree("a", R"(,"conversationUpdatedAt":)" + std::to_string(cutoffMs))),
          value("b", tree("b", R"(,"conversationUpdatedAt":)" + std::to_string(cutoffMs - 1)))},
         {},
         {"a"},
         1,
         0},
        {"an old meta ages a tree with a newer writtenAt; a text meta time falls back to writtenAt",
         {value("a", tree("a", at)), value("b", tree("b", at))},
         {value("a", R"({"conversationUpdatedAt":)" + std::to_string(cutoffMs - 5000) + "}"),
          value("b", R"({"conversationUpdatedAt":"soon")" + at + "}")},
         {"b"},
         1,
         0},
        {"a date counts as a number; no time stamp at all passes",
         {value("a", tree("a", R"(,"writtenAt":{"$date":)" + std::to_string(cutoffMs - 1) + "}")),
          value("b", tree("b"))},
         {value("z", R"({"tombstone":true})")},
         {"b"},
         1,
         0},
        {"a key with a colon, a uuid unlike the key, a value that is no object",
         {value("a:b", tree("a:b")), value("c", tree("d")), value("e", R"("e")"), {"f", "\x05\xFF\x0F\x7F"}},
         {},
         {},
         0,
         4},
        {"a meta that does not decode, or is no object, checks nothing",
         {value("a", tree("a", old)), value("b", tree("b"))},
         {{"a", "\x05\xFF\x0F\x7F"}, value("b", R"(["tombstone",true])")},
         {"b"},
         1,
         0},
        {"a compressed value whose compression is broken is skipped, not looked for in blobs",
         {{"a", testing::hexBytes("FF 11 02 05 00")}},
         {},
         {},
         0,
         1},
        {"a blob-held tree without a blob folder is aged",
         {{"a", testing::hexBytes("05 FF 11 01 99 01 00")}},
         {},
         {},
         1,
         0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const auto read = ClaudechatConversationStore::read(snapshot(test.trees, test.metas), database,
                                                            std::nullopt, cutoff);
        EXPECT_EQ(uuids(read), test.accepted);
        EXPECT_EQ(read.aged, test.aged);
        EXPECT_EQ(read.skipped, test.skipped);
        EXPECT_EQ(read.treeCount, static_cast<std::int64_t>(test.trees.size()));
        EXPECT_EQ(read.metaCount, static_cast<std::int64_t>(test.metas.size()));
    }
}

TEST(ClaudechatConversationStoreTest, MissingStoresCountNothing) {
    const std::vector<StoreRecord> metas = {value("a", "{}"), value("b", "{}"), value("c", "{}")};
    EXPECT_EQ(ClaudechatConversationStore::read(snapshot({value("a", tree("a"))}, metas, true, false),
                                                database, std::nullopt, cutoff),
              ClaudechatConversationStoreRead{})
        << "no trees store: even the meta records go uncounted";
    const auto empty = ClaudechatConversationStore::read(snapshot({}, metas), database, std::nullopt, cutoff);
    EXPECT_EQ(empty.metaCount, 3);
    EXPECT_EQ(empty.treeCount, 0);
    EXPECT_TRUE(empty.trees.empty());
}

TEST(ClaudechatConversationStoreTest, BlobHeldTreesComeFromTheNewestRecentBlobFile) {
    testing::TemporaryDirectory folder;
    const fs::path blobs = folder.path() / "1";
    const auto blobFile = [&](const std::string& name, const std::string& json, TimePoint modified) {
        const fs::path path = blobs / "00" / name;
        fs::create_directories(path.parent_path());
        testing::writeFile(path, testing::v8Bytes(v8(json)));
        fs::last_write_time(path, std::chrono::file_clock::from_sys(modified));
    };
    const TimePoint recent = cutoff + std::chrono::seconds(30);
    // "writtenAt" orders the files of one conversation, and dates the record: all of them after the cutoff.
    const auto written = [](int seconds) { return std::to_string(cutoffMs + 1000 * seconds); };
    blobFile("1", R"({"conversationUuid":"a","writtenAt":)" + written(5) + R"(,"tree":{"n":5}})", recent);
    blobFile("2", R"({"conversationUuid":"a","writtenAt":)" + written(9) + R"(,"tree":{"n":9}})", recent);
    blobFile("3", R"({"conversationUuid":"a","writtenAt":)" + written(7) + R"(,"tree":{"n":7}})", recent);
    blobFile("4", R"({"conversationUuid":"a","writtenAt":)" + written(99) + R"(,"tree":{"n":99}})",
             cutoff - std::chrono::seconds(1));
    blobFile("5", R"({"conversationUuid":"b","tree":{"n":1}})", recent);
    blobFile("7", R"({"conversationUuid":"c","writtenAt":1})", recent);
    // A FIFO among the blobs is never opened.
    ASSERT_EQ(::mkfifo((blobs / "00" / "fifo").c_str(), 0600), 0);

    const std::vector<StoreRecord> trees = {{"a", testing::hexBytes("05 FF 11 01 99 01 00")},
                                            {"b", testing::hexBytes("FF 11 01 02")},
                                            {"c", testing::hexBytes("05 FF 11 01")},
                                            {"d", testing::hexBytes("05 FF 11 01")}};
    const auto read = ClaudechatConversationStore::read(snapshot(trees, {}), database, blobs, cutoff);
    // The record's own "conversationUuid" is the blob record's; the tree value is the blob record.
    ASSERT_EQ(uuids(read), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(*read.trees[0].member("tree")->member("n"), V8Value::integer(9))
        << "9 over 5 and 7; 99 is too old";
    EXPECT_EQ(read.trees[1].member("tree")->member("n")->integerValue(), 1) << "no writtenAt at all";
    EXPECT_EQ(read.aged, 2) << "c's blob has no tree, d has none";
}

} // namespace
} // namespace vidav
