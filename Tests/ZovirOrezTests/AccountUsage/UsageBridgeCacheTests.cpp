#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"

#include "ZovirOrez/Support/JSONValue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

using testing::TemporaryDirectory;

// Python's own SHA-256 and NFC, the reference the application's key must agree with byte for byte.
std::vector<std::string> pythonKeys(const std::vector<std::string>& paths) {
    TemporaryDirectory folder("vidav-usage-key");
    std::string list;
    for (const std::string& path : paths)
        list += path + '\n';
    testing::writeFile(folder.path() / "paths", list);
    const std::string command =
        "python3 -c 'import hashlib,sys,unicodedata\n"
        "for p in open(sys.argv[1], encoding=\"utf-8\").read().split(\"\\n\")[:-1]:\n"
        "  print(hashlib.sha256(unicodedata.normalize(\"NFC\", p).encode()).hexdigest()[:16])' " +
        (folder.path() / "paths").string();
    std::vector<std::string> keys;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return keys;
    char line[64];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        keys.emplace_back(std::string(line).substr(0, 16));
    pclose(pipe);
    return keys;
}

TEST(UsageBridgeCacheLocation, KeyIsTheNFCDigestPrefixPythonComputes) {
    const std::vector<std::string> paths = {
        "/Users/a/.claude",
        "/Users/a/.claude/",
        "/home/zo\u00EB/.claude",
        "/home/zoe\u0308/.claude",
        "/home/\u7528\u6237/.config/claude",
        "/tmp/a b/c",
        "/",
        "",
        "~/c",
        "/Users/\u1100\u1161/.claude", // Hangul jamo compose into one syllable
    };
    const std::vector<std::string> expected = pythonKeys(paths);
    ASSERT_EQ(expected.size(), paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index) {
        const std::string key = UsageBridgeCache::key(paths[index]);
        EXPECT_EQ(key, expected[index]) << paths[index];
        EXPECT_EQ(key.size(), 16u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    }
}

TEST(UsageBridgeCacheLocation, OneFolderOneKeyHoweverComposedButTheTrailingSlashCounts) {
    const std::string precomposedPath = "/Users/\u00E9/.claude";
    const std::string decomposedPath = "/Users/e\u0301/.claude";
    ASSERT_NE(precomposedPath, decomposedPath);
    EXPECT_EQ(UsageBridgeCache::key(precomposedPath), UsageBridgeCache::key(decomposedPath));
    EXPECT_NE(UsageBridgeCache::key("/Users/a/.claude"), UsageBridgeCache::key("/Users/a/.claude/"));
}

TEST(UsageBridgeCacheLocation, FolderAndFileLiveUnderTheNFCHome) {
    EXPECT_EQ(UsageBridgeCache::directory("/Users/a"), "/Users/a/.vidav/usage");
    EXPECT_EQ(UsageBridgeCache::directory("/home/zoe\u0308"), "/home/zo\u00EB/.vidav/usage");
    EXPECT_EQ(UsageBridgeCache::path("/Users/a/.claude", "/Users/a"),
              "/Users/a/.vidav/usage/" + UsageBridgeCache::key("/Users/a/.claude") + ".json");
}

using namespace std::chrono_literals;
using UsageBridgeCache::Reading;
using UsageBridgeCache::SessionReading;

const TimePoint kCacheNow = TimePoint(1'800'000'000s);
const TimePoint fiveReset = kCacheNow + 2h;
const TimePoint sevenReset = kCacheNow + 72h;

std::int64_t seconds(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::int64_t milliseconds(TimePoint time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

/// Leaves a window out of payload().
constexpr double none = -1000;

/// A status-line payload; a percentage of `none` leaves that window out.
std::string payload(double fivePercent, TimePoint fiveResets, double sevenPercent, TimePoint sevenResets,
                    std::string_view extra = "") {
    std::string limits;
    if (fivePercent != none)
        limits += "\"five_hour\":{\"used_percentage\":" + std::to_string(fivePercent) +
                  ",\"resets_at\":" + std::to_string(seconds(fiveResets)) + "}";
    if (sevenPercent != none)
        limits += std::string(limits.empty() ? "" : ",") +
                  "\"seven_day\":{\"used_percentage\":" + std::to_string(sevenPercent) +
                  ",\"resets_at\":" + std::to_string(seconds(sevenResets)) + "}";
    return "{\"model\":{\"id\":\"x\"}" + std::string(extra) + ",\"rate_limits\":{" + limits + "}}";
}

/// Reads files from an in-memory map, counting the reads.
struct MemoryFiles {
    std::map<std::string, std::string> files;
    std::vector<std::string> reads;

    UsageBridgeCache::ReadFile reader() {
        return [this](const std::string& path) -> std::optional<std::string> {
            reads.push_back(path);
            const auto found = files.find(path);
            if (found == files.end())
                return std::nullopt;
            return found->second;
        };
    }
};

const char* const cacheText =
    R"({"accountUuid":"acc-A","dir":"/h/.claude","fetchedAtMs":1800000000000,)"
    R"("fiveHour":{"observedAtMs":1799999990000,"resetsAt":1800007200,"usedPercentage":42.5,"windowMinutes":300},)"
    R"("schema":2,"sessions":{)"
    R"("s-b":{"fetchedAtMs":1800000000000,"sevenDay":{"resetsAt":1800259200,"usedPercentage":7,"windowMinutes":10080}},)"
    R"("s-a":{"accountUuid":"acc-A","fetchedAtMs":1799999999000,"storeAccountUuid":"acc-B",)"
    R"("fiveHour":{"resetsAt":1800007200,"usedPercentage":40,"windowMinutes":300}},)"
    R"("s-bad":{"fetchedAtMs":1799999999000},"s-worse":3},)"
    R"("writer":"quillmere"})";

TEST(UsageBridgeCacheReaders, ReadDetailedParsesTheFileUnderTheFoldersOwnSpelling) {
    MemoryFiles files;
    const std::string precomposedDir = "/h/\u00E9/.claude";
    files.files[UsageBridgeCache::path(precomposedDir, "/h")] = cacheText;
    const auto reading = UsageBridgeCache::readDetailed("/h/e\u0301/.claude", "/h", files.reader());
    ASSERT_EQ(files.reads, std::vector<std::string>{UsageBridgeCache::path(precomposedDir, "/h")});
    ASSERT_TRUE(reading.has_value());
    // The argument, in NFC, not the file's own "dir".
    EXPECT_EQ(reading->dir, precomposedDir);
    EXPECT_EQ(reading->windows, (RateWindows{RateWindow{43, fiveReset, 300}, std::nullopt}));
    EXPECT_EQ(reading->fetchedAt, kCacheNow);
    EXPECT_EQ(reading->accountUuid, "acc-A");
    const std::vector<SessionReading> sessions = {
        {"s-a", {RateWindow{40, fiveReset, 300}, std::nullopt}, kCacheNow - 1s, "acc-A", "acc-B"},
        {"s-b", {std::nullopt, RateWindow{7, sevenReset, 10080}}, kCacheNow, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(reading->sessions, sessions);
    EXPECT_TRUE(reading->sessions[0].isHeldAcrossLogin());
    EXPECT_FALSE(reading->sessions[1].isHeldAcrossLogin());
    EXPECT_EQ(UsageBridgeCache::read("/h/e\u0301/.claude", "/h", files.reader()),
              (AccountUsageParser::LimitsReading{reading->windows, kCacheNow}));
}

TEST(UsageBridgeCacheReaders, UnreadableFilesAndEntriesReadAsAbsent) {
    const std::string window = R"({"resetsAt":1800007200,"usedPercentage":1,"windowMinutes":300})";
    const std::string session = R"({"fetchedAtMs":1,"fiveHour":)" + window + "}";
    struct Case {
        std::string name;
        std::optional<std::string> text;
        bool readable;
        std::size_t sessions;
    };
    const Case cases[] = {
        {"missing", std::nullopt, false, 0},
        {"not JSON", "{", false, 0},
        {"an array", "[]", false, 0},
        {"no window, valid sessions", R"({"fetchedAtMs":1,"sessions":{"s":)" + session + "}}", false, 0},
        {"window without windowMinutes",
         R"({"fetchedAtMs":1,"fiveHour":{"resetsAt":1800007200,"usedPercentage":1}})", false, 0},
        {"sessions not an object", R"({"fetchedAtMs":1,"fiveHour":)" + window + R"(,"sessions":[1]})", true,
         0},
        {"account not text", R"({"accountUuid":5,"fetchedAtMs":1,"fiveHour":)" + window + "}", true, 0},
        {"one good session",
         R"({"fetchedAtMs":1,"fiveHour":)" + window + R"(,"sessions":{"x":)" + session + "}}", true, 1},
    };
    for (const Case& item : cases) {
        MemoryFiles files;
        if (item.text)
            files.files[UsageBridgeCache::path("/c", "/h")] = *item.text;
        const auto reading = UsageBridgeCache::readDetailed("/c", "/h", files.reader());
        EXPECT_EQ(reading.has_value(), item.readable) << item.name;
        if (reading) {
            EXPECT_EQ(reading->sessions.size(), item.sessions) << item.name;
            EXPECT_EQ(reading->accountUuid, std::nullopt) << item.name;
        }
    }
}

TEST(UsageBridgeCacheReaders, OrphanCachesReadEveryCacheFileByItsFolderTheNewestWinning) {
    const std::string folder = UsageBridgeCache::directory("/h");
    auto file = [](std::string_view dir, std::int64_t fetchedAtMs) {
        return R"({"dir":")" + std::string(dir) + R"(","fetchedAtMs":)" + std::to_string(fetchedAtMs) +
               R"(,"fiveHour":{"resetsAt":1800007200,"usedPercentage":3,"windowMinutes":300}})";
    };
    MemoryFiles files;
    const std::vector<std::string> names = {
        "statusline-original-0123456789abcdef.json",
        "0123456789abcdef.json.tmp-501",
        ".0123456789abcdef.json.Ab12Cd", // writeFileAtomically's temporary name
        "notes.txt",
        "aaaa.json",
        "bbbb.json",
        "cccc.json",
        "dddd.json",
        "eeee.json",
        "ffff.json",
        "gggg.json",
    };
    for (const std::string& name : names)
        files.files[folder + "/" + name] = file("/skipped", 1);
    files.files[folder + "/.0123456789abcdef.json.Ab12Cd"] = "{";
    files.files[folder + "/aaaa.json"] = file("/one", 1000);
    files.files[folder + "/bbbb.json"] = file("/one", 3000); // newer: wins
    files.files[folder + "/cccc.json"] = file("/one", 2000);
    files.files[folder + "/dddd.json"] = file("/two/e\u0301", 5000);
    files.files[folder + "/eeee.json"] =
        file("/two/\u00E9", 5000); // same folder, same time: first listed wins
    files.files[folder + "/ffff.json"] = file("", 9000);
    files.files[folder + "/gggg.json"] = "{\"fetchedAtMs\":1}";
    std::vector<std::string> listed;
    const auto caches = UsageBridgeCache::orphanCaches(
        "/h",
        [&](const std::string& path) {
            listed.push_back(path);
            return names;
        },
        files.reader());
    EXPECT_EQ(listed, std::vector<std::string>{folder});
    for (const std::string& read : files.reads) {
        EXPECT_TRUE(read.ends_with(".json")) << read;
        EXPECT_EQ(read.find("statusline-original-"), std::string::npos) << read;
    }
    ASSERT_EQ(caches.size(), 2u);
    EXPECT_EQ(caches.at("/one").fetchedAt, TimePoint(3s));
    EXPECT_EQ(caches.at("/one").dir, "/one");
    EXPECT_EQ(caches.at("/two/\u00E9").fetchedAt, TimePoint(5s));
    EXPECT_EQ(files.files.count(folder + "/dddd.json"), 1u);

    MemoryFiles only;
    const std::vector<std::string> leftovers = {"statusline-original-0123456789abcdef.json",
                                                "0123456789abcdef.json.tmp-501", "notes.txt"};
    for (const std::string& name : leftovers)
        only.files[folder + "/" + name] = file("/x", 1);
    EXPECT_TRUE(UsageBridgeCache::orphanCaches(
                    "/h", [&](const std::string&) { return leftovers; }, only.reader())
                    .empty());
    EXPECT_TRUE(only.reads.empty());
}

/// A temporary home and the cache file of one folder in it.
class UsageBridgeCacheWriter : public ::testing::Test {
protected:
    TemporaryDirectory home{"vidav-usage-home"};
    const std::string dir = "/Users/a/.claude";

    std::string file() const { return UsageBridgeCache::path(dir, home.path().string()); }

    bool write(const std::string& text, TimePoint at, std::optional<std::string> account = std::nullopt,
               std::optional<std::string> session = std::nullopt) {
        return UsageBridgeCache::write(text, dir, home.path().string(), at, account, session);
    }

    JSONValue stored() const {
        auto parsed = parseJSON(testing::readFile(file()));
        EXPECT_TRUE(parsed.has_value());
        return parsed ? *parsed : JSONValue();
    }

    std::optional<Reading> reading() const {
        return UsageBridgeCache::readDetailed(dir, home.path().string(), UsageBridgeCache::readCacheFile);
    }
};

TEST_F(UsageBridgeCacheWriter, WritesCompactSortedJSONWithPrivateModes) {
    ASSERT_TRUE(write(payload(12.5, fiveReset, -0.4, sevenReset), kCacheNow + 1500us, "acc-A", "s-1"));
    const std::string expected =
        R"({"accountUuid":"acc-A","dir":"/Users/a/.claude","fetchedAtMs":1800000000002,)"
        R"("fiveHour":{"observedAtMs":1800000000002,"resetsAt":1800007200,"usedPercentage":13,"windowMinutes":300},)"
        R"("schema":2,"sessions":{"s-1":{"accountUuid":"acc-A","fetchedAtMs":1800000000002,)"
        R"("fiveHour":{"resetsAt":1800007200,"usedPercentage":13,"windowMinutes":300},)"
        R"("sevenDay":{"resetsAt":1800259200,"usedPercentage":0,"windowMinutes":10080}}},)"
        R"("sevenDay":{"observedAtMs":1800000000002,"resetsAt":1800259200,"usedPercentage":0,"windowMinutes":10080},)"
        R"("writer":"quillmere"})";
    EXPECT_EQ(testing::readFile(file()), expected);
    EXPECT_EQ(testing::fileMode(file()), 0600u);
    EXPECT_EQ(testing::fileMode(home.path() / ".vidav/usage"), 0700u);
    EXPECT_EQ(testing::fileMode(home.path() / ".vidav"), 0700u);
    // Nothing but the file and the writers' lock file is left in the folder.
    std::vector<std::string> names =
        UsageBridgeCache::listCacheDirectory(UsageBridgeCache::directory(home.path().string()));
    std::ranges::sort(names);
    const std::string name = UsageBridgeCache::key(dir) + ".json";
    EXPECT_EQ(names, (std::vector<std::string>{name, name + std::string(UsageBridgeCache::lockSuffix)}));
    EXPECT_EQ(testing::fileMode(file() + std::string(UsageBridgeCache::lockSuffix)), 0600u);
}

TEST_F(UsageBridgeCacheWriter, AWriterWaitsForAnothersLockOnlySoLongAndThenLeavesTheFileAlone) {
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow, std::nullopt, "s-1"));
    const std::string before = testing::readFile(file());
    // Another bridge in the middle of its read, merge and replace: a separate open of the lock file.
    const int other =
        ::open((file() + std::string(UsageBridgeCache::lockSuffix)).c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(UsageBridgeCache::write(payload(20, fiveReset, none, kCacheNow), dir, home.path().string(),
                                         kCacheNow + 1s, std::nullopt, "s-2", 50ms));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
    EXPECT_EQ(testing::readFile(file()), before);
    ::close(other);
    EXPECT_TRUE(write(payload(20, fiveReset, none, kCacheNow), kCacheNow + 2s, std::nullopt, "s-2"));
    ASSERT_TRUE(reading());
    EXPECT_EQ(reading()->sessions.size(), 2u);
}

TEST_F(UsageBridgeCacheWriter, PayloadsWithoutALiveWindowWriteNothing) {
    const std::string cases[] = {
        "",
        "not json",
        "[]",
        R"({"session_id":"s"})",
        R"({"rate_limits":[1]})",
        R"({"rate_limits":{"seven_day":{"used_percentage":5}}})",
        R"({"rate_limits":{"five_hour":{"used_percentage":"5","resets_at":1900000000}}})",
        payload(5, kCacheNow, none, kCacheNow), // reset exactly now: not live
        payload(5, kCacheNow - 1s, 5, kCacheNow - 1h),
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(write(text, kCacheNow, "acc", "s")) << text;
        EXPECT_FALSE(std::filesystem::exists(file())) << text;
    }
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".vidav"));
}

TEST_F(UsageBridgeCacheWriter, AResetReportCarriesTheStoredLiveWindowWithAFreshFetchTime) {
    ASSERT_TRUE(write(payload(30, fiveReset, none, kCacheNow), kCacheNow));
    ASSERT_TRUE(write(payload(5, kCacheNow + 1s, none, kCacheNow), kCacheNow + 10s));
    EXPECT_FALSE(write(payload(5, kCacheNow + 1s, none, kCacheNow), fiveReset)); // stored window reset too
    const auto read = reading();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->fetchedAt, kCacheNow + 10s);
    EXPECT_EQ(read->windows.fiveHour, (RateWindow{30, fiveReset, 300}));
}

TEST_F(UsageBridgeCacheWriter, ALowerReportAtTheSameResetWaitsTenMinutesFromTheObservation) {
    ASSERT_TRUE(write(payload(80, fiveReset, none, kCacheNow), kCacheNow));
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow + 5min));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 80);
    EXPECT_EQ(stored()["fiveHour"]["observedAtMs"], milliseconds(kCacheNow));
    // 600 s after the observation still carries; a moment more does not.
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow + 10min));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 80);
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow + 11min));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 10);
    EXPECT_EQ(stored()["fiveHour"]["observedAtMs"], milliseconds(kCacheNow + 11min));
    // A later reset replaces a higher use at once; an earlier one never does.
    ASSERT_TRUE(write(payload(95, fiveReset, none, kCacheNow), kCacheNow + 12min));
    ASSERT_TRUE(write(payload(2, fiveReset + 5h, none, kCacheNow), kCacheNow + 13min));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 2);
    ASSERT_TRUE(write(payload(99, fiveReset, none, kCacheNow), kCacheNow + 14min));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 2);
    EXPECT_EQ(stored()["fiveHour"]["observedAtMs"], milliseconds(kCacheNow + 13min));
}

