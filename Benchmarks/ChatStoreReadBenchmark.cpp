// The chat store's readers on folders Chromium wrote: the blob-held query cache decoded through its Snappy
// block and the V8 reader, beside a plain copy of the same bytes, and a whole LevelDB folder read into the
// newest state of every key, each for the test page's small store and for a heavy user's store (a cache of
// several megabytes, 30 MB of LevelDB); and one whole store read of a realistic size (the chat app's page
// grown by 30 MB of logs and 100 MB of attachments in its blob folder), and of a small store of hostile
// inputs; and a store crafted to cost a read the most for its size (a cache of one message of 240,000
// members referred to 65,000 times) beside a real one of its size.
#include "BenchmarkFixtures.h"
#include "BenchmarkPaths.h"
#include "CraftedChatStore.h"
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"
#include "ZovirOrez/Claudechat/IDBValueEnvelope.h"
#include "ZovirOrez/Claudechat/IndexedDBSnapshot.h"
#include "ZovirOrez/Claudechat/LevelDBLog.h"
#include "ZovirOrez/Claudechat/LevelDBTable.h"
#include "ZovirOrez/Platform/ProcessRunner.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The IndexedDB folders of one origin that Chromium wrote: the committed test page's, or the heavy user's
// store that `make bench` has Chromium write into the build folder (scripts/make-chat-fixtures bench-store),
// about 30 MB of LevelDB and a query cache of several megabytes in its blob folder.
struct ChromiumStore {
    fs::path base;
    std::string origin;
    /// Written on this machine rather than committed: Chromium may not have been there to write it.
    bool madeHere = false;

    fs::path folder(std::string_view suffix) const {
        return base / (origin + ".indexeddb." + std::string(suffix));
    }
};

const ChromiumStore testPageStore{fs::path(vidav::benchmarks::paths::ownFixtures) / "Claudechat/Chromium",
                                  "http_127.0.0.1_8765"};
const ChromiumStore heavyUserStore{fs::path(vidav::benchmarks::paths::buildFolder) /
                                       "bench-fixtures/ChatStoreLarge",
                                   "http_127.0.0.1_8767", true};

// A store written here that is missing skips its benchmark with one line and the others run; a committed one
// that is missing still ends the run (fixtureText), as any missing fixture of a checkout does. The script
// writes WRITTEN-BY last, so a store without it is not whole.
bool skippedWithoutStore(benchmark::State& state, const ChromiumStore& store) {
    if (!store.madeHere || fs::exists(store.base / "WRITTEN-BY"))
        return false;
    const std::string message =
        "no chat store in " + store.base.string() +
        ": `make bench` has Chromium write it (scripts/make-chat-fixtures bench-store)";
    state.SkipWithError(message.c_str());
    return true;
}

// Ends a benchmark's run with what went wrong, on standard error and in its result line, so that the
// benchmarks after it still run.
void failed(benchmark::State& state, const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    state.SkipWithError(what.c_str());
}

// What a read's report found, for a benchmark that failed on it.
std::string foundIn(const vidav::ClaudechatReadReport& report) {
    return (report.conversations ? std::to_string(report.conversations->size()) + " conversations"
                                 : std::string("no store")) +
           ", copied " + std::to_string(report.copy.copiedBytes) + " bytes, left out " +
           std::to_string(report.copy.leftOutFiles) + " files of " +
           std::to_string(report.copy.leftOutBytes) + " bytes";
}

// The largest value the store keeps in its blob folder: the persisted query cache.
std::string largestBlob(const ChromiumStore& store) {
    fs::path largest;
    std::error_code error;
    for (fs::recursive_directory_iterator item(store.folder("blob"), error), end; !error && item != end;
         item.increment(error))
        if (item->is_regular_file() && (largest.empty() || item->file_size() > fs::file_size(largest)))
            largest = item->path();
    return vidav::benchmarks::fixtureText(largest.empty() ? store.folder("blob") : largest);
}

