#include "ZovirOrez/Session/ProjectFolders.h"

#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;

/// A real home folder named "me" inside a temporary folder, installed as the current home.
class ProjectFoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = (root_.path() / "me").string();
        fs::create_directories(home_);
        VidavHome::setCurrent(VidavHome(home_));
        ProjectFolders::clearCursorLeafMemo();
    }
    void TearDown() override {
        VidavHome::setCurrent(std::nullopt);
        ProjectFolders::clearCursorLeafMemo();
    }

    std::string at(std::string_view relative) const { return home_ + "/" + std::string(relative); }
    /// The encoded Cursor name of a folder under the home: the path without its leading "/", "/" as "-".
    std::string encoded(std::string_view relative) const {
        std::string name = at(relative).substr(1);
        std::replace(name.begin(), name.end(), '/', '-');
        return name;
    }
    std::string cursorPath(std::string_view encodedName) const {
        return at(".cursor/projects/") + std::string(encodedName) + "/agent-transcripts";
    }
    void makeFolder(std::string_view relative) const { fs::create_directories(at(relative)); }

    testing::TemporaryDirectory root_{"vidav-folders"};
    std::string home_;
};

TEST_F(ProjectFoldersTest, UnhelpfulDirectoriesAreTheHomeAndAgentFoldersDirectlyUnderIt) {
    EXPECT_TRUE(ProjectFolders::isUnhelpfulHookCwd(home_));
    EXPECT_TRUE(ProjectFolders::isUnhelpfulHookCwd(home_ + "/"));
    EXPECT_TRUE(ProjectFolders::isUnhelpfulHookCwd(at(".claude")));
    EXPECT_TRUE(ProjectFolders::isUnhelpfulHookCwd(at("proj/../.vidav")));
    EXPECT_FALSE(ProjectFolders::isUnhelpfulHookCwd(at("proj/.claude")));
    EXPECT_FALSE(ProjectFolders::isUnhelpfulHookCwd(at(".config")));
    EXPECT_FALSE(ProjectFolders::isUnhelpfulHookCwd(at("proj")));
}

TEST_F(ProjectFoldersTest, LabelsOfPlainDirectories) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"/", std::nullopt},
        {home_, std::nullopt},
        {home_ + "/", std::nullopt},
        {at(".codex"), std::nullopt},
        {at("proj"), "proj"},
        {at("proj/.claude"), "proj"},
        // A dashed parent may be a decoded separator, so the agent folder keeps its own name.
        {at("my-app/.claude"), ".claude"},
        {at(".dotted-parent/.claude"), ".dotted-parent"},
        {at("runs/12345678"), "runs"},
        {at("runs/1234"), "1234"},
        {at("runs/build-12345678"), "build-12345678"},
        // A numbered folder directly under the home keeps its number: the home's name says nothing.
        {at("12345678"), "12345678"},
        {"/Volumes/me", "me"},
        {"/tmp", "tmp"},
    };
    for (const auto& [cwd, expected] : cases)
        EXPECT_EQ(ProjectFolders::projectFolderLabel(cwd), expected) << cwd.value_or("<absent>");
}

TEST_F(ProjectFoldersTest, HomeBasenameIsOnlyTheHomesNameFromAnUnhelpfulDirectory) {
    EXPECT_TRUE(ProjectFolders::isHomeDirectoryBasename("me", home_));
    EXPECT_TRUE(ProjectFolders::isHomeDirectoryBasename("me", at(".claude")));
    EXPECT_FALSE(ProjectFolders::isHomeDirectoryBasename("me", "/Volumes/me"));
    EXPECT_FALSE(ProjectFolders::isHomeDirectoryBasename("proj", home_));
}

