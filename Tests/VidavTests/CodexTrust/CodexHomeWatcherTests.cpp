// The Codex home watch on a real folder through inotify on a real I/O thread; the main queue is the manual
// one, so the 1.0-second coalescing is moved by hand.
#include "Vidav/CodexTrust/CodexHomeWatcher.h"

#include "MainQueuePolling.h"
#include "TestSupport.h"
#include "ZovirOrez/Platform/FolderTreeWatcher.h"
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/IoThread.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CodexHomeWatcherTest : public ::testing::Test {
protected:
    void TearDown() override { io.stop(); }

    std::unique_ptr<CodexHomeWatcher> watch(const std::string& folder) {
        return std::make_unique<CodexHomeWatcher>(folder, files, queue, [this] { ++changes; });
    }
    /// Writes an unrelated file and waits until the watcher has read its event, so every earlier event has
    /// been read too.
    void fence(const CodexHomeWatcher& watcher) {
        const std::string name = "fence-" + std::to_string(++fences);
        testing::writeFile(home / name, "x");
        ASSERT_TRUE(testing::runQueueUntil(
            queue, [&] { return watcher.lastEventName() == name; }, 5000ms));
    }

    testing::TemporaryDirectory scratch{"vidav-codex-home-watch"};
    fs::path home = scratch.path() / ".codex";
    IoThread io;
    std::shared_ptr<InotifyWatcher> files = InotifyWatcher::create(io.context()).value();
    ManualMainQueue queue;
    int changes = 0;
    int fences = 0;
};

TEST_F(CodexHomeWatcherTest, EachKindOfChangeToATrustFileIsToldOnceAfterTheWindow) {
    fs::create_directories(home);
    testing::writeFile(home / "config.toml", "a = 1\n");
    testing::writeFile(home / "hooks.json", "{}");
    auto watcher = watch(home.string());
    ASSERT_TRUE(watcher->isWatching());

    struct ChangeCase {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<ChangeCase> cases{
        {"write", [&] { testing::writeFile(home / "config.toml", "a = 2\n"); }},
        {"rename over",
         [&] {
             testing::writeFile(home / "config.toml.tmp", "a = 3\n");
             fs::rename(home / "config.toml.tmp", home / "config.toml");
         }},
        {"delete", [&] { fs::remove(home / "hooks.json"); }},
        {"create", [&] { testing::writeFile(home / "hooks.json", "{}"); }},
        {"chmod", [&] { ::chmod((home / "hooks.json").c_str(), 0600); }},
    };
    for (const ChangeCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        changes = 0;
        entry.change();
        fence(*watcher);
        queue.advance(999ms);
        EXPECT_EQ(changes, 0) << "told at the end of the window";
        queue.advance(1ms);
        EXPECT_EQ(changes, 1);
    }

    // A burst within the window: one change.
    changes = 0;
    testing::writeFile(home / "config.toml", "b = 1\n");
    testing::writeFile(home / "hooks.json", "{\"hooks\":{}}");
    testing::writeFile(home / "config.toml.tmp", "b = 2\n");
    fs::rename(home / "config.toml.tmp", home / "config.toml");
    fence(*watcher);
    queue.advance(5s);
    EXPECT_EQ(changes, 1);
}

TEST_F(CodexHomeWatcherTest, OtherFilesBackupsAndSubfoldersAreNotTold) {
    fs::create_directories(home / "sub");
    auto watcher = watch(home.string());
    testing::writeFile(home / "config.toml.bak", "x");
    testing::writeFile(home / "sub" / "hooks.json", "{}");
    testing::writeFile(home / "history.jsonl", "{}\n");
    fs::create_directories(home / "hooks.json.d");
    fence(*watcher);
    queue.advance(5s);
    EXPECT_EQ(changes, 0);
}

TEST_F(CodexHomeWatcherTest, AHomeGivenWithASlashOrThroughALinkStillCounts) {
    fs::create_directories(home);
    fs::create_directory_symlink(home, scratch.path() / "linked");
    for (const std::string& given : {home.string() + "/", (scratch.path() / "linked").string()}) {
        SCOPED_TRACE(given);
        changes = 0;
        auto watcher = watch(given);
        ASSERT_TRUE(watcher->isWatching());
        testing::writeFile(home / "config.toml", given);
        fence(*watcher);
        queue.advance(1s);
        EXPECT_EQ(changes, 1);
    }
}

// The store watcher's tree may hold the Codex home: both watch its folder through the one instance, on one
// kernel descriptor, each with its own events, and either may stop first.
TEST_F(CodexHomeWatcherTest, AFolderTreeWatchOnTheSameHomeSharesTheInstanceAndEachSeesItsEvents) {
    fs::create_directories(home);
    std::atomic<int> treeBatches = 0;
    auto tree = FolderTreeWatcher::create(files, {home.string()}, std::chrono::milliseconds(0),
                                          [&treeBatches](std::vector<std::string>) { ++treeBatches; });
    auto watcher = watch(home.string());
    ASSERT_TRUE(watcher->isWatching());
    EXPECT_EQ(files->kernelWatchCount(), 1u);

    testing::writeFile(home / "config.toml", "a = 1\n");
    fence(*watcher);
    queue.advance(1s);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(testing::runQueueUntil(
        queue, [&] { return treeBatches > 0; }, 5000ms));

    // The trust watch gone, the tree watch still sees the folder.
    watcher.reset();
    EXPECT_EQ(files->kernelWatchCount(), 1u);
    treeBatches = 0;
    testing::writeFile(home / "history.jsonl", "{}\n");
    ASSERT_TRUE(testing::runQueueUntil(
        queue, [&] { return treeBatches > 0; }, 5000ms));

    // And the other way round: the tree watch gone, a new trust watch sees the trust files.
    watcher = watch(home.string());
    tree.reset();
    EXPECT_EQ(files->kernelWatchCount(), 1u);
    changes = 0;
    testing::writeFile(home / "hooks.json", "{}");
    fence(*watcher);
    queue.advance(1s);
    EXPECT_EQ(changes, 1);
    watcher.reset();
    EXPECT_EQ(files->kernelWatchCount(), 0u);
}

TEST_F(CodexHomeWatcherTest, AMissingHomeIsNeverWatchedAndCancelIsHarmless) {
    auto missing = watch(home.string());
    EXPECT_FALSE(missing->isWatching());
    fs::create_directories(home);
    testing::writeFile(home / "config.toml", "a = 1\n");
    missing->cancel();
    missing->cancel();
    EXPECT_FALSE(missing->isWatching());

    auto watcher = watch(home.string());
    ASSERT_TRUE(watcher->isWatching());
    testing::writeFile(home / "config.toml", "a = 2\n");
    ASSERT_TRUE(testing::runQueueUntil(
        queue, [&] { return watcher->lastEventName() == "config.toml"; }, 5000ms));
    // Cancelled inside the window: nothing is told afterwards.
    watcher->cancel();
    watcher->cancel();
    EXPECT_FALSE(watcher->isWatching());
    queue.advance(5s);
    EXPECT_EQ(changes, 0);
}

} // namespace
} // namespace vidav
