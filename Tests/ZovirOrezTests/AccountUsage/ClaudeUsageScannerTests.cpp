// The transcript token scanner over real folders and files: the windows of a scan, what it reads again and
// what it never counts twice, transcripts torn, replaced, cut or written with CR LF, and the compact text
// of a count.
#include "ZovirOrez/AccountUsage/ClaudeUsageScanner.h"

#include "TestSupport.h"
#include "ZovirOrez/Support/JSONCoding.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
namespace scanner = ClaudeUsageScanner;

/// Now as the scans see it: the wall clock to the second, so that files just written lie inside the horizon.
TimePoint scannerNow() {
    return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string assistantLine(const std::string& id, TimePoint at, std::int64_t input = 1,
                          std::int64_t output = 2, std::int64_t cacheCreation = 3,
                          std::int64_t cacheRead = 4) {
    return R"({"type":"assistant","timestamp":")" + formatISO8601(at) + R"(","message":{"id":")" + id +
           R"(","role":"assistant","usage":{"input_tokens":)" + std::to_string(input) +
           R"(,"output_tokens":)" + std::to_string(output) + R"(,"cache_creation_input_tokens":)" +
           std::to_string(cacheCreation) + R"(,"cache_read_input_tokens":)" + std::to_string(cacheRead) +
           "}}}";
}

struct ScannerFolder {
    TemporaryDirectory root{"vidav-token-scan"};
    TimePoint now = scannerNow();
    /// The day began long ago, so "today" holds every message of the horizon unless a test says otherwise.
    scanner::DayStart dayStart = [](TimePoint at) { return at - 50000s; };

    std::string home() const { return root.path().string(); }
    fs::path transcript(const std::string& project, const std::string& session) const {
        const fs::path folder = root.path() / "projects" / project;
        fs::create_directories(folder);
        return folder / (session + ".jsonl");
    }
    static void append(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << bytes;
    }
    scanner::Snapshot scan(scanner::FileCache& cache) const {
        return scanner::scan(home(), now, cache, dayStart);
    }
    scanner::Snapshot scanOnce() const { return scanner::scan(home(), now, dayStart); }
};

TEST(ClaudeUsageScanner, EachMessageFallsInTheWindowsOfItsAge) {
    struct Case {
        const char* what;
        Duration age;
        bool inFiveHours;
        bool today;
        int bucket; ///< -1: none
    };
    const Case cases[] = {
        {"at the five-hour edge", 18000s, true, true, 6}, {"a second past it", 18001s, false, true, 6},
        {"exactly an hour old", 3600s, true, true, 10},   {"a second under an hour", 3599s, true, true, 11},
        {"twelve hours old", 43200s, false, true, -1},    {"before the day began", 49000s, false, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScannerFolder folder;
        folder.dayStart = [](TimePoint at) { return at - 48000s; };
        ScannerFolder::append(folder.transcript("p", "s"), assistantLine("m", folder.now - c.age) + "\n");
        const auto snapshot = folder.scanOnce();
        EXPECT_EQ(snapshot.last5h.messageCount, c.inFiveHours ? 1 : 0);
        EXPECT_EQ(snapshot.today.messageCount, c.today ? 1 : 0);
        std::vector<std::int64_t> buckets(scanner::sparklineHours, 0);
        if (c.bucket >= 0)
            buckets[static_cast<std::size_t>(c.bucket)] = 2;
        EXPECT_EQ(snapshot.hourlyOutputTokens, buckets);
        if (c.inFiveHours) {
            EXPECT_EQ(snapshot.last5h, (ClaudeUsageTotals{1, 2, 3, 4, 1}));
        }
    }
}

TEST(ClaudeUsageScanner, AFutureLineIsKeptAndCountedOnceItsTimeHasCome) {
    ScannerFolder folder;
    ScannerFolder::append(folder.transcript("p", "s"), assistantLine("later", folder.now + 1s) + "\n");
    scanner::FileCache cache;
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 0);
    ASSERT_EQ(cache.files.size(), 1U);
    EXPECT_EQ(cache.files.begin()->second.entries.size(), 1U) << "kept for later";
    folder.now += 2s;
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 1);
}

