// The LevelDB log and table readers and the Snappy decompressor, against files that plyvel (Debian's
// libleveldb) and libsnappy wrote, and against those files cut and patched.
#include "ClaudechatFixtures.h"
#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"
#include "ZovirOrez/Claudechat/LevelDBTable.h"
#include "ZovirOrez/Claudechat/Snappy.h"
#include "ZovirOrez/Support/Digest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::chatFixture;
using testing::deletion;
using testing::hexBytes;
using testing::littleEndian;
using testing::put;
using testing::varint;

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const char byte : bytes) {
        text += digits[static_cast<std::uint8_t>(byte) >> 4];
        text += digits[static_cast<std::uint8_t>(byte) & 0x0F];
    }
    return text;
}

std::string sha1Hex(std::string_view bytes) {
    const auto digest = sha1(bytes);
    return hex(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

using testing::BatchRecord;
using testing::logRecord;
using testing::writeBatch;

std::map<std::string, std::string> foldedState(const std::vector<LevelDBSequencedEntry>& entries) {
    std::map<std::string, std::string> state;
    const IndexedDBSnapshot snapshot(entries);
    for (const auto& [key, value] : snapshot.live())
        state[hex(key)] = sha1Hex(value);
    return state;
}

TEST(LevelDBReadingTest, TablesThenLogsFoldToThePlyvelState) {
    for (const char* name : {"compressed", "plain", "log-only"}) {
        SCOPED_TRACE(name);
        const fs::path folder = chatFixture(std::string("LevelDB/") + name);
        std::map<std::string, std::string> expected;
        const JSONValue state = parseJSON(testing::readFile(folder / "state.json")).value();
        for (const auto& [key, value] : state.items())
            expected[key] = value.get<std::string>();
        EXPECT_EQ(foldedState(testing::folderEntries(folder)), expected);
        if (std::string_view(name) != "log-only") {
            // Both halves carry weight: the table holds what the log later overrides.
            ASSERT_EQ(testing::levelDBFiles(folder, "ldb").size(), 1U);
            EXPECT_GT(LevelDBTable::read(testing::levelDBFiles(folder, "ldb")[0].string())->size(), 60U);
            EXPECT_EQ(LevelDBLog::readSequenced(testing::levelDBFiles(folder, "log")[0].string())->size(),
                      6U);
        }
    }
}

TEST(LevelDBReadingTest, ABatchNumbersItsRecordsFromItsFirstSequenceDeletionsIncluded) {
    // plyvel wrote a put, a batch of put, delete and a 40000-byte put that spans two blocks, then a put.
    const auto entries = LevelDBLog::readSequenced(
        testing::levelDBFiles(chatFixture("LevelDB/log-only"), "log").at(0).string());
    const std::vector<LevelDBSequencedEntry> expected = {put("a", 1, "1"), put("b", 2, "2"), deletion("a", 3),
                                                         put("c", 4, std::string(40000, '3')),
                                                         put("b", 5, "4")};
    EXPECT_EQ(entries, expected);
    const auto pairs =
        LevelDBLog::read(testing::levelDBFiles(chatFixture("LevelDB/log-only"), "log").at(0).string());
    ASSERT_TRUE(pairs);
    ASSERT_EQ(pairs->size(), 5U);
    EXPECT_EQ((*pairs)[2], (std::pair<std::string, LevelDBOp>("a", LevelDBOp::deletion())));
}

TEST(LevelDBReadingTest, ADamagedLogKeepsEveryCompleteBatchBeforeTheDamage) {
    const std::string real =
        testing::readFile(testing::levelDBFiles(chatFixture("LevelDB/log-only"), "log").at(0));
    const auto all = LevelDBLog::entries(real);
    ASSERT_EQ(all.size(), 5U);
    // The first record is the one-put batch: 7 header bytes and a payload of 12 + 1 + 2 + 2.
    const std::size_t secondRecord = 7 + 17;
    std::string secondTypeZero = real;
    secondTypeZero[secondRecord + 6] = '\0';
    std::string secondTypeNine = real;
    secondTypeNine[secondRecord + 6] = '\x09';

    constexpr std::size_t block = 32768;
    const std::string small = writeBatch(7, {{"k", "v"}});
    // Fills block 0 up to `end` with one full record.
    const auto filledTo = [&](std::size_t end) {
        // 7 header bytes, 12 of the batch's header, the tag, "fill" with its length, and a 3-byte value
        // length.
        std::string record =
            logRecord(1, writeBatch(1, {{"fill", std::string(end - 7 - 12 - 1 - 5 - 3, 'f')}}));
        EXPECT_EQ(record.size(), end);
        return record;
    };
    const auto fillEntry = [&](std::size_t end) { return LevelDBLog::entries(filledTo(end)).at(0); };
    const LevelDBSequencedEntry smallEntry = put("k", 7, "v");

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<LevelDBSequencedEntry> expected;
    };
    std::vector<Case> cases = {
        {"cut inside the last batch", real.substr(0, real.size() - 3), {all.begin(), all.begin() + 4}},
        {"cut inside the batch that spans blocks", real.substr(0, 20000), {all[0]}},
        {"cut inside a header", real.substr(0, secondRecord + 3), {all[0]}},
        {"zeroed space after the log", real + std::string(100, '\0'), all},
        {"a record of type 0", secondTypeZero, {all[0]}},
        {"a record of an unknown type", secondTypeNine, {all[0]}},
        {"an empty log", "", {}},
        {"a batch with count 0 and then a batch",
         logRecord(1, writeBatch(3, {})) + logRecord(1, small),
         {smallEntry}},
        {"a batch with a record of tag 2 drops whole",
         logRecord(1, small) + logRecord(1, writeBatch(8, {{"x", "y"}}, 2)),
         {smallEntry}},
        {"a batch cut inside its key", logRecord(1, small) + logRecord(1, small.substr(0, 14)), {smallEntry}},
        {"a batch shorter than its header", logRecord(1, small) + logRecord(1, "12345678901"), {smallEntry}},
        {"puts and deletes from sequence 100",
         logRecord(1, writeBatch(100, {{"p", "1"}, {"d", std::nullopt}, {"q", "2"}})),
         {put("p", 100, "1"), deletion("d", 101), put("q", 102, "2")}},
        {"a middle record without a first", logRecord(3, small) + logRecord(1, small), {}},
        {"a last record without a first", logRecord(4, small), {}},
        {"a first record inside a fragment",
         logRecord(2, small.substr(0, 5)) + logRecord(2, small.substr(5)),
         {}},
        {"a full record inside a fragment",
         logRecord(1, small) + logRecord(2, small.substr(0, 5)) + logRecord(1, small),
         {smallEntry}},
        {"a fragment still open at the end",
         logRecord(1, small) + logRecord(2, small.substr(0, 5)),
         {smallEntry}},
        {"a record longer than the file", logRecord(1, small).substr(0, 20), {}},
        {"a first, middle and last record",
         logRecord(2, small.substr(0, 4)) + logRecord(3, small.substr(4, 6)) + logRecord(4, small.substr(10)),
         {smallEntry}},
    };
    for (std::size_t trailer = 1; trailer <= 6; ++trailer)
        cases.push_back({"a zero trailer of 1 to 6 bytes",
                         filledTo(block - trailer) + std::string(trailer, '\0') + logRecord(1, small),
                         {fillEntry(block - trailer), smallEntry}});
    // Exactly a header's room left: LevelDB starts the batch there with an empty first fragment.
    cases.push_back({"a record at block offset 32761",
                     filledTo(block - 7) + logRecord(2, "") + logRecord(4, small),
                     {fillEntry(block - 7), smallEntry}});
    cases.push_back({"a record that would cross the block boundary",
                     filledTo(block - 20) + logRecord(1, small),
                     {fillEntry(block - 20)}});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LevelDBLog::entries(test.bytes), test.expected);
    }
}