TEST_F(UsageBridgeCacheWriter, AnotherAccountStartsFromTheReportAndKeepsTheSessions) {
    ASSERT_TRUE(write(payload(80, fiveReset, 50, sevenReset), kCacheNow, "acc-A", "s-a"));
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow + 1min, "acc-B"));
    const JSONValue file = stored();
    EXPECT_EQ(file["accountUuid"], "acc-B");
    EXPECT_EQ(file["fiveHour"]["usedPercentage"], 10);
    EXPECT_FALSE(file.contains("sevenDay"));
    EXPECT_TRUE(file["sessions"].contains("s-a"));
    // Without an account the merge is plain and the file loses its account.
    ASSERT_TRUE(write(payload(5, fiveReset, none, kCacheNow), kCacheNow + 2min));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 10);
    EXPECT_FALSE(stored().contains("accountUuid"));
}

TEST_F(UsageBridgeCacheWriter, ASessionIsHeldForItsFirstAccountWhileItsSevenDayResetStays) {
    struct Case {
        Duration resetMoved;
        std::optional<std::string> account;
        std::optional<std::string> store;
    };
    const Case cases[] = {
        {0s, "acc-A", "acc-B"},       {59s, "acc-A", "acc-B"},       {-59s, "acc-A", "acc-B"},
        {60s, "acc-B", std::nullopt}, {-60s, "acc-B", std::nullopt},
    };
    for (const Case& item : cases) {
        std::filesystem::remove(file());
        ASSERT_TRUE(write(payload(10, fiveReset, 20, sevenReset), kCacheNow, "acc-A", "s"));
        ASSERT_TRUE(
            write(payload(10, fiveReset, 20, sevenReset + item.resetMoved), kCacheNow + 1min, "acc-B", "s"));
        const auto read = reading();
        ASSERT_TRUE(read && read->sessions.size() == 1);
        EXPECT_EQ(read->sessions[0].accountUuid, item.account) << item.resetMoved.count();
        EXPECT_EQ(read->sessions[0].storeAccountUuid, item.store) << item.resetMoved.count();
        // Held, it stays held while the identity is unknown.
        ASSERT_TRUE(write(payload(10, fiveReset, 20, sevenReset), kCacheNow + 2min, std::nullopt, "s"));
        EXPECT_EQ(reading()->sessions[0].accountUuid, item.account);
    }
}