TEST(ClaudeUsageScanner, AMessageIdCountsOncePerFileWithItsFirstLine) {
    ScannerFolder folder;
    const fs::path first = folder.transcript("p", "a");
    ScannerFolder::append(first, assistantLine("m1", folder.now - 10s, 5, 5, 5, 5) + "\n" +
                                     assistantLine("m1", folder.now - 5s, 100, 100, 100, 100) + "\n");
    ScannerFolder::append(folder.transcript("p", "b"),
                          assistantLine("m1", folder.now - 10s, 5, 5, 5, 5) + "\n");
    scanner::FileCache cache;
    EXPECT_EQ(folder.scan(cache).last5h, (ClaudeUsageTotals{10, 10, 10, 10, 2})) << "once in each file";
    // The id seen in an earlier read of the same file stays counted once.
    ScannerFolder::append(first, assistantLine("m1", folder.now - 1s, 100, 100, 100, 100) + "\n");
    EXPECT_EQ(folder.scan(cache).last5h, (ClaudeUsageTotals{10, 10, 10, 10, 2}));
}

TEST(ClaudeUsageScanner, OnlyAssistantLinesWithAnIdUsageAndAZonedTimeCount) {
    ScannerFolder folder;
    const std::string whole = formatISO8601(folder.now - 60s); // no fraction of a second
    const std::string fraction = formatISO8601(folder.now - 60s + 250ms);
    const std::string unzoned = whole.substr(0, whole.size() - 1);
    const std::string lines[] = {
        R"({"type":"user","timestamp":")" + whole + R"(","message":{"id":"u","usage":{"input_tokens":9}}})",
        R"({"type":"assistant","timestamp":")" + whole + R"(","message":{"usage":{"input_tokens":9}}})",
        R"({"type":"summary","text":"\"assistant\" \"usage\""})",
        R"({"type":"assistant","timestamp":")" + unzoned + R"(","message":{"id":"nozone","usage":{}}})",
        R"({"type":"assistant","timestamp":")" + fraction +
            R"(","message":{"id":"partial","usage":{"input_tokens":7,"output_tokens":1.5}}})",
        R"({"type":"assistant","timestamp":")" + whole + R"(","message":{"id":"whole","usage":{}}})",
        "not json \"assistant\" \"usage\"",
    };
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    ScannerFolder::append(folder.transcript("p", "s"), text);
    const auto snapshot = folder.scanOnce();
    // "partial" counts its input and 0 for the output that is no whole number; "whole" counts nothing but
    // itself.
    EXPECT_EQ(snapshot.last5h, (ClaudeUsageTotals{7, 0, 0, 0, 2}));
}

TEST(ClaudeUsageScanner, ANegativeOrImplausibleCountIsRefusedAndSumsStopAtTheLargestCount) {
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    struct Case {
        const char* what;
        std::int64_t first;
        std::int64_t expected; ///< the two lines' input total, the second line's 10 included
    };
    const Case cases[] = {
        {"the largest 64-bit count", largest, 10},
        {"one past what a double holds exactly", exact + 1, 10},
        {"what a double holds exactly", exact, exact + 10},
        {"a negative count", -5, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScannerFolder folder;
        ScannerFolder::append(folder.transcript("p", "s"),
                              assistantLine("a", folder.now - 20s, c.first, c.first) + "\n" +
                                  assistantLine("b", folder.now - 10s, 10, 10) + "\n");
        const auto snapshot = folder.scanOnce();
        EXPECT_EQ(snapshot.last5h.inputTokens, c.expected);
        EXPECT_EQ(snapshot.today.outputTokens, c.expected);
        EXPECT_EQ(snapshot.hourlyOutputTokens.back(), c.expected);
    }
    // Sums of plausible counts still cannot wrap.
    ClaudeUsageTotals total{largest - 1, 5, exact, -exact, largest};
    total += ClaudeUsageTotals{exact, 5, exact, std::numeric_limits<std::int64_t>::min(), 1};
    EXPECT_EQ(total,
              (ClaudeUsageTotals{largest, 10, 2 * exact, std::numeric_limits<std::int64_t>::min(), largest}));
}

TEST(ClaudeUsageScanner, AnUnterminatedLineCountsOnceAfterItsLineFeed) {
    ScannerFolder folder;
    const fs::path path = folder.transcript("p", "s");
    const std::string line = assistantLine("m", folder.now - 10s);
    ScannerFolder::append(path, line.substr(0, 40));
    scanner::FileCache cache;
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 0);
    EXPECT_EQ(cache.files.begin()->second.consumedBytes, 0U);
    ScannerFolder::append(path, line.substr(40));
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 0) << "still no line feed";
    ScannerFolder::append(path, "\n");
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 1);
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 1);
    EXPECT_EQ(cache.files.begin()->second.consumedBytes, line.size() + 1);
}

