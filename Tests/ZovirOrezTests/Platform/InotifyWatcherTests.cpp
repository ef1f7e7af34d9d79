// The inotify layer on an I/O loop the test runs itself, so the kernel's queue fills while nobody reads it.
#include "ZovirOrez/Platform/InotifyWatcher.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vidav {
namespace {

/// Runs the loop until `done` holds, for at most five seconds.
template <typename Condition> bool runInotifyLoopUntil(asio::io_context& io, Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        io.run_one_for(std::chrono::milliseconds(100));
    return done();
}

struct WatchedFile {
    explicit WatchedFile(const std::filesystem::path& path)
        : fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {}
    ~WatchedFile() {
        if (fd >= 0)
            ::close(fd);
    }
    void touch() const { EXPECT_EQ(::write(fd, "x", 1), 1); }
    void close() {
        ::close(fd);
        fd = -1;
    }
    int fd;
};

TEST(InotifyWatcherTest, WatchesOnOneFileShareTheKernelsDescriptor) {
    testing::TemporaryDirectory folder;
    asio::io_context io;
    auto watcher = InotifyWatcher::create(io).value();
    const WatchedFile file(folder.path() / "shared");
    std::map<int, std::uint32_t> seen;
    const auto first = watcher->add(file.fd, [&](std::uint32_t events) { seen[1] |= events; }).value();
    const auto second = watcher->add(file.fd, [&](std::uint32_t events) { seen[2] |= events; }).value();
    EXPECT_EQ(watcher->kernelWatchCount(), 1U);

    watcher->remove(first);
    EXPECT_EQ(watcher->kernelWatchCount(), 1U);
    file.touch();
    EXPECT_TRUE(runInotifyLoopUntil(io, [&] { return seen.contains(2); }));
    EXPECT_EQ(seen[2] & InotifyWatcher::modified, InotifyWatcher::modified);
    EXPECT_FALSE(seen.contains(1));

    watcher->remove(second);
    watcher->remove(second);
    EXPECT_EQ(watcher->kernelWatchCount(), 0U);
}

TEST(InotifyWatcherTest, AnOverflowReachesEveryWatchAndAGoneFileIsRevoked) {
    testing::TemporaryDirectory folder;
    asio::io_context io;
    auto watcher = InotifyWatcher::create(io).value();
    const WatchedFile one(folder.path() / "one");
    const WatchedFile two(folder.path() / "two");
    std::uint32_t oneEvents = 0, twoEvents = 0;
    (void)watcher->add(one.fd, [&](std::uint32_t events) { oneEvents |= events; }).value();
    (void)watcher->add(two.fd, [&](std::uint32_t events) { twoEvents |= events; }).value();
    // Alternating files, so the kernel cannot merge an event into the one before it; nobody reads meanwhile.
    const long limit = std::stol(testing::readFile("/proc/sys/fs/inotify/max_queued_events"));
    ASSERT_LT(limit, 1L << 22);
    for (long k = 0; k <= limit; ++k)
        (k % 2 == 0 ? one : two).touch();
    EXPECT_TRUE(
        runInotifyLoopUntil(io, [&] { return (oneEvents & twoEvents & InotifyWatcher::overflow) != 0; }));

    // The last link and the last descriptor gone: the kernel drops the watch itself.
    WatchedFile three(folder.path() / "three");
    std::uint32_t threeEvents = 0;
    const auto id = watcher->add(three.fd, [&](std::uint32_t events) { threeEvents |= events; }).value();
    ASSERT_EQ(::unlink((folder.path() / "three").c_str()), 0);
    three.close();
    EXPECT_TRUE(runInotifyLoopUntil(io, [&] { return (threeEvents & InotifyWatcher::revoked) != 0; }));
    EXPECT_EQ(watcher->kernelWatchCount(), 2U);
    watcher->remove(id); // already forgotten: nothing to do
}

using SeenEvents = std::vector<std::pair<std::uint32_t, std::string>>;

InotifyWatcher::PathHandler recordInto(SeenEvents& seen) {
    return [&seen](std::uint32_t mask, std::string_view name) { seen.emplace_back(mask, std::string(name)); };
}

// The watches of one instance on one folder, or one file, share its kernel descriptor whatever they ask for:
// each is handed the events it asked for, and no watch added later narrows what an earlier one sees.
TEST(InotifyWatcherTest, WatchesWithTheirOwnMasksOnOneInodeEachSeeTheirOwnEvents) {
    testing::TemporaryDirectory scratch;
    const std::filesystem::path folder = scratch.path() / "watched";
    std::filesystem::create_directories(folder);
    asio::io_context io;
    auto watcher = InotifyWatcher::create(io).value();
    SeenEvents created, deleted;
    const auto creates =
        watcher->watchPath(folder.string(), IN_CREATE | IN_ONLYDIR, recordInto(created)).value();
    (void)watcher->watchPath(folder.string(), IN_DELETE | IN_ONLYDIR, recordInto(deleted)).value();
    EXPECT_EQ(watcher->kernelWatchCount(), 1U);

    testing::writeFile(folder / "a", "x");
    std::filesystem::remove(folder / "a");
    ASSERT_TRUE(runInotifyLoopUntil(io, [&] { return !deleted.empty(); }));
    EXPECT_EQ(created, (SeenEvents{{IN_CREATE, "a"}}));
    EXPECT_EQ(deleted, (SeenEvents{{IN_DELETE, "a"}}));

    watcher->remove(creates);
    std::filesystem::create_directory(folder / "b");
    std::filesystem::remove(folder / "b");
    ASSERT_TRUE(runInotifyLoopUntil(io, [&] { return deleted.size() == 2; }));
    EXPECT_EQ(deleted[1], (std::pair<std::uint32_t, std::string>{IN_DELETE | IN_ISDIR, "b"}));
    EXPECT_EQ(created.size(), 1U) << "a removed watch is told nothing more";

    // A file watch made after a path watch on the same file keeps the path watch's events.
    const WatchedFile file(folder / "file");
    SeenEvents closed;
    std::uint32_t fileEvents = 0;
    (void)watcher->watchPath((folder / "file").string(), IN_CLOSE_WRITE, recordInto(closed)).value();
    (void)watcher->add(file.fd, [&](std::uint32_t events) { fileEvents |= events; }).value();
    EXPECT_EQ(watcher->kernelWatchCount(), 2U);
    testing::writeFile(folder / "file", "y");
    ASSERT_TRUE(runInotifyLoopUntil(io, [&] { return !closed.empty() && fileEvents != 0; }));
    EXPECT_EQ(closed, (SeenEvents{{IN_CLOSE_WRITE, ""}}));
    EXPECT_EQ(fileEvents & InotifyWatcher::modified, InotifyWatcher::modified);

    EXPECT_EQ(
        watcher->watchPath((folder / "file").string(), IN_CREATE | IN_ONLYDIR, recordInto(closed)).error(),
        ENOTDIR);
    EXPECT_EQ(watcher->watchPath((folder / "none").string(), IN_CREATE, recordInto(closed)).error(), ENOENT);
}

} // namespace
} // namespace vidav