TEST_F(UsageBridgeCacheWriter, SessionEntriesKeepTheNewestSixtyFourOfTheLastDay) {
    const std::string body = payload(10, fiveReset, none, kCacheNow);
    // 64 sessions, the oldest first: s-00 a day old exactly, s-01 a millisecond more than a day.
    ASSERT_TRUE(write(body, kCacheNow - 24h - 1ms, std::nullopt, "s-01"));
    for (int index = 0; index < 64; ++index) {
        if (index == 1)
            continue;
        char id[8];
        std::snprintf(id, sizeof id, "s-%02d", index);
        ASSERT_TRUE(write(body, index == 0 ? kCacheNow - 24h : kCacheNow - 1h + std::chrono::seconds(index),
                          std::nullopt, id));
    }
    ASSERT_EQ(reading()->sessions.size(), 64u);
    // The next write drops s-01 by age; s-00 survives at exactly a day.
    ASSERT_TRUE(write(body, kCacheNow, std::nullopt, "s-64"));
    auto read = reading();
    ASSERT_EQ(read->sessions.size(), 64u);
    EXPECT_EQ(read->sessions.front().sessionId, "s-00");
    EXPECT_EQ(read->sessions[1].sessionId, "s-02");
    // A 65th session pushes out the oldest by fetch time, s-00.
    ASSERT_TRUE(write(body, kCacheNow, std::nullopt, "s-65"));
    read = reading();
    ASSERT_EQ(read->sessions.size(), 64u);
    EXPECT_EQ(read->sessions.front().sessionId, "s-02");
    EXPECT_EQ(read->sessions.back().sessionId, "s-65");
}