// The table's data block handles, read through the index block's restart points (LevelDB writes one per
// index entry), a way into the file the reader never takes.
std::vector<std::pair<std::size_t, std::size_t>> dataBlocks(const std::string& table) {
    std::size_t at = table.size() - 48;
    const auto next = [&](const std::string& bytes, std::size_t& offset) {
        std::uint64_t value = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<std::uint8_t>(bytes[offset++]);
            value |= std::uint64_t{byte & 0x7FU} << shift;
            if (byte < 0x80)
                return static_cast<std::size_t>(value);
        }
    };
    next(table, at);
    next(table, at);
    const std::size_t indexOffset = next(table, at);
    const std::size_t indexSize = next(table, at);
    // A table written with Snappy compresses its index block too; the decompressor is checked against
    // libsnappy on its own.
    const std::string index = table[indexOffset + indexSize] == '\x01'
                                  ? Snappy::decompress(table.substr(indexOffset, indexSize)).value()
                                  : table.substr(indexOffset, indexSize);
    const auto word = [&](std::size_t offset) {
        std::size_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= std::size_t{static_cast<std::uint8_t>(index[offset + i])} << (8 * i);
        return value;
    };
    const std::size_t restarts = word(index.size() - 4);
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t i = 0; i < restarts; ++i) {
        std::size_t offset = word(index.size() - 4 - 4 * restarts + 4 * i);
        next(index, offset);
        const std::size_t keyLength = next(index, offset);
        next(index, offset);
        offset += keyLength;
        const std::size_t blockOffset = next(index, offset);
        blocks.emplace_back(blockOffset, next(index, offset));
    }
    return blocks;
}