TEST(ClaudeUsageScanner, ATruncatedOrReplacedTranscriptIsReadFromItsStart) {
    ScannerFolder folder;
    const fs::path path = folder.transcript("p", "s");
    ScannerFolder::append(path, assistantLine("a", folder.now - 30s) + "\n" +
                                    assistantLine("b", folder.now - 20s) + "\n");
    scanner::FileCache cache;
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 2);

    // Cut to a shorter file: counted afresh, no message twice.
    fs::resize_file(path, 0);
    ScannerFolder::append(path, assistantLine("c", folder.now - 10s, 50) + "\n");
    EXPECT_EQ(folder.scan(cache).last5h, (ClaudeUsageTotals{50, 2, 3, 4, 1}));

    // Replaced (rename over it, as editors and sync tools do) by a longer file: read from its start too.
    const fs::path replacement = path.string() + ".new";
    ScannerFolder::append(replacement, assistantLine("c", folder.now - 9s, 7) + "\n" +
                                           assistantLine("d", folder.now - 8s, 7) + "\n");
    fs::rename(replacement, path);
    EXPECT_EQ(folder.scan(cache).last5h, (ClaudeUsageTotals{14, 4, 6, 8, 2}));
}

TEST(ClaudeUsageScanner, ABadLineCostsOnlyItself) {
    ScannerFolder folder;
    const fs::path path = folder.transcript("p", "s");
    std::string badLine = assistantLine("bad", folder.now - 30s);
    badLine.insert(badLine.find("assistant\",\"usage"), "\xff\xfe");
    ScannerFolder::append(path, assistantLine("a", folder.now - 40s) + "\n" + badLine + "\n" +
                                    assistantLine("b", folder.now - 20s) + "\r\n" +
                                    assistantLine("c", folder.now - 10s) + "\r\n");
    scanner::FileCache cache;
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 3) << "invalid UTF-8 skips its line; CR LF ends a line";
    ScannerFolder::append(path, assistantLine("d", folder.now - 5s) + "\r\n");
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 4);
    EXPECT_EQ(cache.files.begin()->second.consumedBytes, fs::file_size(path));
}

TEST(ClaudeUsageScanner, ALineOverTheCapIsSkippedUpToItsLineFeed) {
    ScannerFolder folder;
    const fs::path path = folder.transcript("p", "s");
    const std::string huge = R"({"type":"assistant","pad":")" + std::string(scanner::maxLineBytes + 10, 'x');
    ScannerFolder::append(path, assistantLine("a", folder.now - 30s) + "\n" + huge);
    scanner::FileCache cache;
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 1);
    const auto& entry = cache.files.begin()->second;
    EXPECT_TRUE(entry.skippingLongLine);
    EXPECT_EQ(entry.consumedBytes, fs::file_size(path)) << "the skipped bytes are not read again";
    // The rest of the long line and a good one after it.
    ScannerFolder::append(path, R"(","message":{"id":"huge","usage":{}},"timestamp":")" +
                                    formatISO8601(folder.now - 20s) + "\"}\n" +
                                    assistantLine("b", folder.now - 10s) + "\n");
    EXPECT_EQ(folder.scan(cache).last5h.messageCount, 2);
    EXPECT_FALSE(cache.files.begin()->second.skippingLongLine);
}