TEST_F(ProjectFoldersTest, CursorNamesDecodeByProbingTheDisk) {
    const std::string path = cursorPath(encoded("code/my-app"));
    EXPECT_EQ(ProjectFolders::computeDisplayNameLeafFromCursorProjectsPath(path), "code-my-app");
    EXPECT_EQ(ProjectFolders::projectFolderLabel(path), "code-my-app");

    makeFolder("code/my-app");
    EXPECT_EQ(ProjectFolders::computeDisplayNameLeafFromCursorProjectsPath(path), "my-app");
    // The shortest tail that exists wins: code/my/app would make the leaf "app".
    makeFolder("code/my/app");
    EXPECT_EQ(ProjectFolders::computeDisplayNameLeafFromCursorProjectsPath(path), "app");

    EXPECT_EQ(ProjectFolders::computeDisplayNameLeafFromCursorProjectsPath(at("code/my-app")), std::nullopt);
    EXPECT_EQ(ProjectFolders::computeDisplayNameLeafFromCursorProjectsPath(at(".cursor/projects/")),
              std::nullopt);
}

TEST_F(ProjectFoldersTest, CursorNameOfTheHomeItselfFallsBackToTheLastComponent) {
    const std::string homeName = encoded("x").substr(0, encoded("x").size() - 2);
    const std::string path = at(".cursor/projects/") + homeName;
    EXPECT_EQ(ProjectFolders::computeDisplayNameLeafFromCursorProjectsPath(path), std::nullopt);
    EXPECT_EQ(ProjectFolders::projectFolderLabel(path), homeName);
}

TEST_F(ProjectFoldersTest, CursorNameEndingInAnAgentFolderIsPeeled) {
    const std::string path = cursorPath(encoded("proj/.claude"));
    EXPECT_EQ(ProjectFolders::projectFolderLabel(path), "proj-.claude");
    ProjectFolders::clearCursorLeafMemo();
    makeFolder("proj/.claude");
    EXPECT_EQ(ProjectFolders::projectFolderLabel(path), "proj");
    EXPECT_EQ(ProjectFolders::peelEncodedProjectTailBeforeMetadataDir(encoded("proj/.claude")), "proj");
    EXPECT_EQ(ProjectFolders::peelEncodedProjectTailBeforeMetadataDir("-.claude"), std::nullopt);
    EXPECT_EQ(ProjectFolders::peelEncodedProjectTailBeforeMetadataDir("proj"), std::nullopt);
}

TEST_F(ProjectFoldersTest, MemoAnswersRepeatedLookupsUntilCleared) {
    const std::string path = cursorPath(encoded("code/my-app"));
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(path), "code-my-app");
    makeFolder("code/my-app");
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(path), "code-my-app");
    ProjectFolders::clearCursorLeafMemo();
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(path), "my-app");
    // Absent results are memoised too, and still read as absent.
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(at("plain")), std::nullopt);
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(at("plain")), std::nullopt);
}

TEST_F(ProjectFoldersTest, MemoStaysBoundedOverManyPaths) {
    const std::string early = cursorPath(encoded("early-name"));
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(early), "early-name");
    makeFolder("early/name");
    for (std::size_t index = 0; index < ProjectFolders::cursorLeafMemoCapacity; ++index)
        (void)ProjectFolders::displayNameLeafFromCursorProjectsPath(cursorPath("p-" + std::to_string(index)));
    // The oldest entry made room, so the early path is decoded again and sees the disk as it is now; the
    // newest entries are still answered from the memo.
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(early), "name");
    const std::string last = std::to_string(ProjectFolders::cursorLeafMemoCapacity - 1);
    makeFolder("p/" + last);
    EXPECT_EQ(ProjectFolders::displayNameLeafFromCursorProjectsPath(cursorPath("p-" + last)), "p-" + last);
}

TEST_F(ProjectFoldersTest, FolderPaths) {
    EXPECT_EQ(ProjectFolders::projectFolderPath(std::nullopt), std::nullopt);
    EXPECT_EQ(ProjectFolders::projectFolderPath(home_), std::nullopt);
    EXPECT_EQ(ProjectFolders::projectFolderPath(at("proj/.claude")), at("proj"));
    EXPECT_EQ(ProjectFolders::projectFolderPath(at("proj/")), at("proj"));
    EXPECT_EQ(ProjectFolders::projectFolderPath(at("runs/12345678")), at("runs"));
    const std::string name = encoded("code/my-app");
    EXPECT_EQ(ProjectFolders::projectFolderPath(cursorPath(name)), at(".cursor/projects/") + name);
}

} // namespace
} // namespace vidav
