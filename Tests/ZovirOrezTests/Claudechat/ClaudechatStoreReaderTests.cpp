// The store reader end to end on the store Chromium wrote for the chat app's page (Tests/Fixtures/Claudechat/
// ChatStore, as a read at 2026-12-01T12:00:00Z finds it), copied into a profile of the test's own: what it
// finds, that the profile stays as it was and no copy is left behind, and how it fails.
#include "ClaudechatFixtures.h"
#include "CraftedChatStore.h"
#include "TestPaths.h"
#include "ZovirOrez/Claudechat/ChatStoreFiles.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"
#include "ZovirOrez/Claudechat/LevelDBEntry.h"
#include "ZovirOrez/Claudechat/VirareCloudTaskReader.h"
#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/UUID.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Window = ClaudechatStoreReader::Window;
using Source = ClaudechatCachePick::Source;

constexpr std::string_view origin = "http_127.0.0.1_8766";
const TimePoint readAt = parseISO8601("2026-12-01T12:00:00Z").value();
const Window halfHour{1800};

std::string id(int n) {
    return "c1000000-0000-4000-8000-0000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// Every entry under a folder with its bytes (links as their targets' names), to compare before and after.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> found;
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(item.path(), folder).string();
        if (item.is_symlink())
            found[name] = "-> " + fs::read_symlink(item.path()).string();
        else if (item.is_regular_file())
            found[name] = testing::readFile(item.path());
        else
            found[name] = item.is_directory() ? "/" : "?";
    }
    return found;
}

// What a chat card takes of one conversation.
struct Row {
    std::string id;
    std::string title;
    TimePoint lastActivityAt;
    ClaudechatActivity activity;
    friend bool operator==(const Row&, const Row&) = default;
};

class ClaudechatStoreReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(testing::chatFixture("ChatStore"), profile(), fs::copy_options::recursive);
        // Checked out files carry the checkout's times: give the blobs the times the page wrote them at.
        for (const auto& item : fs::recursive_directory_iterator(blobFolder()))
            if (item.is_regular_file())
                setModified(item.path(), readAt - 1min);
        fs::create_directories(temporary());
        ::setenv("TMPDIR", temporary().c_str(), 1);
    }

    fs::path profile() const { return home_.path() / "IndexedDB"; }
    fs::path leveldbFolder() const { return profile() / (std::string(origin) + ".indexeddb.leveldb"); }
    fs::path blobFolder() const { return profile() / (std::string(origin) + ".indexeddb.blob"); }
    fs::path temporary() const { return home_.path() / "tmp"; }
    SystemClaudechatStoreReader reader() const {
        return SystemClaudechatStoreReader(profile(), std::string(origin));
    }

    static void setModified(const fs::path& path, TimePoint when) {
        fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
    }

    // A read while no file may be written past `bytes`: a copy of a larger one fails.
    ClaudechatReadReport readWritingFilesOfAtMost(rlim_t bytes) const {
        struct rlimit before {};
        if (::getrlimit(RLIMIT_FSIZE, &before) != 0)
            ADD_FAILURE() << "no file size limit to read";
        const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit capped = before;
        capped.rlim_cur = bytes;
        if (::setrlimit(RLIMIT_FSIZE, &capped) != 0)
            ADD_FAILURE() << "the file size limit could not be set";
        auto report = reader().readRecentReport(readAt, halfHour, true);
        ::setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, previousHandler);
        return report;
    }

    void expectNoCopyLeft() const { EXPECT_TRUE(fs::is_empty(temporary())) << "a copy remains"; }

    testing::TemporaryDirectory home_{"chat-store"};
    testing::ScopedVariable tmpdir_{"TMPDIR"};
};