TEST_F(UsageBridgeCacheWriter, ASessionReportingOnlyResetWindowsLosesItsEntry) {
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow, std::nullopt, "s"));
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow, std::nullopt, "t"));
    ASSERT_TRUE(write(payload(10, kCacheNow - 1s, none, kCacheNow), kCacheNow + 1s, std::nullopt, "s"));
    const auto read = reading();
    ASSERT_EQ(read->sessions.size(), 1u);
    EXPECT_EQ(read->sessions[0].sessionId, "t");
}

TEST_F(UsageBridgeCacheWriter, AnUnreadableOrForeignFileIsReplaced) {
    std::filesystem::create_directories(UsageBridgeCache::directory(home.path().string()));
    testing::writeFile(file(), "{ not json");
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 10);

    // A file past the bound counts as unreadable, and is replaced.
    testing::writeFile(file(), std::string(UsageBridgeCache::maxFileBytes + 1, ' '));
    EXPECT_FALSE(UsageBridgeCache::readCacheFile(file()).has_value());
    ASSERT_TRUE(write(payload(20, fiveReset, none, kCacheNow), kCacheNow));
    EXPECT_EQ(stored()["fiveHour"]["usedPercentage"], 20);

    // A FIFO where the file should be is neither read (that would block) nor written through: the write
    // fails at once.
    std::filesystem::remove(file());
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_FALSE(UsageBridgeCache::readCacheFile(file()).has_value());
    EXPECT_FALSE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow));
    std::filesystem::remove(file());
}