TEST(LevelDBReadingTest, ADamagedTableGivesNothingOrTheEntriesOfItsOtherBlocks) {
    for (const char* name : {"plain", "compressed"}) {
        SCOPED_TRACE(name);
        const std::string real = testing::readFile(
            testing::levelDBFiles(chatFixture(std::string("LevelDB/") + name), "ldb").at(0));
        const auto all = LevelDBTable::entries(real);
        const auto blocks = dataBlocks(real);
        ASSERT_GT(blocks.size(), 3U);
        EXPECT_TRUE(LevelDBTable::entries(real.substr(real.size() - 47)).empty());
        EXPECT_TRUE(LevelDBTable::entries(real.substr(0, real.size() - 1)).empty());
        std::string wrongMagic = real;
        wrongMagic.back() = static_cast<char>(wrongMagic.back() ^ 1);
        EXPECT_TRUE(LevelDBTable::entries(wrongMagic).empty());
        std::string badIndex = real;
        badIndex[real.size() - 48] = '\xFF';
        std::fill(badIndex.begin() + static_cast<std::ptrdiff_t>(real.size() - 48),
                  badIndex.begin() + static_cast<std::ptrdiff_t>(real.size() - 8), '\xFF');
        EXPECT_TRUE(LevelDBTable::entries(badIndex).empty());

        // The second data block marked with an unknown compression: exactly its entries are missing.
        std::string patched = real;
        patched[blocks[1].first + blocks[1].second] = '\x02';
        const auto rest = LevelDBTable::entries(patched);
        ASSERT_LT(rest.size(), all.size());
        EXPECT_TRUE(LevelDBTable::entries(real.substr(0, blocks[1].first)).empty())
            << "cut before its footer";
        std::size_t firstMissing = 0;
        while (firstMissing < rest.size() && rest[firstMissing] == all[firstMissing])
            ++firstMissing;
        EXPECT_GT(firstMissing, 0U) << "the first block's entries stay";
        const std::size_t missing = all.size() - rest.size();
        EXPECT_TRUE(std::equal(rest.begin() + static_cast<std::ptrdiff_t>(firstMissing), rest.end(),
                               all.begin() + static_cast<std::ptrdiff_t>(firstMissing + missing)));
        // A block handle past the end of the file skips that block too.
        std::string garbledBlock = real;
        std::fill_n(garbledBlock.begin() + static_cast<std::ptrdiff_t>(blocks[1].first), 3, '\xFF');
        const auto garbled = LevelDBTable::entries(garbledBlock);
        EXPECT_LE(garbled.size(), all.size());
    }
}

// Table blocks written here byte by byte: uncompressed, one data block and an index block naming it
// `namings` times.
std::string handMadeBlock(const std::vector<std::string>& entries, std::uint32_t restarts) {
    std::string block;
    for (const auto& entry : entries)
        block += entry;
    for (std::uint32_t i = 0; i < restarts; ++i)
        block += littleEndian(0, 4);
    return block + littleEndian(restarts, 4);
}

std::string blockEntry(std::size_t shared, std::string_view unshared, std::string_view value) {
    return varint(shared) + varint(unshared.size()) + varint(value.size()) + std::string(unshared) +
           std::string(value);
}

