// The folder-tree watcher on real folders and a real inotify instance, on an I/O loop the test runs itself.
// The kernel's watch limit is per user and system-wide, so running out of watches is stood in for at the
// watcher's own seam for adding a watch.
#include "ZovirOrez/Platform/FolderTreeWatcher.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

struct TreeWatch {
    asio::io_context io;
    std::shared_ptr<InotifyWatcher> files = InotifyWatcher::create(io).value();
    std::set<std::string> seen;
    int outOfWatches = 0;
    std::unique_ptr<FolderTreeWatcher> watcher;

    /// With `roomForAnother`, a watch is made only while it holds; else the kernel's "no space" comes back.
    explicit TreeWatch(std::vector<std::string> roots, std::function<bool()> roomForAnother = {}) {
        FolderTreeWatcher::AddWatch seam;
        if (roomForAnother)
            seam = [this, roomForAnother](
                       const std::string& folder, std::uint32_t mask,
                       InotifyWatcher::PathHandler handler) -> std::expected<InotifyWatcher::WatchId, int> {
                if (!roomForAnother())
                    return std::unexpected(ENOSPC);
                return files->watchPath(folder, mask, std::move(handler));
            };
        watcher = FolderTreeWatcher::create(
            files, std::move(roots), std::chrono::milliseconds(0),
            [this](std::vector<std::string> folders) { seen.insert(folders.begin(), folders.end()); },
            [this] { ++outOfWatches; }, std::move(seam));
    }

    /// Runs the loop until `done` holds, for at most five seconds.
    template <typename Condition> bool runUntil(Condition done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            io.run_one_for(std::chrono::milliseconds(20));
        return done();
    }
    /// Writes `file` and waits until a batch names `folder`.
    bool sees(const fs::path& file, const fs::path& folder) {
        seen.clear();
        testing::writeFile(file, "{}\n");
        return runUntil([&] { return seen.contains(folder.string()); });
    }
};

fs::path freshFolder(const std::string& name) {
    const fs::path folder = testing::testHome() / "tree-watch" / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(FolderTreeWatcher, RunningOutOfWatchesIsToldOnceAndTheWatchesMadeKeepWorking) {
    const fs::path root = freshFolder("limit");
    for (const char* sub : {"a", "b", "c"})
        fs::create_directories(root / sub);
    int made = 0;
    // Room for the root and one more folder: the kernel's "no space" from then on.
    TreeWatch watch({root.string()}, [&made] { return made < 2 && ++made > 0; });
    EXPECT_EQ(watch.watcher->watchedFolderCount(), 2u);
    EXPECT_EQ(watch.outOfWatches, 1);

    EXPECT_TRUE(watch.sees(root / "top.jsonl", root)) << "the root's watch stays";
    fs::create_directories(root / "later");
    EXPECT_TRUE(watch.runUntil([&] { return watch.seen.contains(root.string()); }));
    EXPECT_EQ(watch.outOfWatches, 1) << "a folder made later that cannot be watched is not told again";
    EXPECT_EQ(watch.watcher->watchedFolderCount(), 2u);
}

TEST(FolderTreeWatcher, ARootMovedAwayIsWatchedAgainAtItsPath) {
    const fs::path root = freshFolder("moved/projects");
    const fs::path aside = root.parent_path() / "projects.old";
    fs::create_directories(root / "sub");
    TreeWatch watch({root.string()});

    fs::rename(root, aside);
    fs::create_directories(root);
    ASSERT_TRUE(watch.runUntil([&] { return watch.seen.contains(root.string()); }));
    EXPECT_TRUE(watch.sees(root / "s1.jsonl", root)) << "the new folder at the root's path";

    watch.seen.clear();
    testing::writeFile(aside / "sub" / "old.jsonl", "{}\n");
    testing::writeFile(root / "s2.jsonl", "{}\n");
    ASSERT_TRUE(watch.runUntil([&] { return watch.seen.contains(root.string()); }));
    EXPECT_FALSE(watch.seen.contains((root / "sub").string()))
        << "the moved tree is no longer reported as ours";
    EXPECT_EQ(watch.watcher->watchedFolderCount(), 1u);
}

TEST(FolderTreeWatcher, ARootRemovedAndMadeAgainLaterIsWatchedAgain) {
    const fs::path root = freshFolder("removed/projects");
    TreeWatch watch({root.string()});

    fs::remove_all(root);
    // Its watch is gone before the folder comes back, so only its parent can tell.
    ASSERT_TRUE(watch.runUntil([&] { return watch.watcher->watchedFolderCount() == 0; }));
    fs::create_directories(root);
    ASSERT_TRUE(watch.runUntil([&] { return watch.watcher->watchedFolderCount() == 1; }));
    EXPECT_TRUE(watch.sees(root / "s1.jsonl", root));

    // A folder moved into its place counts the same.
    fs::remove_all(root);
    ASSERT_TRUE(watch.runUntil([&] { return watch.watcher->watchedFolderCount() == 0; }));
    const fs::path made = root.parent_path() / "made-elsewhere";
    fs::create_directories(made / "inner");
    fs::rename(made, root);
    ASSERT_TRUE(watch.runUntil([&] { return watch.watcher->watchedFolderCount() == 2; }));
    EXPECT_TRUE(watch.sees(root / "inner" / "s2.jsonl", root / "inner"));
}

} // namespace
} // namespace vidav
