// The chat store's readers on the folders Chromium wrote (Tests/Fixtures/Claudechat): the blob-held query
// cache decoded through its Snappy block and the V8 reader, beside a plain copy of the same bytes, and a
// whole LevelDB folder read into the newest state of every key.
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"
#include "ZovirOrez/Claudechat/LevelDBTable.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

fs::path chromiumFolder(std::string_view suffix) {
    return fs::path(vidav::benchmarks::paths::ownFixtures) / "Claudechat/Chromium" /
           ("http_127.0.0.1_8765.indexeddb." + std::string(suffix));
}

std::string blobBytes() {
    for (const auto& item : fs::recursive_directory_iterator(chromiumFolder("blob")))
        if (item.is_regular_file())
            return vidav::benchmarks::fixtureText(item.path());
    std::abort();
}

void BM_ChatStoreDecodeBlobValue(benchmark::State& state) {
    const std::string blob = blobBytes();
    for (auto _ : state) {
        auto value = vidav::IDBValueEnvelope::decodeWrappedValue(blob);
        if (!value)
            std::abort();
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_ChatStoreDecodeBlobValue)->Unit(benchmark::kMicrosecond);

// The yardstick of the decode: the same bytes copied once.
void BM_ChatStoreCopyBlobValue(benchmark::State& state) {
    const std::string blob = blobBytes();
    std::string copy(blob.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), blob.data(), blob.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}
BENCHMARK(BM_ChatStoreCopyBlobValue)->Unit(benchmark::kMicrosecond);

void BM_ChatStoreReadLevelDBFolder(benchmark::State& state) {
    std::vector<fs::path> tables;
    std::vector<fs::path> logs;
    std::size_t bytes = 0;
    for (const auto& item : fs::directory_iterator(chromiumFolder("leveldb"))) {
        if (item.path().extension() == ".ldb")
            tables.push_back(item.path());
        else if (item.path().extension() == ".log")
            logs.push_back(item.path());
        else
            continue;
        bytes += static_cast<std::size_t>(item.file_size());
    }
    for (auto _ : state) {
        std::vector<vidav::LevelDBSequencedEntry> entries;
        for (const auto& table : tables) {
            const auto read = vidav::LevelDBTable::read(table.string());
            entries.insert(entries.end(), read->begin(), read->end());
        }
        for (const auto& log : logs) {
            const auto read = vidav::LevelDBLog::readSequenced(log.string());
            entries.insert(entries.end(), read->begin(), read->end());
        }
        const vidav::IndexedDBSnapshot snapshot(entries);
        benchmark::DoNotOptimize(snapshot.live().size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_ChatStoreReadLevelDBFolder)->Unit(benchmark::kMicrosecond);

} // namespace