TEST_F(ClaudechatStoreReaderTest, AStoreChromiumWroteReadsEndToEnd) {
    const auto before = contents(profile());
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    EXPECT_EQ(contents(profile()), before) << "the profile is byte-identical afterwards";
    expectNoCopyLeft();

    ASSERT_TRUE(report.summary);
    EXPECT_EQ(
        report.summary->logLine(),
        "claudechat read: store=decoded shape=conversation-store queries=9 transcripts(tree=2 hub=1 "
        "hubRejected=1 store=3) conversationStore(meta=6 trees=6 aged=1 skipped=2) listRows=5 rowOnly=2 "
        "qualifying=7 fresh=6 running=1 archivedSkipped=0 window=30m");
    ASSERT_TRUE(report.conversations);
    std::vector<Row> rows;
    for (const auto& conversation : *report.conversations)
        rows.push_back({conversation.id, conversation.title, conversation.lastActivityAt,
                        ClaudechatState::derive(conversation).activity});
    using Activity = ClaudechatActivity;
    const std::vector<Row> expected = {
        {id(10), "Deploy", readAt - 30s, Activity::working()},
        {id(1), "Plan the trip", readAt - 1min, Activity::working()}, // the tree query, still writing
        {id(8), "Refactor the parser", readAt - 4min, Activity::needsYou(PromptKind::question)},
        {id(2), "", readAt - 5min, Activity::yourTurn(true)},
        {id(6), "Read the crash log", readAt - 8min, Activity::idle()}, // its tree is in a blob file
        {id(7), "Tax questions", readAt - 10min, Activity::idle()},
    };
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(report.conversations->front().linkedSessionIds, std::vector<std::string>{"ab12"});
    EXPECT_EQ(
        report.askingConversations,
        (std::map<std::string, PromptKind>{{id(8), PromptKind::question}, {id(12), PromptKind::permission}}));

    ASSERT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
    EXPECT_EQ(*report.cacheReading.cache.member("buster"), V8Value::string("v2"))
        << "the log's cache over the table's";

    const auto cloud = SystemVirareCloudTaskSource().reading(report.cacheReading);
    EXPECT_EQ(
        VirareCloudTaskReader::summaryLine(cloud),
        "cloud tasks read: list=saved tasks=5 running=1 awaiting=1 idle=2 unknown=1 inArchive=1 rejected=1 "
        "unrecognisedLists=0");
    ASSERT_TRUE(cloud.list);
    const auto& tasks = cloud.list->tasks;
    ASSERT_EQ(tasks.size(), 5U);
    const VirareCloudTask& abc = tasks[0];
    EXPECT_EQ(abc.sessionId, "cse_abc");
    EXPECT_EQ(abc.title, "Fix the flaky test");
    EXPECT_EQ(abc.model, "claude-opus-4");
    EXPECT_EQ(abc.liveStatus, VirareCloudTask::LiveStatus::running);
    EXPECT_EQ(abc.attachedChatId, id(1));
    EXPECT_EQ(abc.lastActivityAt, readAt - 2min + 123ms);
    EXPECT_EQ(abc.fetchedAt, readAt - 1min);
    EXPECT_EQ(tasks[1].sessionId, "cse_def");
    EXPECT_EQ(tasks[1].liveStatus, std::nullopt)
        << "the later list's \"Running\" over the earlier \"awaiting\"";
    EXPECT_EQ(tasks[1].createdAt, abc.createdAt);
    EXPECT_EQ(tasks[2].sessionId, "cse_ghi");
    EXPECT_TRUE(tasks[2].isArchived);
}

TEST_F(ClaudechatStoreReaderTest, RecentMeansUpToFiveSecondsAheadAndLessThanTheWindowOld) {
    // The row-only "Deploy" is dated 30 s before the read: seen from earlier and later reads.
    const TimePoint deploy = readAt - 30s;
    const auto has = [&](TimePoint now, Window window) {
        const auto conversations = reader().readRecent(now, window);
        return conversations && std::any_of(conversations->begin(), conversations->end(),
                                            [](const auto& c) { return c.id == id(10); });
    };
    EXPECT_TRUE(has(deploy - 4900ms, halfHour));
    EXPECT_FALSE(has(deploy - 5100ms, halfHour));
    EXPECT_FALSE(has(deploy + 60s, Window{60}));
    EXPECT_TRUE(has(deploy + 59s, Window{60}));
    const auto report = reader().readRecentReport(readAt, Window{90}, true);
    EXPECT_EQ(report.summary->windowMinutes, 1);
    expectNoCopyLeft();
}

TEST_F(ClaudechatStoreReaderTest, WithoutChatsOnlyTheCacheIsRead) {
    const auto report = reader().readRecentReport(readAt, halfHour, false);
    EXPECT_EQ(report.conversations, std::nullopt);
    EXPECT_EQ(report.summary, std::nullopt);
    EXPECT_EQ(report.askingConversations, std::nullopt);
    EXPECT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
    expectNoCopyLeft();
}

TEST_F(ClaudechatStoreReaderTest, TheFirstRunsStoreHasNoChatListSoNoAskingConversations) {
    // Without the second run's log: the first run's cache, a tree query and no chat list.
    for (const auto& item : fs::directory_iterator(leveldbFolder()))
        if (item.path().extension() == ".log")
            fs::remove(item.path());
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    EXPECT_EQ(*report.cacheReading.cache.member("buster"), V8Value::string("v1"));
    EXPECT_EQ(report.askingConversations, std::nullopt);
    ASSERT_TRUE(report.conversations);
    EXPECT_EQ(report.conversations->size(), 3U);
}