TEST_F(UsageBridgeCacheWriter, AFailedReplacementLeavesTheOldFileAndNoTemporary) {
    ASSERT_TRUE(write(payload(10, fiveReset, none, kCacheNow), kCacheNow));
    const std::string before = testing::readFile(file());
    const auto folder = std::filesystem::path(UsageBridgeCache::directory(home.path().string()));
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool wrote = write(payload(50, fiveReset, none, kCacheNow), kCacheNow + 1s);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into a read-only folder";
    EXPECT_FALSE(wrote);
    EXPECT_EQ(testing::readFile(file()), before);
    EXPECT_EQ(UsageBridgeCache::listCacheDirectory(folder.string()).size(), 2u)
        << "the file and its lock file";
}

TEST(UsageBridgeCacheMerge, EachWindowMergesAlone) {
    const RateWindow stored{80, fiveReset, 300};
    struct Case {
        std::optional<RateWindow> existing;
        std::optional<TimePoint> observed;
        std::optional<RateWindow> incoming;
        std::optional<RateWindow> expected;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, RateWindow{5, fiveReset, 300}, RateWindow{5, fiveReset, 300}},
        {stored, std::nullopt, std::nullopt, stored},
        {RateWindow{80, kCacheNow, 300}, std::nullopt, RateWindow{5, fiveReset, 300},
         RateWindow{5, fiveReset, 300}},
        {stored, std::nullopt, RateWindow{90, kCacheNow - 1s, 300}, stored},
        {stored, std::nullopt, RateWindow{5, fiveReset + 1s, 300}, RateWindow{5, fiveReset + 1s, 300}},
        {stored, std::nullopt, RateWindow{99, fiveReset - 1s, 300}, stored},
        {stored, std::nullopt, RateWindow{80, fiveReset, 300}, RateWindow{80, fiveReset, 300}},
        {stored, std::nullopt, RateWindow{10, fiveReset, 300}, stored},
        {stored, kCacheNow - 600s, RateWindow{10, fiveReset, 300}, stored},
        {stored, kCacheNow - 601s, RateWindow{10, fiveReset, 300}, RateWindow{10, fiveReset, 300}},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& item : cases) {
        const RateWindows merged =
            UsageBridgeCache::merged(RateWindows{item.existing, std::nullopt},
                                     UsageBridgeCache::WindowObservations{item.observed, std::nullopt},
                                     RateWindows{item.incoming, std::nullopt}, kCacheNow);
        EXPECT_EQ(merged.fiveHour, item.expected);
        EXPECT_EQ(merged.sevenDay, std::nullopt);
    }
    // Without observation times a larger stored use is always carried.
    EXPECT_EQ(UsageBridgeCache::merged(RateWindows{stored, std::nullopt},
                                       RateWindows{RateWindow{10, fiveReset, 300}, std::nullopt},
                                       kCacheNow + 1h)
                  .fiveHour,
              stored);
}

} // namespace
} // namespace vidav
