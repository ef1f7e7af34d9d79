// The two memos of file reads: what they keep, for how long, within which bounds, and from several threads.
#include "Vidav/SessionFacts/SessionTitleStore.h"
#include "Vidav/SessionFacts/TranscriptScanMemo.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace vidav::testing {
namespace {

namespace fs = std::filesystem;

/// A reader of recent rows that counts its calls and returns what it is set to.
struct CountingRecent {
    int calls = 0;
    TranscriptRows rows;
    TranscriptScanMemo::RecentReader reader() {
        return [this](const std::string&) {
            ++calls;
            return rows;
        };
    }
};

TranscriptRows rowsOf(std::optional<std::string> model, std::vector<std::pair<bool, std::string>> texts) {
    TranscriptRows rows;
    rows.model = std::move(model);
    for (auto& [isUser, text] : texts)
        rows.rows.emplace_back(isUser, std::move(text));
    return rows;
}

struct MemoFolder {
    TemporaryDirectory folder{"vidav-memo"};
    std::string file(const std::string& name, std::string_view contents = "{}\n") const {
        const auto path = folder.path() / name;
        writeFile(path, contents);
        return path.string();
    }
};

TEST(TranscriptScanMemo, AnUnchangedFileIsReadOnceAndEachHitHandsOutNewRowIds) {
    MemoFolder files;
    const std::string path = files.file("a.jsonl");
    TranscriptScanMemo memo;
    CountingRecent read;
    read.rows = rowsOf("abcde", {{true, std::string(10, 'u')}, {false, std::string(20, 'a')}});

    const TranscriptRows first = memo.recent(path, read.reader());
    const TranscriptRows second = memo.recent(path, read.reader());
    const TranscriptRows third = memo.recent(path, read.reader());
    EXPECT_EQ(read.calls, 1);
    EXPECT_EQ(memo.totalBytes(), 35U) << "model 5 + rows 10 and 20";
    ASSERT_EQ(second.rows.size(), 2U);
    EXPECT_EQ(second.model, "abcde");
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(second.rows[i].text, first.rows[i].text);
        EXPECT_EQ(second.rows[i].isUser, first.rows[i].isUser);
        EXPECT_NE(second.rows[i].id, third.rows[i].id) << "every hit makes new rows";
        EXPECT_NE(second.rows[i].id, first.rows[i].id);
    }

    // The other part joins the entry under the same stamp: both weigh, and the rows are still remembered.
    int entrypointReads = 0;
    const auto entrypoint = [&](const std::string&) -> std::optional<std::string> {
        ++entrypointReads;
        return "cli";
    };
    EXPECT_EQ(memo.entrypoint(path, entrypoint), "cli");
    EXPECT_EQ(memo.entrypoint(path, entrypoint), "cli");
    EXPECT_EQ(entrypointReads, 1);
    EXPECT_EQ(memo.totalBytes(), 38U);
    memo.recent(path, read.reader());
    EXPECT_EQ(read.calls, 1);
    EXPECT_EQ(memo.count(), 1U);
}