TEST_F(ClaudechatStoreReaderTest, NoOriginFolderIsAnAbsentStore) {
    fs::remove_all(profile());
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    EXPECT_EQ(report.conversations, std::nullopt);
    ASSERT_TRUE(report.summary);
    EXPECT_EQ(report.summary->logLine(), "claudechat read: store=absent window=30m");
    EXPECT_EQ(*report.summary,
              (ClaudechatReadSummary{.store = ClaudechatReadSummary::Store::absent, .windowMinutes = 30}));
    EXPECT_EQ(report.cacheReading, ReactQueryCacheReading::unreadable());
    EXPECT_EQ(reader().readRecentReport(readAt, halfHour, false).summary, std::nullopt);
    EXPECT_EQ(SystemClaudechatStoreReader::newestLogMtime(profile(), origin), std::nullopt);
    expectNoCopyLeft();
}

TEST_F(ClaudechatStoreReaderTest, ACacheRecordThatDecodesToNoCacheGivesNoConversations) {
    // Every copy of the cache, in the table and the log, loses its "clientState": the record is still there.
    for (const auto& item : fs::directory_iterator(leveldbFolder())) {
        std::string bytes = testing::readFile(item.path());
        for (auto at = bytes.find("clientState"); at != std::string::npos; at = bytes.find("clientState", at))
            bytes[at + 10] = 'f';
        testing::writeFile(item.path(), bytes);
    }
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    EXPECT_EQ(report.cacheReading, ReactQueryCacheReading::unreadable());
    EXPECT_EQ(report.conversations, std::nullopt) << "though the conversation store has chats";
    ASSERT_TRUE(report.summary);
    EXPECT_EQ(report.summary->logLine(), "claudechat read: store=undecodable window=30m");
    EXPECT_EQ(report.askingConversations, std::nullopt);
    EXPECT_EQ(VirareCloudTaskReader::reading(report.cacheReading), VirareCloudReading::silent());
    expectNoCopyLeft();
}

TEST_F(ClaudechatStoreReaderTest, BadFilesInTheProfileAreNeitherFollowedNorOpened) {
    const fs::path outside = home_.path() / "outside.ldb";
    testing::writeFile(outside, "secret");
    fs::create_symlink(outside, leveldbFolder() / "000100.ldb");
    fs::create_symlink("/dev/zero", blobFolder() / "zero");
    ASSERT_EQ(::mkfifo((leveldbFolder() / "000101.log").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((blobFolder() / "fifo").c_str(), 0600), 0);
    // A log cut part-way and a blob of the cap's size and one byte.
    const std::string log = testing::readFile(leveldbFolder() / "000006.log");
    testing::writeFile(leveldbFolder() / "000102.log", log.substr(0, log.size() / 2));
    {
        std::FILE* big = std::fopen((blobFolder() / "big").c_str(), "wb");
        ASSERT_TRUE(big);
        std::fseek(big, static_cast<long>(ChatStoreFiles::maxBlobBytes), SEEK_SET);
        std::fputc(1, big);
        std::fclose(big);
    }
    const auto before = contents(profile());
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    EXPECT_EQ(contents(profile()), before);
    expectNoCopyLeft();
    ASSERT_TRUE(report.conversations);
    EXPECT_EQ(report.conversations->size(), 6U);
    EXPECT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
}

TEST_F(ClaudechatStoreReaderTest, FilesPastTheReadersCapsAndFilesNoReaderTakesAreNotCopied) {
    // A log and a table past the cap, a blob past its own and a large file LevelDB keeps for itself, all
    // holes on disk: the copy is only allowed 64 MiB a file, so copying any of them would fail the read.
    const auto sparseFile = [](const fs::path& path, std::size_t size) {
        std::FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_TRUE(file);
        std::fseek(file, static_cast<long>(size - 1), SEEK_SET);
        std::fputc(1, file);
        std::fclose(file);
    };
    sparseFile(leveldbFolder() / "000200.log", maxLevelDBFileBytes + 1);
    sparseFile(leveldbFolder() / "000201.ldb", maxLevelDBFileBytes + 1);
    sparseFile(leveldbFolder() / "LOG.old", ChatStoreFiles::maxBlobBytes + 1);
    sparseFile(blobFolder() / "1" / "huge", ChatStoreFiles::maxBlobBytes + 1);
    const auto report = readWritingFilesOfAtMost(ChatStoreFiles::maxBlobBytes);
    expectNoCopyLeft();
    ASSERT_TRUE(report.conversations);
    EXPECT_EQ(report.conversations->size(), 6U);
    EXPECT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
}

TEST_F(ClaudechatStoreReaderTest, TheStartRemovesThisUsersCopiesLeftByACrash) {
    const fs::path stale = temporary() / ("claudechat-" + makeUUIDString());
    fs::create_directories(stale / "https_claude.ai_0.indexeddb.leveldb");
    testing::writeFile(stale / "https_claude.ai_0.indexeddb.leveldb" / "000003.log", "chat text");
    const fs::path lowerCase = temporary() / "claudechat-c1000000-0000-4000-8000-000000000001";
    fs::create_directories(lowerCase);
    // Not copies: a link of a copy's name (its target is left alone), names of another shape, a file.
    const fs::path elsewhere = home_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    testing::writeFile(elsewhere / "kept", "kept");
    fs::create_directory_symlink(elsewhere, temporary() / ("claudechat-" + makeUUIDString()));
    fs::create_directories(temporary() / "claudechat-notes");
    fs::create_directories(temporary() / "other");
    testing::writeFile(temporary() / ("claudechat-" + makeUUIDString() + ".txt"), "");

    EXPECT_EQ(SystemClaudechatStoreReader::removeStaleCopies(), 2);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(lowerCase));
    EXPECT_EQ(testing::readFile(elsewhere / "kept"), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(temporary()), fs::directory_iterator()), 4);
    EXPECT_EQ(SystemClaudechatStoreReader::removeStaleCopies(), 0);
}

