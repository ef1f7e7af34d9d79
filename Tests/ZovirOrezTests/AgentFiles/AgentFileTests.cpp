#include "ZovirOrez/AgentFiles/AgentFile.h"

#include "SystemCallLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace vidav {
namespace {

namespace fs = std::filesystem;

ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

AgentFile::Transform appending(std::string text) {
    return [text](const std::optional<std::string>& current) { return current.value_or("") + text; };
}

TEST(AgentFileTests, NewFilesAreOwnerOnlyAndExistingOnesKeepTheirMode) {
    testing::TemporaryDirectory folder;
    const fs::path file = folder.path() / "settings.json";
    EXPECT_EQ(AgentFile::update(file, appending("{}")), true);
    EXPECT_EQ(testing::readFile(file), "{}");
    EXPECT_EQ(testing::fileMode(file), 0600u);

    ::chmod(file.c_str(), 0644);
    EXPECT_EQ(AgentFile::update(file, appending("\n")), true);
    EXPECT_EQ(testing::readFile(file), "{}\n");
    EXPECT_EQ(testing::fileMode(file), 0644u);
}

TEST(AgentFileTests, TheFileIsFlushedBeforeItTakesItsNameAndTheFolderAfter) {
    // A new file is linked into place, an existing one renamed over: each must survive a crash just after.
    testing::TemporaryDirectory folder;
    const fs::path file = folder.path() / "settings.json";
    for (const char* step : {"created", "replaced"}) {
        const testing::SystemCallLog calls;
        EXPECT_EQ(AgentFile::update(file, appending(step)), true) << step;
        EXPECT_TRUE(calls.placedDurably(file.string())) << step;
    }
    EXPECT_EQ(testing::readFile(file), "createdreplaced");
}

TEST(AgentFileTests, EqualBytesOrNoAnswerWriteNothing) {
    testing::TemporaryDirectory folder;
    const fs::path file = folder.path() / "settings.json";
    testing::writeFile(file, "{}");
    const ino_t before = inodeOf(file);
    EXPECT_EQ(AgentFile::update(file, appending("")), false);
    EXPECT_EQ(AgentFile::update(file, [](const auto&) { return std::nullopt; }), false);
    EXPECT_EQ(inodeOf(file), before);
}

TEST(AgentFileTests, ASymlinkStaysAndItsTargetIsReplaced) {
    testing::TemporaryDirectory folder;
    fs::create_directories(folder.path() / "dotfiles");
    const fs::path target = folder.path() / "dotfiles/settings.json";
    const fs::path link = folder.path() / "settings.json";
    testing::writeFile(target, "a");
    fs::create_symlink("dotfiles/settings.json", link);
    EXPECT_EQ(AgentFile::update(link, appending("b")), true);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(testing::readFile(target), "ab");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path() / "dotfiles"), fs::directory_iterator()), 1);
}

TEST(AgentFileTests, AnotherWriterBetweenReadAndWriteIsSeen) {
    testing::TemporaryDirectory folder;
    const fs::path file = folder.path() / "settings.json";
    testing::writeFile(file, "1");

    // Once: the file is read again and the change is made on top of the other writer's.
    int calls = 0;
    EXPECT_EQ(AgentFile::update(file,
                                [&](const std::optional<std::string>& current) {
                                    if (calls++ == 0)
                                        testing::writeFile(file, "2");
                                    return *current + "+ours";
                                }),
              true);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(testing::readFile(file), "2+ours");

    // Every time: it fails and the other writer's bytes stay.
    calls = 0;
    const auto result = AgentFile::update(file, [&](const std::optional<std::string>& current) {
        testing::writeFile(file, "other" + std::to_string(calls++));
        return *current + "+ours";
    });
    EXPECT_FALSE(result.has_value());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(testing::readFile(file), "other1");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(AgentFileTests, ReadsRefuseWhatIsNotASmallRegularFileWithoutBlocking) {
    testing::TemporaryDirectory folder;
    const fs::path fifo = folder.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(AgentFile::read(fifo).has_value());
    EXPECT_FALSE(AgentFile::update(fifo, appending("x")).has_value());
    EXPECT_FALSE(AgentFile::read(folder.path()).has_value());

    const fs::path big = folder.path() / "big";
    testing::writeFile(big, std::string(100, 'x'));
    EXPECT_FALSE(AgentFile::read(big, 99).has_value());
    EXPECT_EQ(AgentFile::read(big, 100).value(), std::string(100, 'x'));
    EXPECT_EQ(AgentFile::read(folder.path() / "absent").value(), std::nullopt);
}

} // namespace
} // namespace vidav