// Each round decodes the value and copies its bytes once, so the ratio printed beside the rate compares the
// two in the same conditions.
void decodeBlobValue(benchmark::State& state, const ChromiumStore& store) {
    if (skippedWithoutStore(state, store))
        return;
    using Clock = std::chrono::steady_clock;
    const std::string blob = largestBlob(store);
    std::string copy(blob.size(), '\0');
    Clock::duration decoding{};
    Clock::duration copying{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto value = vidav::IDBValueEnvelope::decodeWrappedValue(blob);
        if (!value) {
            failed(state, "the largest blob of " + store.base.string() + " does not decode");
            return;
        }
        benchmark::DoNotOptimize(value);
        const auto decoded = Clock::now();
        std::memcpy(copy.data(), blob.data(), blob.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copying += Clock::now() - decoded;
        decoding += decoded - start;
    }
    state.counters["blobMiB"] = static_cast<double>(blob.size()) / (1 << 20);
    state.counters["timesCopy"] =
        static_cast<double>(decoding.count()) / static_cast<double>(std::max(copying.count(), Clock::rep{1}));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}

// The yardstick of the decode: the same bytes copied once.
void copyBlobValue(benchmark::State& state, const ChromiumStore& store) {
    if (skippedWithoutStore(state, store))
        return;
    const std::string blob = largestBlob(store);
    std::string copy(blob.size(), '\0');
    for (auto _ : state) {
        std::memcpy(copy.data(), blob.data(), blob.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * blob.size()));
}

// Every table and log of the folder read into the newest state of every key.
void readLevelDBFolder(benchmark::State& state, const ChromiumStore& store) {
    if (skippedWithoutStore(state, store))
        return;
    std::vector<fs::path> tables;
    std::vector<fs::path> logs;
    std::size_t bytes = 0;
    std::error_code error;
    for (fs::directory_iterator item(store.folder("leveldb"), error), end; !error && item != end;
         item.increment(error)) {
        if (item->path().extension() == ".ldb")
            tables.push_back(item->path());
        else if (item->path().extension() == ".log")
            logs.push_back(item->path());
        else
            continue;
        bytes += static_cast<std::size_t>(item->file_size());
    }
    if (tables.empty())
        vidav::benchmarks::fixtureText(store.folder("leveldb") / "CURRENT"); // names the missing folder
    std::size_t live = 0;
    for (auto _ : state) {
        std::vector<vidav::LevelDBSequencedEntry> entries;
        for (const auto& table : tables) {
            const auto read = vidav::LevelDBTable::read(table.string());
            if (!read) {
                failed(state, "the table " + table.string() + " does not read");
                return;
            }
            entries.insert(entries.end(), read->begin(), read->end());
        }
        for (const auto& log : logs) {
            const auto read = vidav::LevelDBLog::readSequenced(log.string());
            if (!read) {
                failed(state, "the log " + log.string() + " does not read");
                return;
            }
            entries.insert(entries.end(), read->begin(), read->end());
        }
        const vidav::IndexedDBSnapshot snapshot(entries);
        live = snapshot.live().size();
        benchmark::DoNotOptimize(live);
    }
    state.counters["folderMiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["liveKeys"] = static_cast<double>(live);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void BM_ChatStoreDecodeBlobValue(benchmark::State& state) {
    decodeBlobValue(state, testPageStore);
}
BENCHMARK(BM_ChatStoreDecodeBlobValue)->Unit(benchmark::kMicrosecond);
void BM_ChatStoreCopyBlobValue(benchmark::State& state) {
    copyBlobValue(state, testPageStore);
}
BENCHMARK(BM_ChatStoreCopyBlobValue)->Unit(benchmark::kMicrosecond);
void BM_ChatStoreReadLevelDBFolder(benchmark::State& state) {
    readLevelDBFolder(state, testPageStore);
}
BENCHMARK(BM_ChatStoreReadLevelDBFolder)->Unit(benchmark::kMicrosecond);

void BM_ChatStoreDecodeMultiMegabyteCache(benchmark::State& state) {
    decodeBlobValue(state, heavyUserStore);
}
BENCHMARK(BM_ChatStoreDecodeMultiMegabyteCache)->Unit(benchmark::kMillisecond);
void BM_ChatStoreCopyMultiMegabyteCache(benchmark::State& state) {
    copyBlobValue(state, heavyUserStore);
}
BENCHMARK(BM_ChatStoreCopyMultiMegabyteCache)->Unit(benchmark::kMillisecond);
void BM_ChatStoreReadThirtyMegabyteFolder(benchmark::State& state) {
    readLevelDBFolder(state, heavyUserStore);
}
BENCHMARK(BM_ChatStoreReadThirtyMegabyteFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

std::string varint(std::uint64_t value) {
    std::string bytes;
    for (; value >= 0x80; value >>= 7)
        bytes.push_back(static_cast<char>(value | 0x80));
    bytes.push_back(static_cast<char>(value));
    return bytes;
}

std::string littleEndian(std::uint64_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text.push_back(static_cast<char>(value >> (8 * i)));
    return text;
}

// One log record of a write batch of one put.
std::string putLogRecord(std::uint64_t sequence, const std::string& key, const std::string& value) {
    std::string batch = littleEndian(sequence, 8) + littleEndian(1, 4);
    batch += '\x01' + varint(key.size()) + key + varint(value.size()) + value;
    std::string record(4, '\0');
    record += static_cast<char>(batch.size() & 0xFF);
    record += static_cast<char>(batch.size() >> 8);
    record += '\x01';
    return record + batch;
}

// One log record of one put: a text value under a record key of a database of its own.
std::string putRecord(std::uint64_t sequence, int number, const std::string& text) {
    const std::string key = std::string("\0\x07\x01\x01\x01\x06", 6) + "\0q\0-\0" +
                            static_cast<char>('0' + number % 10) + std::string("\0") +
                            static_cast<char>('0' + number / 10 % 10) + std::string("\0") +
                            static_cast<char>('0' + number / 100 % 10);
    return putLogRecord(sequence, key, std::string("\x05\xFF\x0F\"", 4) + varint(text.size()) + text);
}

// A log of whole 32 KiB blocks, each one record of a put of a text of about 32 KB, as a busy store's logs
// hold them.
std::string busyLog(std::uint64_t firstSequence, int blocks, std::mt19937& random) {
    constexpr std::size_t blockBytes = 32768;
    std::string log;
    std::uniform_int_distribution<int> letter('a', 'z');
    for (int block = 0; block < blocks; ++block) {
        std::string text(32000, ' ');
        for (char& c : text)
            c = static_cast<char>(letter(random));
        const auto sequence = firstSequence + static_cast<std::uint64_t>(block);
        // The text grown or shrunk so that the record fills its block exactly.
        text.resize(text.size() + blockBytes - putRecord(sequence, block, text).size(), 'z');
        log += putRecord(sequence, block, text);
    }
    return log;
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::uintmax_t folderBytes(const fs::path& folder) {
    std::uintmax_t bytes = 0;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            bytes += item.file_size();
    return bytes;
}

// One read of the whole store as the application makes it: the copy, every value decoded, the scans. Prints
// the wall time, the peak resident memory of the read and the temporary disk the copy takes. The bulk of this
// store is attachments and busy logs, which the read copies and passes over; a store whose bulk is the
// conversations themselves, beside LevelDB's own reader, is BM_ChatStoreReadPlyvelFolder's.
void BM_ChatStoreReadRealisticStore(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("vidav-chat-store-bench-" + std::to_string(::getpid()));
    const fs::path profile = root / "IndexedDB";
    const std::string origin = "http_127.0.0.1_8766";
    fs::create_directories(profile);
    fs::copy(fs::path(vidav::benchmarks::paths::ownFixtures) / "Claudechat/ChatStore", profile,
             fs::copy_options::recursive);
    std::mt19937 random(7);
    const fs::path leveldb = profile / (origin + ".indexeddb.leveldb");
    for (int file = 0; file < 10; ++file)
        writeBytes(leveldb / ("0001" + std::to_string(10 + file) + ".log"),
                   busyLog(1000000 + 100 * file, 96, random));
    // The grown logs must read as the puts they were written as, or the read would measure nothing.
    const auto grown = vidav::LevelDBLog::readSequenced((leveldb / "000110.log").string());
    if (!grown || grown->size() != 96) {
        failed(state, "the grown log reads as " + std::to_string(grown ? grown->size() : 0) + " entries");
        fs::remove_all(root);
        return;
    }
    std::string attachment(4 << 20, '\0');
    for (int file = 0; file < 25; ++file) {
        for (char& c : attachment)
            c = static_cast<char>(random());
        writeBytes(profile / (origin + ".indexeddb.blob") / "2" / "00" / std::to_string(100 + file),
                   attachment);
    }
    const double storeMiB = static_cast<double>(folderBytes(profile)) / (1 << 20);
    const fs::path temporary = root / "tmp";
    fs::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);

    const vidav::SystemClaudechatStoreReader reader(profile, origin);
    const auto readAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1796126400000));
    for (auto _ : state) {
        auto report = reader.readRecentReport(readAt, vidav::ClaudechatStoreReader::Window(1800), true);
        if (!report.conversations || report.conversations->size() != 6) {
            failed(state, "the read found " + foundIn(report) + ", not the store's 6 conversations");
            break;
        }
        benchmark::DoNotOptimize(report);
    }
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["storeMiB"] = storeMiB;
    state.counters["tempDiskMiB"] = storeMiB; // the copy is the whole store, removed after the read
    state.counters["peakRssMiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    ::unsetenv("TMPDIR");
    fs::remove_all(root);
}
BENCHMARK(BM_ChatStoreReadRealisticStore)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Resident memory now, in MiB.
double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// The most memory one read of `profile` takes above what the process held: the read runs in a child, whose
// peak the parent is told.
double readPeakMiB(const vidav::SystemClaudechatStoreReader& reader,
                   std::chrono::system_clock::time_point at) {
    const double before = residentMiB();
    const pid_t child = ::fork();
    if (child == 0) {
        (void)reader.readRecentReport(at, vidav::ClaudechatStoreReader::Window(1800), true);
        std::_Exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024 - before;
}

// The store of the fuzz targets' hostile seeds (Tests/Fuzz/Seeds), under 130 KB: a log of 100 values each
// announcing four sparse arrays of a million slots, then a persisted client whose one chat-list query, page
// and row are each referred to 300 times, and a table whose 20,000 keys each repeat the whole previous one.
// Each round reads it and, as the yardstick, the test page's store; prints the ratio of the two and the
// hostile read's peak memory above the process's.
void BM_ChatStoreReadHostileStore(benchmark::State& state) {
    const fs::path root =
        fs::temp_directory_path() / ("vidav-hostile-store-bench-" + std::to_string(::getpid()));
    const std::string origin = "http_127.0.0.1_8766";
    const fs::path plain = root / "plain";
    const fs::path hostile = root / "hostile";
    fs::create_directories(plain);
    fs::copy(fs::path(vidav::benchmarks::paths::ownFixtures) / "Claudechat/ChatStore", plain,
             fs::copy_options::recursive);
    const fs::path seeds = fs::path(vidav::benchmarks::paths::ownFixtures) / ".." / "Fuzz" / "Seeds";
    const std::string cache =
        vidav::benchmarks::fixtureText(seeds / "IDBValueEnvelopeFuzzer/shared-references.bin");
    std::string batch = littleEndian(200, 8) + littleEndian(1, 4);
    const std::string key = "react-query-cache";
    batch += '\x01' + varint(key.size()) + key + varint(cache.size() + 1) + "\x05" + cache;
    std::string record(4, '\0');
    record += static_cast<char>(batch.size() & 0xFF);
    record += static_cast<char>(batch.size() >> 8);
    record += '\x01';
    const fs::path leveldb = hostile / (origin + ".indexeddb.leveldb");
    writeBytes(leveldb / "000003.log",
               vidav::benchmarks::fixtureText(seeds / "LevelDBLogFuzzer/sparse-slots.log") + record + batch);
    writeBytes(leveldb / "000004.ldb",
               vidav::benchmarks::fixtureText(seeds / "LevelDBTableFuzzer/repeated-keys.ldb"));
    const double storeKiB = static_cast<double>(folderBytes(hostile)) / 1024;
    const fs::path temporary = root / "tmp";
    fs::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);

    const vidav::SystemClaudechatStoreReader hostileReader(hostile, origin);
    const vidav::SystemClaudechatStoreReader plainReader(plain, origin);
    const auto readAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1796126400000));
    using Clock = std::chrono::steady_clock;
    Clock::duration hostileTime{};
    Clock::duration plainTime{};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto report =
            hostileReader.readRecentReport(readAt, vidav::ClaudechatStoreReader::Window(1800), true);
        const auto middle = Clock::now();
        auto yardstick =
            plainReader.readRecentReport(readAt, vidav::ClaudechatStoreReader::Window(1800), true);
        hostileTime += middle - start;
        plainTime += Clock::now() - middle;
        if (!report.conversations || report.conversations->size() != 1 || !yardstick.conversations) {
            failed(state,
                   "the hostile read found " + foundIn(report) + ", the test page's " + foundIn(yardstick));
            break;
        }
        benchmark::DoNotOptimize(report);
    }
    state.counters["storeKiB"] = storeKiB;
    state.counters["timesTestPageRead"] =
        std::chrono::duration<double>(hostileTime) / std::chrono::duration<double>(plainTime);
    state.counters["readPeakMiB"] = readPeakMiB(hostileReader, readAt);
    ::unsetenv("TMPDIR");
    fs::remove_all(root);
}
BENCHMARK(BM_ChatStoreReadHostileStore)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// A log of one put of database 3 whose value the browser moved to a blob file of `size` bytes.
std::string movedToBlobLog(std::uint64_t sequence, const std::string& primaryKey, std::uint64_t size) {
    std::string key = std::string("\0\x03\x01\x01\x01", 5) + varint(primaryKey.size());
    for (const char letter : primaryKey)
        key += std::string{'\0', letter};
    return putLogRecord(sequence, key, std::string("\x05\xFF\x11\x01", 4) + varint(size) + '\0');
}