TEST_F(ClaudechatStoreReaderTest, TheHostileInputsOfTheFuzzersSeedsReadToWhatTheyHold) {
    // The fuzz targets' seeds (Tests/Fuzz/Seeds): a log of 100 values each announcing four sparse arrays of a
    // million slots, after it a put of a persisted client whose one chat-list query, page and row are each
    // referred to 300 times, and a table whose keys each repeat the whole previous one.
    const fs::path seeds = fs::path(testing::paths::ownFixtures) / ".." / "Fuzz" / "Seeds";
    std::string log = testing::readFile(seeds / "LevelDBLogFuzzer" / "sparse-slots.log");
    const std::string cache = testing::readFile(seeds / "IDBValueEnvelopeFuzzer" / "shared-references.bin");
    log += testing::logRecord(1, testing::writeBatch(200, {{"react-query-cache", "\x05" + cache}}));
    for (const auto& item : fs::directory_iterator(leveldbFolder()))
        fs::remove(item.path());
    testing::writeFile(leveldbFolder() / "000003.log", log);
    fs::copy_file(seeds / "LevelDBTableFuzzer" / "repeated-keys.ldb", leveldbFolder() / "000004.ldb");

    const auto report = reader().readRecentReport(readAt, halfHour, true);
    expectNoCopyLeft();
    ASSERT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
    ASSERT_TRUE(report.summary);
    EXPECT_EQ(report.summary->queries, 300);
    EXPECT_EQ(report.summary->listRows, 1);
    ASSERT_TRUE(report.conversations);
    ASSERT_EQ(report.conversations->size(), 1U);
    EXPECT_EQ(report.conversations->front().title, "Shared");
    EXPECT_EQ(report.conversations->front().lastActivityAt, readAt - 1min);
}

// A record of database 3 whose value the browser moved to a blob file of `size` bytes.
testing::BatchRecord movedToBlob(std::string_view primaryKey, std::uint64_t size) {
    return {testing::textRecordKey(3, 1, primaryKey), "\x05\xFF\x11\x01" + testing::varint(size) + '\0'};
}

void writeSparse(const fs::path& path, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fseek(file, static_cast<long>(size - 1), SEEK_SET);
    std::fputc(1, file);
    std::fclose(file);
}

TEST_F(ClaudechatStoreReaderTest, ACacheInABlobOfOneMessageReferredToManyTimesReadsToItsConversation) {
    // As fuzzing found it: 65,000 references to one message of 240,000 members, the cache the store's
    // record moved to a blob file.
    const std::string cache = testing::crafted::fuzzedHubTranscript();
    fs::create_directories(blobFolder() / "3" / "00");
    testing::writeFile(blobFolder() / "3" / "00" / "1", cache);
    setModified(blobFolder() / "3" / "00" / "1", readAt - 30s);
    testing::writeFile(
        leveldbFolder() / "000100.log",
        testing::logRecord(1, testing::writeBatch(900, {movedToBlob("react-query-cache", cache.size())})));
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    expectNoCopyLeft();
    ASSERT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
    EXPECT_EQ(*report.cacheReading.cache.member("buster"), V8Value::string("v1"));
    ASSERT_TRUE(report.summary);
    EXPECT_EQ(report.summary->hubTranscripts, 1);
    ASSERT_TRUE(report.conversations);
    const auto found = std::find_if(report.conversations->begin(), report.conversations->end(),
                                    [](const auto& c) { return c.id == testing::crafted::hubConversation; });
    ASSERT_NE(found, report.conversations->end());
    EXPECT_EQ(found->lastActivityAt, readAt - 1min);
}