std::string handMadeTable(const std::string& data, std::size_t namings = 1) {
    std::string file = data + std::string(5, '\0');
    const std::string handle = varint(0) + varint(data.size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < namings; ++i)
        names.push_back(blockEntry(0, "z" + std::to_string(i), handle));
    const std::string index = handMadeBlock(names, 1);
    const std::size_t indexOffset = file.size();
    file += index + std::string(5, '\0');
    std::string footer = varint(0) + varint(0) + varint(indexOffset) + varint(index.size());
    footer.resize(40, '\0');
    return file + footer + littleEndian(0xdb4775248b80fb57ULL, 8);
}

TEST(LevelDBReadingTest, HandMadeTableBlocksAreWalkedUpToTheirDamage) {
    const auto blockOf = handMadeBlock;
    const auto entry = blockEntry;
    const auto trailer = [](std::uint64_t sequence, int type) {
        return littleEndian(sequence << 8 | static_cast<std::uint64_t>(type), 8);
    };
    const auto table = [](const std::string& data) { return handMadeTable(data); };
    const std::string apple = "apple" + trailer(9, 1);
    struct Case {
        const char* name;
        std::string block;
        std::vector<LevelDBSequencedEntry> expected;
    };
    const std::vector<Case> cases = {
        {"prefix sharing undone from the previous key",
         blockOf({entry(0, apple, "red"), entry(4, "y" + trailer(10, 0), "")}, 1),
         {put("apple", 9, "red"), deletion("apply", 10)}},
        {"a key of exactly the trailer is the empty key",
         blockOf({entry(0, trailer(3, 1), "v")}, 1),
         {put("", 3, "v")}},
        {"a key shorter than the trailer and a type 2 are skipped",
         blockOf({entry(0, "short", "v"), entry(0, "kind" + trailer(4, 2), "v"), entry(0, apple, "red")}, 1),
         {put("apple", 9, "red")}},
        {"a shared length past the previous key ends the block",
         blockOf({entry(0, apple, "red"), entry(40, "x", "v"), entry(0, apple, "again")}, 1),
         {put("apple", 9, "red")}},
        {"a value past the restart array ends the block",
         blockOf({entry(0, apple, "red") + varint(0) + varint(1) + varint(200) + "k"}, 1),
         {put("apple", 9, "red")}},
        {"restarts claiming more than the block",
         blockOf({entry(0, apple, "red")}, 1).substr(0, 20) + littleEndian(1000, 4),
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(LevelDBTable::entries(table(test.block)), test.expected);
    }
}

TEST(LevelDBReadingTest, KeysRepeatingTheirPredecessorsAndBlocksNamedAgainTakeNoMoreThanTheirBound) {
    // 20,000 entries, each key the whole previous one and one byte more (the bytes make each trailer a put).
    std::vector<std::string> entries{blockEntry(0, std::string(8, '\x01'), "v")};
    for (std::size_t i = 1; i < 20000; ++i)
        entries.push_back(blockEntry(7 + i, "\x01", "v"));
    const std::string growing = handMadeTable(handMadeBlock(entries, 1));
    ASSERT_LT(growing.size(), std::size_t{130000});
    const auto read = LevelDBTable::entries(growing);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front(), put("", 0x01010101010101ULL, "v"));
    std::size_t keyBytes = 0;
    for (std::size_t i = 0; i < read.size(); ++i) {
        ASSERT_EQ(read[i].key.size(), i) << "the entries before the bound, whole";
        keyBytes += read[i].key.size();
    }
    EXPECT_LE(keyBytes, LevelDBTable::maxExpansion * growing.size() + LevelDBTable::expansionSlack);
    EXPECT_LT(read.size(), entries.size());

    // An index naming its one block 300 times gives the block's entries once.
    const std::string oneEntry = handMadeBlock({blockEntry(0, "k" + std::string(8, '\x01'), "v")}, 1);
    const auto once = LevelDBTable::entries(handMadeTable(oneEntry));
    ASSERT_EQ(once.size(), 1U);
    EXPECT_EQ(LevelDBTable::entries(handMadeTable(oneEntry, 300)), once);
}