// Each round reads a store crafted to cost the most for its size and, as the yardstick, a real store of
// the same size; prints the two times, their ratio, and each read's peak memory above the process's.
// `craft` adds to the test page's store in a profile the crafted value, or the real one of its size.
void readBesideRealStore(benchmark::State& state, const std::function<void(const fs::path&, bool)>& craft) {
    const fs::path root =
        fs::temp_directory_path() / ("vidav-crafted-store-bench-" + std::to_string(::getpid()));
    const std::string origin = "http_127.0.0.1_8766";
    const fs::path crafted = root / "crafted";
    const fs::path real = root / "real";
    for (const fs::path& profile : {crafted, real}) {
        fs::create_directories(profile);
        fs::copy(fs::path(vidav::benchmarks::paths::ownFixtures) / "Claudechat/ChatStore", profile,
                 fs::copy_options::recursive);
    }
    craft(crafted, false);
    craft(real, true);
    const auto craftedBytes = folderBytes(crafted);
    const fs::path temporary = root / "tmp";
    fs::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const vidav::SystemClaudechatStoreReader craftedReader(crafted, origin);
    const vidav::SystemClaudechatStoreReader realReader(real, origin);
    const auto readAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(1796126400000));
    using Clock = std::chrono::steady_clock;
    std::vector<double> craftedTimes, realTimes;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto report =
            craftedReader.readRecentReport(readAt, vidav::ClaudechatStoreReader::Window(1800), true);
        const auto middle = Clock::now();
        auto yardstick =
            realReader.readRecentReport(readAt, vidav::ClaudechatStoreReader::Window(1800), true);
        craftedTimes.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        realTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - middle).count());
        if (!report.conversations || !yardstick.conversations) {
            failed(state,
                   "the crafted read found " + foundIn(report) + ", the real one " + foundIn(yardstick));
            break;
        }
        benchmark::DoNotOptimize(report);
    }
    const double craftedTime = vidav::benchmarks::medianOf(craftedTimes);
    const double realTime = vidav::benchmarks::medianOf(realTimes);
    state.counters["craftedMiB"] = static_cast<double>(craftedBytes) / (1 << 20);
    state.counters["realMiB"] = static_cast<double>(folderBytes(real)) / (1 << 20);
    state.counters["craftedMs"] = craftedTime;
    state.counters["realMs"] = realTime;
    state.counters["timesRealRead"] = craftedTime / realTime;
    const double craftedPeak = readPeakMiB(craftedReader, readAt);
    const double realPeak = readPeakMiB(realReader, readAt);
    state.counters["craftedPeakMiB"] = craftedPeak;
    state.counters["realPeakMiB"] = realPeak;
    ::unsetenv("TMPDIR");
    fs::remove_all(root);
}