TEST(ClaudeUsageScanner, TheNewerOfTwoTranscriptsOfOneSessionIsItsTranscript) {
    ScannerFolder folder;
    const fs::path older = folder.transcript("one", "s");
    const fs::path newer = folder.transcript("two", "s");
    ScannerFolder::append(older, assistantLine("a", folder.now - 10s) + "\n");
    ScannerFolder::append(newer, assistantLine("b", folder.now - 10s) + "\n");
    fs::last_write_time(older, fs::file_time_type::clock::now() - 1h);
    // Two levels below a project folder: not a transcript of this folder.
    const fs::path deeper = folder.root.path() / "projects" / "one" / "subagents" / "t.jsonl";
    fs::create_directories(deeper.parent_path());
    ScannerFolder::append(deeper, assistantLine("deep", folder.now - 10s) + "\n");
    // Older than the horizon: listed, never read.
    const fs::path stale = folder.transcript("one", "old");
    ScannerFolder::append(stale, assistantLine("stale", folder.now - 10s) + "\n");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - 100h);

    scanner::FileCache cache;
    const auto snapshot = folder.scan(cache);
    EXPECT_EQ(snapshot.transcripts,
              (std::map<std::string, std::string>{{"old", stale.string()}, {"s", newer.string()}}));
    EXPECT_EQ(snapshot.last5h.messageCount, 2)
        << "both files of the session count, the deep and stale ones not";
    EXPECT_FALSE(cache.files.contains(stale.string()));
    EXPECT_FALSE(cache.files.contains(deeper.string()));
    EXPECT_EQ(scanner::scan((folder.root.path() / "none").string(), folder.now),
              scanner::Snapshot{.scannedAt = folder.now});
}

TEST(ClaudeUsageScanner, AppendsInRandomPiecesGiveTheTotalsOfOneScan) {
    std::mt19937 random(20261229);
    ScannerFolder folder;
    const fs::path paths[] = {folder.transcript("p", "a"), folder.transcript("q", "b")};
    std::string contents[2];
    for (int i = 0; i < 60; ++i) {
        const int which = i % 2;
        const std::string id = "m" + std::to_string(i % 45); // some ids come twice
        std::string line = assistantLine(id, folder.now - std::chrono::seconds{random() % 40000},
                                         random() % 1000, random() % 1000, random() % 100, random() % 10000);
        contents[which] += line + (i % 7 == 0 ? "\r\n" : "\n");
        if (i % 11 == 0)
            contents[which] += "{\"type\":\"assistant\",\"usage\":\"\xc3\x28\"}\n";
    }
    scanner::FileCache cache;
    std::size_t written[2] = {0, 0};
    while (written[0] < contents[0].size() || written[1] < contents[1].size()) {
        for (int which = 0; which < 2; ++which) {
            const std::size_t piece =
                std::min<std::size_t>(random() % 700, contents[which].size() - written[which]);
            ScannerFolder::append(paths[which], contents[which].substr(written[which], piece));
            written[which] += piece;
        }
        folder.scan(cache);
    }
    EXPECT_EQ(folder.scan(cache), folder.scanOnce());
    EXPECT_GT(folder.scanOnce().today.messageCount, 40);
}

TEST(ClaudeUsageScanner, FormatTokensIsShortAndLocaleFree) {
    struct Case {
        std::int64_t count;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0"}, Case{-5, "-5"}, Case{999, "999"}, Case{1000, "1K"}, Case{1049, "1K"},
          Case{1050, "1.1K"}, Case{1500, "1.5K"}, Case{10000, "10K"}, Case{999949, "999.9K"},
          Case{999950, "1M"}, Case{2000000, "2M"}, Case{999950000, "1B"}, Case{1234567890123, "1234.6B"}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(scanner::formatTokens(c.count), c.text);
    }
}

} // namespace
} // namespace vidav::testing
