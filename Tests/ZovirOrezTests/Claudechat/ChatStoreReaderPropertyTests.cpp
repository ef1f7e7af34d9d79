// The seeded random twin of the chat store readers' fuzz targets: the real files, cut, patched and spliced.
#include "ChatStoreReaderProperty.h"
#include "ClaudechatFixtures.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

// A copy of `bytes` damaged at random: bytes overwritten, a stretch cut out or doubled, or a cut at the end.
std::string damaged(const std::string& bytes, std::mt19937& random) {
    std::string copy = bytes;
    const auto pick = [&](std::size_t bound) {
        return bound == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random);
    };
    for (int change = static_cast<int>(pick(4)) + 1; change > 0 && !copy.empty(); --change) {
        const std::size_t at = pick(copy.size());
        switch (pick(4)) {
        case 0:
            copy[at] = static_cast<char>(pick(256));
            break;
        case 1:
            copy.erase(at, pick(64) + 1);
            break;
        case 2:
            copy.insert(at, copy.substr(at, pick(64) + 1));
            break;
        default:
            copy.resize(at);
            break;
        }
    }
    return copy;
}

struct Seeds {
    const char* reader;
    std::vector<std::string> files;
    std::optional<std::string> (*violation)(std::string_view);
};

TEST(ChatStoreReaderPropertyTest, DamagedRealFilesKeepTheReadersProperties) {
    const auto chromium = [](std::string_view name) {
        return "Chromium/http_127.0.0.1_8765.indexeddb.leveldb/" + std::string(name);
    };
    const std::vector<Seeds> seeds = {
        {"log",
         {chromium("000006.log"), "LevelDB/log-only/000003.log"},
         ChatStoreReaderProperty::logViolation},
        {"table",
         {chromium("000005.ldb"), "LevelDB/compressed/000005.ldb"},
         ChatStoreReaderProperty::tableViolation},
        {"snappy",
         {"Snappy/overlapping.snappy", "Snappy/random.snappy"},
         ChatStoreReaderProperty::snappyViolation},
        {"envelope",
         {"V8/used-twice.bin", "V8/holes.bin", "V8/nesting.bin", "V8/map.bin"},
         ChatStoreReaderProperty::envelopeViolation},
    };
    for (const Seeds& reader : seeds) {
        for (const std::string& file : reader.files) {
            const std::string real = testing::readFile(testing::chatFixture(file));
            ASSERT_EQ(reader.violation(real), std::nullopt) << file;
            for (unsigned seed = 0; seed < 60; ++seed) {
                std::mt19937 random(seed);
                const std::string input = damaged(real, random);
                ASSERT_EQ(reader.violation(input), std::nullopt)
                    << reader.reader << " " << file << " seed " << seed;
            }
        }
    }
}

TEST(ChatStoreReaderPropertyTest, TheBlobFileCutAtEveryKibibyteDecodesWholeOrNotAtAll) {
    // A blob-held value is one Snappy block: any cut before its end loses it whole.
    std::string blob;
    for (const auto& item : std::filesystem::recursive_directory_iterator(
             testing::chatFixture("Chromium/http_127.0.0.1_8765.indexeddb.blob")))
        if (item.is_regular_file())
            blob = testing::readFile(item.path());
    ASSERT_FALSE(blob.empty());
    for (std::size_t cut = 0; cut < blob.size(); cut += 1024)
        EXPECT_EQ(ChatStoreReaderProperty::envelopeViolation(blob.substr(0, cut)), std::nullopt) << cut;
}

} // namespace
} // namespace vidav
