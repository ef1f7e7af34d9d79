// The running build's section cut out of notes files as a release writes them, and the documents found in the
// order of their candidates and read off the main thread.
#include "Vidav/SettingsUI/ChangelogLoader.h"
#include "Vidav/SettingsUI/NoticesLoader.h"

#include "TestPaths.h"
#include "TestSupport.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vidav {
namespace {

namespace fs = std::filesystem;

fs::path notesFixture(std::string_view name) {
    return fs::path(testing::paths::ownFixtures) / "ReleaseNotes" / name;
}

std::optional<std::string> cutFrom(std::string_view fixture, std::string_view version = "1.3.1",
                                   std::string_view build = "42") {
    const auto text = ChangelogLoader::text({notesFixture(fixture)});
    if (!text)
        return std::nullopt;
    return ReleaseNotes::sectionForRunningBuild(*text, version, build);
}

TEST(ChangelogLoaderTest, CutsTheFirstSectionOfExactlyThisBuild) {
    const std::string expected =
        "## [v1.3.1-b42] 2025-06-02\n\n### New\n- **Vodav** is here.\n# A title line stays inside";
    EXPECT_EQ(cutFrom("builds.md"), expected)
        << "a longer build number and an indented header do not match; the first occurrence wins";
    EXPECT_EQ(cutFrom("builds-crlf.md"), expected) << "carriage returns are line ends, not text";
    EXPECT_EQ(cutFrom("builds.md", "1.3.1", "420"),
              "## [v1.3.1-b420] 2025-07-01\n\n- not this build: a longer build number\n\n"
              " ## [v1.3.1-b42] indented\n\n- not this build: an indented header")
        << "an indented header does not end a section either";
}

TEST(ChangelogLoaderTest, AnEmptySectionFallsBackToUnreleased) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"blank-section.md", "## [Unreleased]\n\n- upcoming only"},
        {"builds.md", "## [Unreleased]\n\n- upcoming"},
        {"empty-header.md", std::nullopt},
        {"no-section.md", std::nullopt},
        {"empty.md", std::nullopt},
        {"missing.md", std::nullopt},
    };
    for (const auto& [fixture, expected] : cases)
        EXPECT_EQ(cutFrom(fixture, fixture == "builds.md" ? "9.9" : "1.3.1"), expected) << fixture;
    // A header at the very end, and one followed only by the next header.
    EXPECT_EQ(ReleaseNotes::section("## [v1-b1]", "## [v1-b1]"), std::nullopt);
    EXPECT_EQ(ReleaseNotes::section("## [v1-b1]", "x\n## [v1-b1] \n## [v1-b2]\n- y"), std::nullopt);
}

TEST(ChangelogLoaderTest, ReadsTheFirstUsableCandidate) {
    testing::TemporaryDirectory folder{"notes-candidates"};
    const fs::path empty = folder.path() / "empty.md";
    const fs::path notUTF8 = folder.path() / "latin1.md";
    const fs::path good = folder.path() / "good.md";
    testing::writeFile(empty, "");
    testing::writeFile(notUTF8, "caf\xe9\n");
    testing::writeFile(good, "# Notes\r\n");
    fs::create_directory(folder.path() / "folder.md");
    EXPECT_EQ(
        ChangelogLoader::text({folder.path() / "none.md", folder.path() / "folder.md", empty, notUTF8, good}),
        "# Notes\r\n")
        << "read as it is, without line-end conversion";
    EXPECT_EQ(NoticesLoader::text({}), std::nullopt);
    EXPECT_EQ(ChangelogLoader::defaultCandidates().back(), "/usr/share/doc/vidav/RELEASE-NOTES.md");
}

TEST(ChangelogLoaderTest, TheShippedDocumentsAreFoundAndHoldWhatTheyPromise) {
    const auto notes = ChangelogLoader::readShipped();
    ASSERT_TRUE(notes.has_value());
    EXPECT_TRUE(ReleaseNotes::section("## [Unreleased]", *notes).has_value());
    const auto notices = NoticesLoader::text(NoticesLoader::defaultCandidates());
    ASSERT_TRUE(notices.has_value());
    for (const char* component : {"## Qt 6", "## Geist", "## nlohmann/json", "## ICU", "## SQLite",
                                  "## OpenSSL", "SIL OPEN FONT LICENSE Version 1.1"})
        EXPECT_NE(notices->find(component), std::string::npos) << component;
}

TEST(ChangelogLoaderTest, LoadsOffTheMainThreadAndAnswersOnIt) {
    ManualMainQueue mainQueue;
    std::vector<std::function<void()>> background;
    std::optional<std::optional<std::string>> answer;
    ChangelogLoader::loadText([&](std::function<void()> task) { background.push_back(std::move(task)); },
                              mainQueue, [&](std::optional<std::string> text) { answer = std::move(text); },
                              [] { return std::optional<std::string>("notes"); });
    ASSERT_EQ(background.size(), 1u);
    EXPECT_FALSE(answer) << "nothing is read on the caller's turn";
    background.front()();
    EXPECT_FALSE(answer) << "the answer waits for the main queue";
    mainQueue.runPending();
    EXPECT_EQ(answer, std::optional<std::optional<std::string>>("notes"));
}

} // namespace
} // namespace vidav