TEST_F(ClaudechatStoreReaderTest, OnlyTheBlobsRecordsMovedValuesToAreCopiedWithinOneBudget) {
    // Ten blobs of 60 MB, each under the cap of one file, that records of database 3 name; an attachment of
    // a size no record names; conversation-store blobs (database 1) of a named size, one from before the
    // read's window. Holes on disk, as only their sizes and times are looked at.
    constexpr std::size_t large = std::size_t{60} << 20;
    std::vector<testing::BatchRecord> records;
    for (int i = 0; i < 10; ++i) {
        const fs::path blob = blobFolder() / "3" / "00" / std::to_string(10 + i);
        writeSparse(blob, large);
        setModified(blob, readAt - std::chrono::minutes(20 - i));
        records.push_back(movedToBlob("big" + std::to_string(i), large));
    }
    writeSparse(blobFolder() / "3" / "00" / "30", 1 << 20);
    writeSparse(blobFolder() / "1" / "00" / "40", 4096);
    writeSparse(blobFolder() / "1" / "00" / "41", 4096);
    setModified(blobFolder() / "1" / "00" / "40", readAt - 2h);
    setModified(blobFolder() / "1" / "00" / "41", readAt - 2min);
    records.push_back(
        {testing::textRecordKey(1, 1, "tree"), "\x05\xFF\x11\x01" + testing::varint(4096) + '\0'});

    std::vector<LevelDBSequencedEntry> entries;
    for (const auto& record : records)
        entries.push_back(testing::put(record.key, 1, *record.value));
    std::vector<const LevelDBSequencedEntry*> puts;
    for (const auto& entry : entries)
        puts.push_back(&entry);
    const auto chosenWithin = [&](std::optional<TimePoint> cutoff, std::uint64_t budget) {
        ClaudechatStoreCopy::Budget left{.left = budget};
        return ClaudechatBlobCopy::chosen(blobFolder(), puts, 1, cutoff, left);
    };
    const auto chosen = chosenWithin(readAt - 30min, ClaudechatStoreCopy::maxBytesPerRead);
    using File = ClaudechatBlobCopy::File;
    // The newest first, as many as fit in the budget together; the old store blob, the attachment, the
    // blob the fixture's records name by another size and the older large ones are not taken.
    EXPECT_EQ(chosen, (std::vector<File>{{fs::path("1") / "00" / "41", 4096},
                                         {fs::path("3") / "00" / "19", large},
                                         {fs::path("3") / "00" / "18", large}}));
    std::uint64_t total = 0;
    for (const File& file : chosen)
        total += file.bytes;
    EXPECT_LE(total, ClaudechatStoreCopy::maxBytesPerRead);
    EXPECT_EQ(chosenWithin(std::nullopt, ClaudechatStoreCopy::maxBytesPerRead).size(), 2U)
        << "a read without chats takes no conversation-store blob";
    EXPECT_EQ(chosenWithin(readAt - 30min, large + 8192),
              (std::vector<File>{{fs::path("1") / "00" / "41", 4096}, {fs::path("3") / "00" / "19", large}}))
        << "what the LevelDB files left of the budget";
    ClaudechatStoreCopy::Budget budget;
    EXPECT_EQ(ClaudechatBlobCopy::chosen(blobFolder(), {}, 1, readAt - 30min, budget), std::vector<File>{});
}

TEST_F(ClaudechatStoreReaderTest, OneReadCopiesTheNewestOfTheStoresFilesWithinOneBudget) {
    // Six tables of 100 MiB, each under its reader's cap, older than the store's own files: 600 MiB
    // together, holes on disk.
    constexpr std::uint64_t table = std::uint64_t{100} << 20;
    for (int i = 0; i < 6; ++i) {
        const fs::path path = leveldbFolder() / ("0009" + std::to_string(10 + i) + ".ldb");
        writeSparse(path, table);
        setModified(path, readAt - std::chrono::hours(6 - i));
    }
    // The store's own files and then the newest table fit; the five older ones do not.
    ClaudechatStoreCopy::Budget budget;
    std::set<std::string> chosen;
    std::uint64_t chosenBytes = 0;
    for (const auto& file : ClaudechatStoreCopy::leveldbFiles(leveldbFolder(), budget)) {
        chosen.insert(file.relative.string());
        chosenBytes += file.bytes;
    }
    EXPECT_EQ(chosen, (std::set<std::string>{"CURRENT", "MANIFEST-000004", "000005.ldb", "000006.log",
                                             "000915.ldb"}));
    EXPECT_EQ(budget.left, ClaudechatStoreCopy::maxBytesPerRead - chosenBytes);
    EXPECT_EQ(budget.leftOutFiles, 5);
    EXPECT_EQ(budget.leftOutBytes, 5 * table);

    // What the read's copy holds, LevelDB and blob files together, stays within the budget, and the store
    // reads as before.
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    expectNoCopyLeft();
    EXPECT_LE(report.copy.copiedBytes, ClaudechatStoreCopy::maxBytesPerRead);
    EXPECT_GT(report.copy.copiedBytes, table) << "the newest table is copied";
    EXPECT_EQ(report.copy.leftOutFiles, 5);
    EXPECT_EQ(report.copy.leftOutBytes, 5 * table);
    ASSERT_TRUE(report.conversations);
    EXPECT_EQ(report.conversations->size(), 6U);
    EXPECT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
}