// The cache fuzzing found, 1.3 MB, in a blob file its record names, beside a cache of as many bytes of
// messages of their own.
void BM_ChatStoreReadOneMessageReferredManyTimes(benchmark::State& state) {
    readBesideRealStore(state, [](const fs::path& profile, bool real) {
        const std::string cache = real ? vidav::testing::crafted::realHubTranscriptOfFuzzedSize()
                                       : vidav::testing::crafted::fuzzedHubTranscript();
        writeBytes(profile / "http_127.0.0.1_8766.indexeddb.blob" / "3" / "00" / "1", cache);
        writeBytes(profile / "http_127.0.0.1_8766.indexeddb.leveldb" / "000100.log",
                   movedToBlobLog(900, "react-query-cache", cache.size()));
    });
}
BENCHMARK(BM_ChatStoreReadOneMessageReferredManyTimes)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();

// V8's serialization of the values the conversation store holds, token by token, after the record's version.
class V8Writer {
public:
    V8Writer() : bytes_("\x05\xFF\x0F", 3) {}

    V8Writer& text(std::string_view text) {
        bytes_ += '"' + varint(text.size());
        bytes_ += text;
        return *this;
    }
    V8Writer& number(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        bytes_ += 'N' + littleEndian(bits, 8);
        return *this;
    }
    V8Writer& member(std::string_view key, std::string_view value) { return text(key).text(value); }
    V8Writer& member(std::string_view key, double value) { return text(key).number(value); }
    V8Writer& object() {
        bytes_ += 'o';
        return *this;
    }
    V8Writer& objectEnd(std::size_t members) {
        bytes_ += '{' + varint(members);
        return *this;
    }
    V8Writer& array(std::size_t elements) {
        bytes_ += 'A' + varint(elements);
        return *this;
    }
    V8Writer& arrayEnd(std::size_t elements) {
        bytes_ += '$' + varint(0) + varint(elements);
        return *this;
    }
    std::string take() && { return std::move(bytes_); }

private:
    std::string bytes_;
};

