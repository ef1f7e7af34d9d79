#include "ZovirOrez/AccountUsage/AccountIdentityFileCache.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string adaFile = R"({"oauthAccount":{"emailAddress":"ada@example.com","accountUuid":"u-ada"}})";
const std::string bobFile = R"({"oauthAccount":{"emailAddress":"bob@example.com","accountUuid":"u-bob"}})";
const SessionAccountRead adaRead =
    AccountIdentity{.email = "ada@example.com", .accountUuid = "u-ada", .tierRaw = std::nullopt};
const SessionAccountRead bobRead =
    AccountIdentity{.email = "bob@example.com", .accountUuid = "u-bob", .tierRaw = std::nullopt};

/// A cache reading through stand-in readers that count their calls.
struct CountingIdentityReaders {
    std::optional<AccountIdentityFileCache::Stamp> stamp =
        AccountIdentityFileCache::Stamp{TimePoint{std::chrono::seconds{1'800'000'000}}, 10};
    std::optional<std::string> bytes = adaFile;
    std::vector<std::string> stamped;
    int reads = 0;

    SessionAccountRead read(AccountIdentityFileCache& cache, const std::string& path) {
        return cache.read(
            path,
            [this](const std::string& at) {
                stamped.push_back(at);
                return stamp;
            },
            [this](const std::string&) {
                ++reads;
                return bytes;
            });
    }
};

TEST(AccountIdentityFileCache, AnUnchangedStampIsAnsweredWithoutReading) {
    AccountIdentityFileCache cache;
    CountingIdentityReaders files;
    EXPECT_EQ(files.read(cache, "/nowhere/.claude.json"), adaRead);
    EXPECT_EQ(files.read(cache, "/nowhere/.claude.json"), adaRead);
    EXPECT_EQ(files.reads, 1);

    files.bytes = bobFile;
    files.stamp->size = 11;
    EXPECT_EQ(files.read(cache, "/nowhere/.claude.json"), bobRead) << "a new size reads again";
    files.bytes = adaFile;
    files.stamp->modified += 1ns;
    EXPECT_EQ(files.read(cache, "/nowhere/.claude.json"), adaRead) << "a nanosecond later reads again";
    EXPECT_EQ(files.reads, 3);

    files.stamp.reset();
    EXPECT_EQ(files.read(cache, "/nowhere/.claude.json"), SessionAccountRead(IdentityFileAbsent{}));
    files.stamp = AccountIdentityFileCache::Stamp{TimePoint{std::chrono::seconds{1'800'000'000}}, 11};
    files.stamp->modified += 1ns;
    EXPECT_EQ(files.read(cache, "/nowhere/.claude.json"), adaRead) << "a file gone and back is read afresh";
    EXPECT_EQ(files.reads, 4);
}

TEST(AccountIdentityFileCache, CorruptIsNeverKeptAbsentAndSignedOutAre) {
    AccountIdentityFileCache cache;
    CountingIdentityReaders files;
    files.bytes = "{\"oauthAccount\":";
    EXPECT_EQ(files.read(cache, "/f"), SessionAccountRead(AccountUsageParser::Corrupt{}));
    EXPECT_EQ(files.read(cache, "/f"), SessionAccountRead(AccountUsageParser::Corrupt{}));
    EXPECT_EQ(files.reads, 2) << "an unchanged corrupt file is parsed every time";

    files.bytes = R"({"oauthAccount":null})";
    EXPECT_EQ(files.read(cache, "/g"), SessionAccountRead(AccountUsageParser::LoggedOut{}));
    files.bytes.reset();
    EXPECT_EQ(files.read(cache, "/h"), SessionAccountRead(IdentityFileAbsent{}));
    EXPECT_EQ(files.read(cache, "/g"), SessionAccountRead(AccountUsageParser::LoggedOut{}));
    EXPECT_EQ(files.read(cache, "/h"), SessionAccountRead(IdentityFileAbsent{}));
    EXPECT_EQ(files.reads, 4);
}

TEST(AccountIdentityFileCache, RealFilesLinksAndBadFiles) {
    testing::TemporaryDirectory folder("vidav-identity-cache");
    const fs::path file = folder.path() / "store" / ".claude.json";
    fs::create_directories(file.parent_path());
    testing::writeFile(file, adaFile);
    const fs::path link = folder.path() / "link.json";
    fs::create_symlink(file, link);

    // Both writes land in the same second, one nanosecond apart, at the same size.
    const auto setModified = [&](long nanoseconds) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {1'800'000'000, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    setModified(1);

    AccountIdentityFileCache cache;
    std::vector<std::string> asked;
    const auto counting = [&](const std::string& path) {
        asked.push_back(path);
        return AccountIdentityFileCache::contents(path);
    };
    const auto stamp = [](const std::string& path) { return AccountIdentityFileCache::stamp(path); };
    EXPECT_EQ(cache.read(link.string(), stamp, counting), adaRead);
    EXPECT_EQ(cache.read(file.string(), stamp, counting), adaRead);
    EXPECT_EQ(asked, std::vector<std::string>{fs::canonical(file).string()})
        << "a link and its target share one entry, read under the target's path";

    testing::writeFile(file, bobFile);
    setModified(2);
    EXPECT_EQ(cache.read(link.string(), stamp, counting), bobRead);
    EXPECT_EQ(asked.size(), 2u);

    // A loop of links, a folder where the file should be, a FIFO and a file too large are absent; none hangs.
    const fs::path loop = folder.path() / "loop";
    fs::create_symlink(loop, loop);
    EXPECT_EQ(cache.read(loop.string()), SessionAccountRead(IdentityFileAbsent{}));
    const fs::path asFolder = folder.path() / "folder" / ".claude.json";
    fs::create_directories(asFolder);
    EXPECT_EQ(cache.read(asFolder.string()), SessionAccountRead(IdentityFileAbsent{}));
    const fs::path fifo = folder.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(cache.read(fifo.string()), SessionAccountRead(IdentityFileAbsent{}));
    const fs::path huge = folder.path() / "huge.json";
    testing::writeFile(huge, adaFile);
    fs::resize_file(huge, AccountUsageParser::maxIdentityFileBytes + 1);
    EXPECT_EQ(cache.read(huge.string()), SessionAccountRead(IdentityFileAbsent{}));
}

TEST(AccountIdentityFileCache, ThreadsMissingTogetherBothReadAndTheLockIsNotHeldWhileReading) {
    AccountIdentityFileCache cache;
    const auto stamp = [](const std::string&) {
        return std::optional(AccountIdentityFileCache::Stamp{TimePoint{std::chrono::seconds{1}}, 1});
    };
    // Both threads are inside `contents` at once: neither could be while the other held the lock.
    std::atomic<int> inside{0};
    const auto contents = [&](const std::string& path) -> std::optional<std::string> {
        ++inside;
        while (inside.load() < 2)
            std::this_thread::yield();
        // Using the cache from here would deadlock if the lock were held around the read.
        (void)cache.read(path + ".other", stamp, [](const std::string&) { return std::optional(bobFile); });
        return adaFile;
    };
    SessionAccountRead first = IdentityFileAbsent{};
    SessionAccountRead second = IdentityFileAbsent{};
    std::thread one([&] { first = cache.read("/shared", stamp, contents); });
    std::thread two([&] { second = cache.read("/shared", stamp, contents); });
    one.join();
    two.join();
    EXPECT_EQ(first, adaRead);
    EXPECT_EQ(second, adaRead);
    EXPECT_EQ(cache.read("/shared.other", stamp, [](const std::string&) { return std::optional(adaFile); }),
              bobRead)
        << "the read made from inside `contents` was kept";
}

} // namespace
} // namespace vidav