// A version edit as LevelDB's manifest records it: a table added at level 0 with the user keys it spans, and
// tables removed.
std::string versionEdit(const std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string>>& added,
                        const std::vector<std::uint64_t>& removed = {}) {
    const std::string trailer(8, '\x01');
    std::string edit;
    for (const auto& [number, size, smallest] : added)
        edit += testing::varint(7) + testing::varint(0) + testing::varint(number) + testing::varint(size) +
                testing::varint(smallest.size() + 8) + smallest + trailer +
                testing::varint(smallest.size() + 8) + smallest + trailer;
    for (const std::uint64_t number : removed)
        edit += testing::varint(6) + testing::varint(0) + testing::varint(number);
    return testing::logRecord(1, edit);
}

TEST_F(ClaudechatStoreReaderTest, AStoreGrownPastTheBudgetByACompactionsLeftoversStillReadsItsConversations) {
    // The store's one table, which holds the database's own records, was written long ago; two tables a
    // compaction has replaced but not yet removed are newer and fill the budget with the log to within a
    // byte less than that table.
    const fs::path live = leveldbFolder() / "000005.ldb";
    setModified(live, readAt - std::chrono::days(30));
    const std::uint64_t logBytes = fs::file_size(leveldbFolder() / "000006.log");
    const std::uint64_t first = std::uint64_t{100} << 20;
    const std::uint64_t second =
        ClaudechatStoreCopy::maxBytesPerRead - first - logBytes - fs::file_size(live) + 1;
    for (const auto& [name, bytes] : {std::pair{"000002.ldb", first}, std::pair{"000003.ldb", second}}) {
        writeSparse(leveldbFolder() / name, bytes);
        setModified(leveldbFolder() / name, readAt - 2h);
    }
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    expectNoCopyLeft();
    ASSERT_TRUE(report.conversations);
    EXPECT_EQ(report.conversations->size(), 6U);
    EXPECT_EQ(report.cacheReading.kind, ReactQueryCacheReading::Kind::decoded);
    EXPECT_LE(report.copy.copiedBytes, ClaudechatStoreCopy::maxBytesPerRead);
    EXPECT_EQ(report.copy.leftOutFiles, 1) << "one leftover no longer fits";
}

TEST_F(ClaudechatStoreReaderTest, TheBudgetTakesWhatTheDatabaseIsReadWithThenItsNewestLiveTables) {
    // The manifest goes on: tables 8 and 9 join the store (9 holds the database's own records: its keys
    // start in database 0), table 7 joins and goes again, and log 1 is older than the log the manifest names.
    constexpr std::uint64_t large = std::uint64_t{60} << 20;
    {
        std::FILE* manifest = std::fopen((leveldbFolder() / "MANIFEST-000004").c_str(), "ab");
        ASSERT_TRUE(manifest);
        const std::string edits =
            versionEdit({{7, large, testing::keyPrefix(1, 1, 1)}}) +
            versionEdit({{8, large, testing::keyPrefix(1, 1, 1)}, {9, large, testing::keyPrefix(0, 0, 0)}},
                        {7});
        std::fwrite(edits.data(), 1, edits.size(), manifest);
        std::fclose(manifest);
    }
    const auto made = [&](const std::string& name, std::uint64_t bytes, std::chrono::hours age) {
        writeSparse(leveldbFolder() / name, bytes);
        setModified(leveldbFolder() / name, readAt - age);
    };
    made("000007.ldb", large, 1h);
    made("000008.ldb", large, 2h);
    made("000009.ldb", large, 48h);
    made("000001.log", 1000, 72h);
    ClaudechatStoreCopy::Budget budget;
    std::vector<std::string> chosen;
    for (const auto& file : ClaudechatStoreCopy::leveldbFiles(leveldbFolder(), budget))
        chosen.push_back(file.relative.string());
    // The oldest table is taken for the records it holds, the newest is not the store's any more, and the
    // old log is taken last with what is left.
    ASSERT_GE(chosen.size(), 5U);
    EXPECT_EQ(
        std::set(chosen.begin(), chosen.begin() + 5),
        (std::set<std::string>{"CURRENT", "MANIFEST-000004", "000005.ldb", "000006.log", "000009.ldb"}));
    EXPECT_EQ(std::vector(chosen.begin() + 5, chosen.end()),
              (std::vector<std::string>{"000008.ldb", "000001.log"}));
    EXPECT_EQ(budget.leftOutFiles, 1);
    EXPECT_EQ(budget.leftOutBytes, large);
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    ASSERT_TRUE(report.conversations);
    EXPECT_EQ(report.conversations->size(), 6U);

    // A manifest this reader cannot follow leaves the reading as it was: the logs, then the newest tables
    // (the checked-out files are the newest of all).
    testing::writeFile(leveldbFolder() / "CURRENT", "MANIFEST-000099\n");
    ClaudechatStoreCopy::Budget blind;
    chosen.clear();
    for (const auto& file : ClaudechatStoreCopy::leveldbFiles(leveldbFolder(), blind))
        chosen.push_back(file.relative.string());
    EXPECT_EQ(chosen, (std::vector<std::string>{"000006.log", "000001.log", "000005.ldb", "000007.ldb",
                                                "000008.ldb"}));
}

