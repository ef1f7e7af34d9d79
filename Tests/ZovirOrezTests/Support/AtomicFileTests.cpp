#include "ZovirOrez/Support/AtomicFile.h"

#include "DescriptorExhaustion.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/DescriptorReserve.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vidav {
namespace {

using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;

std::size_t entriesIn(const std::filesystem::path& folder) {
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(AtomicFile, ReplacesContentsAndKeepsTheExistingMode) {
    TemporaryDirectory dir;
    const auto file = dir.path() / "sessions.json";
    writeFile(file, "old");
    ::chmod(file.c_str(), 0600);

    ASSERT_TRUE(writeFileAtomically(file, "new contents").has_value());
    EXPECT_EQ(readFile(file), "new contents");
    EXPECT_EQ(testing::fileMode(file), 0600u);
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "no temporary file is left behind";
}

TEST(AtomicFile, NewFileGetsTheRequestedMode) {
    TemporaryDirectory dir;
    const auto file = dir.path() / "new.json";
    ASSERT_TRUE(writeFileAtomically(file, "{}", 0600).has_value());
    EXPECT_EQ(readFile(file), "{}");
    EXPECT_EQ(testing::fileMode(file), 0600u);
}

/// Sets the process's umask for the test's duration.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST(AtomicFile, NewFileModeIsExactlyTheOneAskedForWhateverTheUmask) {
    TemporaryDirectory dir;
    struct Case {
        mode_t umask;
        std::optional<mode_t> asked;
        unsigned expected;
    };
    const Case cases[] = {
        {022, std::nullopt, 0600u},                     // owner-only unless the caller names a mode
        {0, std::nullopt, 0600u},   {077, 0644, 0644u}, // a mask does not narrow the mode asked for
        {0, 0640, 0640u},           {022, 0666, 0666u},
    };
    int index = 0;
    for (const Case& c : cases) {
        const auto file = dir.path() / ("new-" + std::to_string(index++) + ".json");
        const ScopedUmask mask(c.umask);
        const auto written =
            c.asked ? writeFileAtomically(file, "{}", *c.asked) : writeFileAtomically(file, "{}");
        ASSERT_TRUE(written.has_value()) << written.error().message;
        EXPECT_EQ(testing::fileMode(file), c.expected) << file;
    }
}

TEST(AtomicFile, AChildStartedWhileTheTemporaryFileIsOpenDoesNotInheritIt) {
    TemporaryDirectory dir;
    auto temporary = createTemporaryFileBeside(dir.path() / "sessions.json");
    ASSERT_TRUE(temporary.has_value()) << temporary.error().message;
    EXPECT_EQ(std::filesystem::path(temporary->path).parent_path(), dir.path());

    // The child shell succeeds only when it holds a descriptor of that number.
    const std::string script = "test -e /proc/$$/fd/" + std::to_string(temporary->fd);
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(temporary->fd);
    ::unlink(temporary->path.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << "the child inherited the temporary file";
}

TEST(AtomicFile, FailedWriteLeavesTheOriginalIntact) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; see the full-disk case below";
    TemporaryDirectory dir;
    const auto file = dir.path() / "settings.json";
    writeFile(file, "original");
    ::chmod(dir.path().c_str(), 0500);
    auto result = writeFileAtomically(file, "replacement");
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(readFile(file), "original");
}

TEST(AtomicFile, FailedWriteOnAFullFileSystemLeavesTheOriginalIntact) {
    // A file-size limit makes write(2) fail part-way, as a full disk does; it works for root too.
    TemporaryDirectory dir;
    const auto file = dir.path() / "settings.json";
    writeFile(file, "original");
    ::chmod(file.c_str(), 0640);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit {
            10, 10
        };
        ::signal(SIGXFSZ, SIG_IGN);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        auto result = writeFileAtomically(file, std::string(4096, 'x'));
        ::_exit(result.has_value() ? 1 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reported success";
    EXPECT_EQ(readFile(file), "original");
    EXPECT_EQ(testing::fileMode(file), 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "the temporary file was removed";
}

TEST(AtomicFile, WithEveryDescriptorTakenTheSpareOneWritesTheFileAndIsKeptAgain) {
    TemporaryDirectory folder;
    const auto path = folder.path() / "sessions.json";
    writeFile(path, "old");
    ASSERT_TRUE(DescriptorReserve::forFileWrites().keep());
    {
        const testing::DescriptorExhaustion taken;
        ASSERT_TRUE(taken.exhausted());
        const auto written = writeFileAtomically(path, "new");
        EXPECT_TRUE(written.has_value()) << written.error().message;
        EXPECT_TRUE(DescriptorReserve::forFileWrites().kept()) << "ready for the next save";
        EXPECT_TRUE(writeFileAtomically(path, "newer").has_value());
    }
    EXPECT_EQ(readFile(path), "newer");
    EXPECT_EQ(entriesIn(folder.path()), 1u);
}

TEST(AtomicFile, RefusesToReplaceOrFollowASymlink) {
    TemporaryDirectory dir;
    const auto target = dir.path() / "target.json";
    const auto link = dir.path() / "link.json";
    writeFile(target, "target");
    std::filesystem::create_symlink(target, link);

    auto result = writeFileAtomically(link, "evil");
    ASSERT_FALSE(result.has_value());
    EXPECT_NE(result.error().message.find("symbolic link"), std::string::npos);
    EXPECT_EQ(readFile(target), "target");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// The other side of the one link rule: a user's file behind a chain of links (a dotfiles folder) is edited
// at the chain's end, every link stays, and a chain that leads nowhere yet creates the file it names.
TEST(AtomicFile, EditingATargetFollowsTheWholeChainAndKeepsEveryLink) {
    TemporaryDirectory dir;
    std::filesystem::create_directories(dir.path() / "dotfiles");
    const auto target = dir.path() / "dotfiles" / "settings.json";
    const auto middle = dir.path() / "dotfiles" / "current.json";
    const auto link = dir.path() / "settings.json";
    writeFile(target, "old");
    ::chmod(target.c_str(), 0640);
    std::filesystem::create_symlink("settings.json", middle); // relative to its own folder
    std::filesystem::create_symlink(middle, link);

    ASSERT_TRUE(writeFileAtomically(link, "new", kOwnerOnlyFileMode, LinkPolicy::editTarget).has_value());
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(testing::fileMode(target), 0640u);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_TRUE(std::filesystem::is_symlink(middle));
    EXPECT_EQ(entriesIn(dir.path() / "dotfiles"), 2u) << "no temporary file is left behind";

    const auto dangling = dir.path() / "later.json";
    std::filesystem::create_symlink("dotfiles/later.json", dangling);
    ASSERT_TRUE(writeFileAtomically(dangling, "made", 0600, LinkPolicy::editTarget).has_value());
    EXPECT_EQ(readFile(dir.path() / "dotfiles" / "later.json"), "made");
    EXPECT_TRUE(std::filesystem::is_symlink(dangling));

    // A folder at the end of the chain is no file to replace.
    std::filesystem::create_symlink("dotfiles", dir.path() / "folder.json");
    EXPECT_FALSE(writeFileAtomically(dir.path() / "folder.json", "x", 0600, LinkPolicy::editTarget));
}

TEST(AtomicFile, APlacementThatMayNotReplaceOrWhoseLastLookFailsWritesNothing) {
    TemporaryDirectory dir;
    const auto file = dir.path() / "config.toml";
    writeFile(file, "theirs");
    const auto linked = placeAtomically(file, "ours", 0600, Placement{.replaceExisting = false});
    ASSERT_FALSE(linked.has_value());
    EXPECT_TRUE(linked.error().changedMeanwhile);
    const auto looked = placeAtomically(file, "ours", 0600, Placement{.stillCurrent = [] { return false; }});
    ASSERT_FALSE(looked.has_value());
    EXPECT_TRUE(looked.error().changedMeanwhile);
    EXPECT_EQ(readFile(file), "theirs");
    EXPECT_EQ(entriesIn(dir.path()), 1u) << "the temporary file was removed";
}

} // namespace
} // namespace vidav