// Chromium's IndexedDB key coding: a prefix of one-byte ids, then a text as its UTF-16 length and units.
std::string idbPrefix(int database, int objectStore, int index) {
    return {'\0', static_cast<char>(database), static_cast<char>(objectStore), static_cast<char>(index)};
}
std::string idbText(std::string_view ascii) {
    std::string bytes = varint(ascii.size());
    for (const char letter : ascii)
        bytes += std::string{'\0', letter};
    return bytes;
}

// The conversation store of a heavy user, as the chat app writes it: the database's name and its two
// object stores, then per conversation a "meta" record and a "trees" record of its messages (words of a
// large vocabulary, about 36 KB a conversation). The newest `recent` conversations were active in the half
// hour before `now`, the others over the months before.
std::vector<std::pair<std::string, std::string>> conversationStore(int conversations, int recent,
                                                                   std::chrono::milliseconds now) {
    constexpr int database = 2;
    constexpr int trees = 1;
    constexpr int metas = 2;
    std::vector<std::pair<std::string, std::string>> records;
    records.emplace_back(idbPrefix(0, 0, 0) + "\xC9" + idbText("https_claude.ai_0") +
                             idbText("claude-conversation-store"),
                         std::string(1, static_cast<char>(database)));
    for (const auto& [id, name] : {std::pair{trees, "trees"}, std::pair{metas, "meta"}}) {
        std::string utf16 = idbText(name).substr(1);
        records.emplace_back(idbPrefix(database, 0, 0) + "\x32" + std::string{static_cast<char>(id), '\0'},
                             utf16);
    }
    std::mt19937 random(11);
    std::vector<std::string> words;
    std::uniform_int_distribution<int> letter('a', 'z');
    std::uniform_int_distribution<int> wordLength(2, 11);
    for (int i = 0; i < 20000; ++i) {
        std::string word(static_cast<std::size_t>(wordLength(random)), ' ');
        for (char& c : word)
            c = static_cast<char>(letter(random));
        words.push_back(std::move(word));
    }
    std::uniform_int_distribution<std::size_t> pick(0, words.size() - 1);
    const auto iso = [](std::chrono::milliseconds at) {
        const std::time_t seconds = static_cast<std::time_t>(at.count() / 1000);
        std::tm parts{};
        ::gmtime_r(&seconds, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
        return std::string(text);
    };
    constexpr int messages = 20;
    for (int conversation = 0; conversation < conversations; ++conversation) {
        char uuid[40];
        std::snprintf(uuid, sizeof uuid, "%08x-0000-4000-8000-%012x", static_cast<unsigned>(conversation) + 1,
                      static_cast<unsigned>(conversation) * 7919U);
        const auto updated = conversation < recent ? now - std::chrono::minutes(1 + conversation)
                                                   : now - std::chrono::hours(2 + conversation * 3);
        const auto updatedMs = static_cast<double>(updated.count());
        V8Writer tree;
        tree.object()
            .member("conversationUuid", uuid)
            .member("product", "chat")
            .member("writtenAt", updatedMs);
        tree.member("conversationUpdatedAt", updatedMs).text("tree").object();
        tree.member("uuid", uuid).member("name", "Conversation " + std::to_string(conversation));
        const std::string leaf = std::string(uuid).replace(0, 4, "ffff");
        tree.member("current_leaf_message_uuid", leaf).text("chat_messages").array(messages);
        for (int message = 0; message < messages; ++message) {
            std::string body;
            while (body.size() < 1750)
                body += words[pick(random)] + ' ';
            const std::string messageUuid =
                message + 1 == messages ? leaf
                                        : std::string(uuid).replace(0, 4, std::to_string(1000 + message));
            tree.object()
                .member("uuid", messageUuid)
                .member("sender", message % 2 == 0 ? "human" : "assistant");
            tree.member("text", body)
                .member("created_at", iso(updated - std::chrono::minutes(messages - message)));
            tree.objectEnd(4);
        }
        tree.arrayEnd(messages).objectEnd(4).objectEnd(5);
        V8Writer meta;
        meta.object().member("conversationUuid", uuid).member("product", "chat");
        meta.member("conversationUpdatedAt", updatedMs).objectEnd(3);
        const std::string primaryKey = "\x01" + idbText(uuid);
        records.emplace_back(idbPrefix(database, trees, 1) + primaryKey, std::move(tree).take());
        records.emplace_back(idbPrefix(database, metas, 1) + primaryKey, std::move(meta).take());
    }
    return records;
}

const char* const python = "/usr/bin/python3";

// Writes the pairs into a new LevelDB folder through plyvel, a hundred to a write batch as the chat app
// writes a few records at a time, compacted into tables as a long-used store is.
bool writeWithPlyvel(const fs::path& folder, const std::vector<std::pair<std::string, std::string>>& pairs) {
    const fs::path input = folder.parent_path() / "pairs.bin";
    {
        std::ofstream out(input, std::ios::binary);
        for (const auto& [key, value] : pairs)
            out << littleEndian(key.size(), 4) << key << littleEndian(value.size(), 4) << value;
    }
    const vidav::CapturedRun run = vidav::runCaptured(
        {python,
         {"-c",
          "import plyvel, struct, sys\n"
          "db = plyvel.DB(sys.argv[1], create_if_missing=True)\n"
          "data = open(sys.argv[2], 'rb').read()\n"
          "at = 0\n"
          "while at < len(data):\n"
          "    with db.write_batch() as batch:\n"
          "        for _ in range(100):\n"
          "            if at >= len(data): break\n"
          "            n = struct.unpack_from('<I', data, at)[0]; key = data[at + 4:at + 4 + n]; at += 4 + "
          "n\n"
          "            n = struct.unpack_from('<I', data, at)[0]; batch.put(key, data[at + 4:at + 4 + n])\n"
          "            at += 4 + n\n"
          "db.compact_range()\n"
          "db.close()\n",
          folder.string(), input.string()},
         vidav::environmentWith({})},
        120);
    fs::remove(input);
    if (run.status != 0)
        std::fprintf(stderr, "plyvel did not write the store: %s\n", run.standardError.c_str());
    return run.status == 0;
}

// One process's run as `vidav-chat-store-read measure` saw it, with the lines the process printed.
struct MeasuredRun {
    double wallSeconds = 0;
    double peakMiB = 0;
    std::vector<std::string> fields; ///< of the process's first line
};

// Nothing, with what went wrong in `failure`, when the process failed.
std::optional<MeasuredRun> measured(const std::vector<std::string>& command,
                                    const std::vector<std::string>& environment, std::string& failure) {
    std::vector<std::string> arguments{"measure"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    const vidav::CapturedRun run =
        vidav::runCaptured({vidav::benchmarks::paths::chatStoreRead, arguments, environment}, 120);
    std::istringstream lines(run.standardOutput);
    std::string first;
    std::string last;
    std::getline(lines, first);
    for (std::string line; std::getline(lines, line);)
        last = line;
    std::istringstream words(last);
    std::string tag;
    MeasuredRun result;
    long peakKiB = 0;
    int status = -1;
    words >> tag >> result.wallSeconds >> peakKiB >> status;
    if (run.status != 0 || tag != "measured" || status != 0) {
        failure = command[0] + " failed: " + run.standardOutput + run.standardError;
        return std::nullopt;
    }
    result.peakMiB = static_cast<double>(peakKiB) / 1024;
    std::istringstream fields(first);
    for (std::string field; fields >> field;)
        result.fields.push_back(field);
    return result;
}

// The whole read of a heavy user's conversation store, a LevelDB folder of about 100 MB that LevelDB's own
// library wrote (through plyvel), beside that library reading every value of the same folder into memory
// (a dict of every key): each in a process of its own, timed whole and its peak resident memory taken, in
// the same round. The reader's process copies the folder, reads every table and decodes the recent
// conversations, as the application does.
void BM_ChatStoreReadPlyvelFolder(benchmark::State& state) {
    if (vidav::runCaptured({python, {"-c", "import plyvel"}, vidav::environmentWith({})}, 30).status != 0) {
        state.SkipWithError("no plyvel for /usr/bin/python3 (Debian's python3-plyvel, which `make bench` "
                            "installs through scripts/install-deps --fixtures): the chat store read has no "
                            "yardstick");
        return;
    }
    const fs::path root =
        fs::temp_directory_path() / ("vidav-plyvel-store-bench-" + std::to_string(::getpid()));
    const std::string origin = "https_claude.ai_0";
    const fs::path profile = root / "IndexedDB";
    const fs::path leveldb = profile / (origin + ".indexeddb.leveldb");
    fs::create_directories(profile);
    constexpr std::int64_t nowMs = 1796126400000;
    constexpr int conversations = 2700;
    constexpr int recent = 12;
    if (!writeWithPlyvel(leveldb,
                         conversationStore(conversations, recent, std::chrono::milliseconds(nowMs)))) {
        fs::remove_all(root);
        state.SkipWithError("plyvel could not write the store");
        return;
    }
    const double folderMiB = static_cast<double>(folderBytes(leveldb)) / (1 << 20);
    const fs::path temporary = root / "tmp";
    fs::create_directories(temporary);
    const auto environment = vidav::environmentWith({{"TMPDIR", temporary.string()}});
    const std::vector<std::string> readCommand{vidav::benchmarks::paths::chatStoreRead, "read",
                                               profile.string(), origin, std::to_string(nowMs)};
    const std::vector<std::string> plyvelCommand{
        python, "-c",
        "import plyvel, sys, time\n"
        "start = time.monotonic()\n"
        "db = plyvel.DB(sys.argv[1])\n"
        "values = {key: value for key, value in db}\n"
        "db.close()\n"
        "print('plyvel', time.monotonic() - start, len(values), sum(map(len, values.values())))\n",
        leveldb.string()};
    std::vector<double> readTimes;
    std::vector<double> plyvelTimes;
    double readPeak = 0;
    double plyvelPeak = 0;
    double valueMiB = 0;
    for (auto _ : state) {
        std::string failure;
        const auto yardstick = measured(plyvelCommand, environment, failure);
        const auto read = yardstick ? measured(readCommand, environment, failure) : std::nullopt;
        if (!read) {
            failed(state, failure);
            break;
        }
        // All the recent conversations, and every record of the store seen.
        if (read->fields.size() != 8 || read->fields[2] != std::to_string(recent) ||
            read->fields[3] != std::to_string(conversations) ||
            read->fields[4] != std::to_string(conversations)) {
            std::string found;
            for (const std::string& field : read->fields)
                found += (found.empty() ? "" : " ") + field;
            failed(state,
                   "the read of a " + std::to_string(folderBytes(leveldb) >> 20) + " MiB folder found \"" +
                       found +
                       "\" (seconds, recent, trees, metas, bytes copied, files and bytes left out), not " +
                       std::to_string(recent) + " recent of " + std::to_string(conversations) +
                       " conversations");
            break;
        }
        readTimes.push_back(read->wallSeconds);
        plyvelTimes.push_back(yardstick->wallSeconds);
        readPeak = std::max(readPeak, read->peakMiB);
        plyvelPeak = std::max(plyvelPeak, yardstick->peakMiB);
        if (yardstick->fields.size() == 4)
            valueMiB = std::stod(yardstick->fields[3]) / (1 << 20);
        state.SetIterationTime(read->wallSeconds);
    }
    if (state.error_occurred()) {
        fs::remove_all(root);
        return;
    }
    const double readTime = vidav::benchmarks::medianOf(readTimes);
    const double plyvelTime = vidav::benchmarks::medianOf(plyvelTimes);
    state.counters["folderMiB"] = folderMiB;
    state.counters["valueMiB"] = valueMiB;
    state.counters["readMs"] = readTime * 1000;
    state.counters["plyvelMs"] = plyvelTime * 1000;
    state.counters["timesPlyvelTime"] = readTime / plyvelTime;
    state.counters["peakMiB"] = readPeak;
    state.counters["plyvelPeakMiB"] = plyvelPeak;
    state.counters["timesPlyvelPeak"] = readPeak / plyvelPeak;
    fs::remove_all(root);
}
BENCHMARK(BM_ChatStoreReadPlyvelFolder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();

} // namespace