TEST_F(ClaudechatStoreReaderTest, AnAttachmentNoRecordNamesIsNotCopied) {
    // Files may be written up to 1 MiB only: copying an attachment would end the blob folder's copy there,
    // and one of them is met before the blob-held tree beside them in almost any order of the folder.
    writeSparse(blobFolder() / "2" / "00" / "100", 2 << 20);
    for (const char* name : {"0", "1", "3", "4", "5", "6", "7", "8", "9", "a"})
        writeSparse(blobFolder() / "1" / "00" / name, 2 << 20);
    const auto report = readWritingFilesOfAtMost(1 << 20);
    expectNoCopyLeft();
    ASSERT_TRUE(report.conversations);
    EXPECT_EQ(report.conversations->size(), 6U) << "the tree in the store's blob file is read";
}

TEST_F(ClaudechatStoreReaderTest, ACopyThatFailsHalfWayLeavesNothingBehind) {
    // A folder nested so deep that its path fits here but not under the longer path of the copy: the copy
    // fails part-way, whoever runs the test.
    const std::size_t copyPrefix = (temporary() / "claudechat-").string().size() + 36;
    const std::size_t longest = 4095 - (copyPrefix - profile().string().size()) + 8;
    fs::path deep = leveldbFolder();
    while (deep.string().size() + 201 < longest)
        deep /= std::string(200, 'd');
    deep /= std::string(std::max<std::size_t>(1, longest - deep.string().size() - 1), 'e');
    ASSERT_LT(deep.string().size(), 4095U);
    fs::create_directories(deep);
    const auto report = reader().readRecentReport(readAt, halfHour, true);
    ASSERT_TRUE(report.summary);
    EXPECT_EQ(report.summary->logLine(), "claudechat read: store=absent window=30m");
    EXPECT_EQ(report.conversations, std::nullopt);
    EXPECT_EQ(report.cacheReading, ReactQueryCacheReading::unreadable());
    expectNoCopyLeft();
}

TEST_F(ClaudechatStoreReaderTest, TheNewestLogTimeCountsLogsOnly) {
    for (const auto& item : fs::directory_iterator(leveldbFolder()))
        fs::remove(item.path());
    testing::writeFile(leveldbFolder() / "000001.log", "");
    testing::writeFile(leveldbFolder() / "000002.log", "");
    testing::writeFile(leveldbFolder() / "000003.ldb", "");
    setModified(leveldbFolder() / "000001.log", readAt);
    setModified(leveldbFolder() / "000002.log", readAt + 5min);
    setModified(leveldbFolder() / "000003.ldb", readAt + 10min);
    EXPECT_EQ(SystemClaudechatStoreReader::newestLogMtime(profile(), origin), readAt + 5min);
}