TEST(TranscriptScanMemo, AChangedFileMissesAndItsNewStoreDropsTheOtherPart) {
    MemoFolder files;
    TranscriptScanMemo memo;
    CountingRecent read;
    read.rows = rowsOf("m", {{true, "hello"}});
    const auto remembered = [&](const std::string& path) {
        const int before = read.calls;
        memo.recent(path, read.reader());
        return read.calls == before;
    };

    struct Change {
        const char* name;
        std::function<void(const std::string& path)> apply;
    };
    const std::vector<Change> changes = {
        {"appended", [](const std::string& path) { std::ofstream(path, std::ios::app) << "{}\n"; }},
        {"rewritten in place with its size and a new modification time",
         [](const std::string& path) {
             const auto modified = fs::last_write_time(path);
             writeFile(path, "[]\n");
             fs::last_write_time(path, modified + std::chrono::seconds(5));
         }},
        {"replaced by another file",
         [&files](const std::string& path) {
             const std::string other = files.file("other.tmp", "{}\n");
             fs::rename(other, path);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string path = files.file(std::string(change.name).substr(0, 8) + ".jsonl");
        memo.recent(path, read.reader());
        memo.entrypoint(path, [](const std::string&) { return std::optional<std::string>("cli"); });
        ASSERT_TRUE(remembered(path));
        change.apply(path);
        EXPECT_FALSE(remembered(path)) << "read again";
        EXPECT_TRUE(remembered(path)) << "and remembered under the new stamp";
        int entrypointReads = 0;
        memo.entrypoint(path, [&](const std::string&) {
            ++entrypointReads;
            return std::optional<std::string>("cli");
        });
        EXPECT_EQ(entrypointReads, 1) << "the entry point of the old stamp went with it";
    }
}

TEST(TranscriptScanMemo, EmptyAndUnstampedReadsAreNeverRemembered) {
    MemoFolder files;
    const std::string path = files.file("a.jsonl");
    TranscriptScanMemo memo;
    CountingRecent read;

    memo.recent(path, read.reader());
    memo.recent(path, read.reader());
    EXPECT_EQ(read.calls, 2) << "neither a model nor a row";
    int entrypointReads = 0;
    const auto none = [&](const std::string&) -> std::optional<std::string> {
        ++entrypointReads;
        return std::nullopt;
    };
    memo.entrypoint(path, none);
    memo.entrypoint(path, none);
    EXPECT_EQ(entrypointReads, 2);
    EXPECT_EQ(memo.count(), 0U);

    read.rows = rowsOf("model only", {});
    memo.recent(path, read.reader());
    memo.recent(path, read.reader());
    EXPECT_EQ(read.calls, 3) << "a model alone is worth keeping";

    const std::string missing = (files.folder.path() / "missing.jsonl").string();
    memo.recent(missing, read.reader());
    memo.recent(missing, read.reader());
    EXPECT_EQ(read.calls, 5) << "a file without status is read every time";
    EXPECT_EQ(memo.count(), 1U);
}

TEST(TranscriptScanMemo, The33rdTranscriptEvictsTheLeastRecentlyUsedAndTheBudgetIsExact) {
    MemoFolder files;
    TranscriptScanMemo memo;
    CountingRecent read;
    read.rows = rowsOf("m", {});
    std::vector<std::string> paths;
    for (int i = 0; i < 33; ++i)
        paths.push_back(files.file("t" + std::to_string(i) + ".jsonl"));
    for (int i = 0; i < 32; ++i)
        memo.recent(paths[i], read.reader());
    EXPECT_EQ(memo.count(), 32U) << "exactly 32 are allowed";
    memo.recent(paths[0], read.reader()); // a hit: the first becomes the most recently used
    EXPECT_EQ(read.calls, 32);
    memo.recent(paths[32], read.reader());
    EXPECT_EQ(memo.count(), 32U);
    memo.recent(paths[0], read.reader());
    EXPECT_EQ(read.calls, 33) << "the hit kept the first";
    memo.recent(paths[1], read.reader());
    EXPECT_EQ(read.calls, 34) << "the second, least recently used, went";

    // 4 MiB of text exactly is allowed; one byte more evicts the oldest.
    TranscriptScanMemo budget;
    const std::size_t quarter = TranscriptScanMemo::defaultByteBudget / 4;
    read.rows = rowsOf(std::nullopt, {{false, std::string(quarter, 'x')}});
    for (int i = 0; i < 4; ++i)
        budget.recent(paths[i], read.reader());
    EXPECT_EQ(budget.count(), 4U);
    EXPECT_EQ(budget.totalBytes(), TranscriptScanMemo::defaultByteBudget);
    budget.entrypoint(paths[3], [](const std::string&) { return std::optional<std::string>("c"); });
    EXPECT_EQ(budget.count(), 3U);
    EXPECT_EQ(budget.totalBytes(), 3 * quarter + 1);

    // An entry that alone outweighs the budget goes right after it is stored, after every older one.
    read.rows = rowsOf(std::nullopt, {{false, std::string(TranscriptScanMemo::defaultByteBudget + 1, 'x')}});
    budget.recent(paths[10], read.reader());
    EXPECT_EQ(budget.count(), 0U);
    EXPECT_EQ(budget.totalBytes(), 0U);
}

TEST(SessionTitleMemo, The65thTitleEvictsTheLeastRecentlyUsedAndTheByteBudgetIsExact) {
    MemoFolder files;
    SessionTitleMemo memo;
    const auto titled = [](std::string title) {
        return TitleRead::of(ResolvedSessionTitle{std::move(title), SessionTitleSource::claudeAiTitle});
    };
    std::vector<std::string> paths;
    std::vector<FileStamp> stamps;
    for (int i = 0; i < 65; ++i) {
        paths.push_back(files.file("s" + std::to_string(i) + ".jsonl"));
        stamps.push_back(*TranscriptScanMemo::stamp(paths.back()));
    }
    for (int i = 0; i < 64; ++i)
        memo.remember(titled("title " + std::to_string(i)), paths[i], stamps[i]);
    EXPECT_EQ(memo.count(), 64U) << "exactly 64 are allowed";
    EXPECT_TRUE(memo.claudeTitle(paths[0], stamps[0])); // the first becomes the most recently used
    memo.remember(titled("title 64"), paths[64], stamps[64]);
    EXPECT_EQ(memo.count(), 64U);
    EXPECT_TRUE(memo.claudeTitle(paths[0], stamps[0]));
    EXPECT_FALSE(memo.claudeTitle(paths[1], stamps[1])) << "the least recently used went";

    SessionTitleMemo budget;
    const std::size_t half = SessionTitleMemo::defaultByteBudget / 2;
    budget.remember(titled(std::string(half, 'a')), paths[0], stamps[0]);
    budget.remember(titled(std::string(half, 'b')), paths[1], stamps[1]);
    budget.remember(TitleRead::of(std::nullopt), paths[2], stamps[2]);
    EXPECT_EQ(budget.count(), 3U) << "262,144 bytes exactly are allowed, and no title weighs nothing";
    EXPECT_EQ(budget.claudeTitle(paths[2], stamps[2]),
              std::optional<std::optional<ResolvedSessionTitle>>(std::optional<ResolvedSessionTitle>()))
        << "remembered to carry no title";
    budget.remember(titled(std::string(half + 1, 'b')), paths[1], stamps[1]);
    EXPECT_FALSE(budget.claudeTitle(paths[0], stamps[0])) << "one byte more evicts the oldest";
    EXPECT_EQ(budget.totalBytes(), half + 1);
}

TEST(SessionTitleMemo, AStaleStampMissesAndAnUnreadableReadForgetsThePath) {
    MemoFolder files;
    const std::string path = files.file("s.jsonl");
    const FileStamp stamp = *TranscriptScanMemo::stamp(path);
    FileStamp later = stamp;
    later.mtimeNanoseconds += 1;
    SessionTitleMemo memo;
    memo.remember(TitleRead::of(ResolvedSessionTitle{"Fix it", SessionTitleSource::claudeCustomTitle}), path,
                  stamp);
    EXPECT_FALSE(memo.claudeTitle(path, later));
    EXPECT_EQ(memo.claudeTitle(path, stamp)->value().title, "Fix it") << "a stale look leaves the entry";
    memo.remember(TitleRead::failed(), path, stamp);
    EXPECT_FALSE(memo.claudeTitle(path, stamp));
    EXPECT_EQ(memo.count(), 0U);
    EXPECT_EQ(memo.totalBytes(), 0U);
}

TEST(FileReadMemos, BothMemosHoldUpUnderTwoThreads) {
    MemoFolder files;
    std::vector<std::string> paths;
    for (int i = 0; i < 48; ++i)
        paths.push_back(files.file("p" + std::to_string(i) + ".jsonl"));
    TranscriptScanMemo scans(8, 64);
    SessionTitleMemo titles(8, 64);
    std::atomic<int> wrongAnswers = 0;
    const auto work = [&](int offset) {
        for (int round = 0; round < 400; ++round) {
            const std::string& path = paths[(round * 7 + offset) % paths.size()];
            const std::string text = path.substr(path.size() - 9);
            const auto rows = scans.recent(path, [&](const std::string&) {
                return rowsOf(text, {{true, text}});
            });
            if (rows.model != text)
                ++wrongAnswers;
            scans.entrypoint(path, [](const std::string&) { return std::optional<std::string>("cli"); });
            const FileStamp stamp = *TranscriptScanMemo::stamp(path);
            if (const auto hit = titles.claudeTitle(path, stamp); hit && (!*hit || (*hit)->title != text))
                ++wrongAnswers;
            titles.remember(TitleRead::of(ResolvedSessionTitle{text, SessionTitleSource::claudeAiTitle}),
                            path, stamp);
            titles.setCodexTable({stamp, {{"id", text}}});
            titles.codexNames(stamp);
        }
    };
    std::thread other(work, 3);
    work(0);
    other.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    EXPECT_LE(scans.count(), 8U);
    EXPECT_LE(scans.totalBytes(), 64U);
    EXPECT_LE(titles.count(), 8U);
    EXPECT_LE(titles.totalBytes(), 64U);
}

} // namespace
} // namespace vidav::testing