TEST(LevelDBReadingTest, FilesThatAreNoRegularFileReadAsNothingAndEmptyOnesAsNoEntries) {
    testing::TemporaryDirectory folder;
    const fs::path fifo = folder.path() / "000009.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    testing::writeFile(folder.path() / "000010.log", "");
    testing::writeFile(folder.path() / "000011.ldb", "");
    EXPECT_FALSE(LevelDBLog::readSequenced((folder.path() / "missing.log").string()));
    EXPECT_FALSE(LevelDBLog::readSequenced(fifo.string()));
    EXPECT_FALSE(LevelDBLog::readSequenced(folder.path().string()));
    EXPECT_FALSE(LevelDBTable::read(fifo.string()));
    EXPECT_FALSE(LevelDBTable::read(folder.path().string()));
    EXPECT_EQ(LevelDBLog::readSequenced((folder.path() / "000010.log").string()),
              std::vector<LevelDBSequencedEntry>());
    EXPECT_EQ(LevelDBTable::read((folder.path() / "000011.ldb").string()),
              std::vector<LevelDBSequencedEntry>());
}

TEST(SnappyTest, BuffersCompressedByLibsnappyDecompressByteExact) {
    for (const char* name : {"empty", "random", "repetitive", "overlapping", "mixed"}) {
        SCOPED_TRACE(name);
        const auto compressed = testing::readFile(chatFixture(std::string("Snappy/") + name + ".snappy"));
        EXPECT_EQ(Snappy::decompress(compressed),
                  testing::readFile(chatFixture(std::string("Snappy/") + name + ".raw")));
    }
}

TEST(SnappyTest, MalformedOrOversizedBlocksGiveNothing) {
    struct Case {
        const char* name;
        std::string block;
        std::optional<std::string> expected;
    };
    const std::string tenBytes = "0123456789";
    const std::vector<Case> cases = {
        {"no bytes", "", std::nullopt},
        {"a preamble of 0", hexBytes("00"), std::string()},
        {"a preamble cut off", hexBytes("80"), std::nullopt},
        {"a copy of offset 1 repeats the byte", hexBytes("05 00 61 01 01"), "aaaaa"},
        {"a copy of offset 0", hexBytes("05 00 61 01 00"), std::nullopt},
        {"a copy from before the output", hexBytes("05 00 61 01 02"), std::nullopt},
        {"a two-byte offset copy", hexBytes("06 04 61 62 0e 02 00"), "ababab"},
        {"a two-byte offset cut off", hexBytes("06 04 61 62 0e 02"), std::nullopt},
        {"a four-byte offset copy", hexBytes("06 04 61 62 0f 02 00 00 00"), "ababab"},
        {"11 bytes for 10 announced", hexBytes("0a 28") + tenBytes + "x", std::nullopt},
        {"10 bytes for 10 announced, then more input", hexBytes("0a 24") + tenBytes + "x", std::nullopt},
        {"a literal tag after the announced length", hexBytes("03 08") + "abc" + hexBytes("00") + "d",
         std::nullopt},
        {"a tag after a preamble of 0", hexBytes("00 00 61"), std::nullopt},
        {"input ending before the announced length", hexBytes("0a 24") + tenBytes.substr(0, 9), std::nullopt},
        {"a long literal's length bytes cut off", hexBytes("0a f0"), std::nullopt},
        {"a preamble past 256 MiB", hexBytes("81 80 80 80 01"), std::nullopt},
        {"a preamble of six bytes", hexBytes("81 80 80 80 81 01"), std::nullopt},
        {"a five-byte block announcing 1 MiB", hexBytes("80 80 40 00 61"), std::nullopt},
    };
    // The densest block there is: one literal byte, then copies of 64 bytes for three bytes each.
    std::string densest = hexBytes("81 32 00 61");
    for (int copy = 0; copy < 100; ++copy)
        densest += hexBytes("fe 01 00");
    EXPECT_EQ(Snappy::decompress(densest), std::string(6401, 'a'));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(Snappy::decompress(test.block), test.expected);
    }
}

TEST(SnappyTest, BlocksSharingAnAllowanceStopAtItsEnd) {
    const std::string sixBytes = hexBytes("06 14") + "abcdef";
    Snappy::Allowance allowance{10};
    EXPECT_EQ(Snappy::decompress(sixBytes, allowance), "abcdef");
    EXPECT_EQ(Snappy::decompress(sixBytes, allowance), std::nullopt);
    EXPECT_EQ(allowance.remaining, 4U);
    EXPECT_EQ(Snappy::decompress(sixBytes), "abcdef");
}

} // namespace
} // namespace vidav