TEST(ChatStoreFilesTest, TheCopyKeepsTimesAndLinksAndLeavesOutWhatIsNoFile) {
    testing::TemporaryDirectory folder;
    const fs::path from = folder.path() / "from";
    fs::create_directories(from / "sub");
    testing::writeFile(from / "sub" / "file", "bytes");
    const TimePoint written = readAt - 3h;
    fs::last_write_time(from / "sub" / "file", std::chrono::file_clock::from_sys(written));
    fs::create_symlink("/etc/passwd", from / "link");
    ASSERT_EQ(::mkfifo((from / "fifo").c_str(), 0600), 0);

    const fs::path to = folder.path() / "to";
    ASSERT_TRUE(ChatStoreFiles::copyFolder(from, to));
    EXPECT_EQ(testing::readFile(to / "sub" / "file"), "bytes");
    EXPECT_EQ(ChatStoreFiles::facts(to / "sub" / "file")->modifiedAt, written);
    EXPECT_EQ(fs::read_symlink(to / "link"), "/etc/passwd");
    EXPECT_FALSE(fs::exists(fs::symlink_status(to / "fifo")));
    EXPECT_EQ(testing::fileMode(to), 0700U);
    EXPECT_EQ(testing::fileMode(to / "sub"), 0700U);
    EXPECT_FALSE(ChatStoreFiles::copyFolder(from, to)) << "the copy goes to a new folder only";
    EXPECT_EQ(ChatStoreFiles::readBlob(to / "link"), std::nullopt) << "a link is never read through";
}

TEST(ChatStoreFilesTest, TheCopyLeavesOutWhatItsLimitRefuses) {
    testing::TemporaryDirectory folder;
    const fs::path from = folder.path() / "from";
    fs::create_directories(from / "sub");
    testing::writeFile(from / "sub" / "five", "12345");
    testing::writeFile(from / "four", "1234");
    testing::writeFile(from / "unread", "1");
    const fs::path to = folder.path() / "to";
    ASSERT_TRUE(ChatStoreFiles::copyFolder(from, to, [](const fs::path& path) -> std::optional<std::size_t> {
        if (path.filename() == "unread")
            return std::nullopt;
        return 4;
    }));
    EXPECT_EQ(testing::readFile(to / "four"), "1234") << "a file of the limit is taken";
    EXPECT_TRUE(fs::is_directory(to / "sub"));
    EXPECT_FALSE(fs::exists(to / "sub" / "five"));
    EXPECT_FALSE(fs::exists(to / "unread"));
}

TEST(ClaudechatCachePickTest, BlobsThenLogsThenTables) {
    const auto cache = [](int n) { return V8Value::integer(n); };
    const TimePoint t{std::chrono::seconds(100)};
    struct Case {
        const char* name;
        std::vector<ClaudechatCachePick::Match> matches;
        std::optional<V8Value> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, std::nullopt},
        {"a blob beats a newer log", {{cache(1), Source::log(50)}, {cache(2), Source::blob(t)}}, cache(2)},
        {"the newest blob; the first of equal times",
         {{cache(1), Source::blob(t)}, {cache(2), Source::blob(t + 1s)}, {cache(3), Source::blob(t + 1s)}},
         cache(2)},
        {"the latest log beats any table",
         {{cache(1), Source::table(900)}, {cache(2), Source::log(3)}, {cache(3), Source::log(1)}},
         cache(2)},
        {"tables: 9 over 7; the first of equal sequences",
         {{cache(1), Source::table(7)}, {cache(2), Source::table(9)}, {cache(3), Source::table(9)}},
         cache(2)},
        {"sequences compare unsigned",
         {{cache(1), Source::table(7)}, {cache(2), Source::table(0x8000000000000000ULL)}},
         cache(2)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(ClaudechatCachePick::pickNewest(test.matches), test.expected);
    }
    EXPECT_TRUE(ClaudechatCachePick::isCache(testing::v8(R"({"clientState":{},"x":1,"buster":0})")));
    EXPECT_FALSE(ClaudechatCachePick::isCache(testing::v8(R"({"buster":"v1"})")));
    EXPECT_FALSE(ClaudechatCachePick::isCache(testing::v8(R"({"x":{"buster":1,"clientState":{}}})")));
}

// A reader that gives only its conversations.
class ConversationsOnly final : public ClaudechatStoreReader {
public:
    std::optional<std::vector<DecodedConversation>> readRecent(TimePoint, Window) const override {
        return std::vector<DecodedConversation>{DecodedConversation{.id = "x"}};
    }
};

TEST(ClaudechatStoreReaderDefaultsTest, AReaderOfConversationsOnlyGetsTheDefaultReports) {
    const ConversationsOnly only;
    const ClaudechatStoreReader& reader = only;
    const auto withChats = reader.readRecentReport(readAt, halfHour, true);
    ASSERT_TRUE(withChats.conversations);
    EXPECT_EQ(withChats.conversations->front().id, "x");
    EXPECT_EQ(withChats.summary, std::nullopt);
    EXPECT_EQ(withChats.cacheReading, ReactQueryCacheReading::unreadable());
    EXPECT_EQ(withChats.askingConversations, std::nullopt);
    EXPECT_EQ(reader.readRecentReport(readAt, halfHour, false), ClaudechatReadReport{});
}

} // namespace
} // namespace vidav
