// Which Claude configuration folder is in force and which are live: one NFC path per profile.
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"

#include "TestSupport.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;
using testing::TemporaryDirectory;

// "é" composed (U+00E9) and decomposed ("e" and U+0301).
constexpr std::string_view composedE = "\xC3\xA9";
constexpr std::string_view decomposedE = "e\xCC\x81";

TEST(ClaudeConfigPathsRules, ResolveTable) {
    const std::string home = "/home/u";
    const std::string cafeComposed = "/srv/caf" + std::string(composedE);
    const std::string cafeDecomposed = "/srv/caf" + std::string(decomposedE);
    struct Row {
        std::optional<std::string> preference;
        std::optional<std::string> environment;
        std::set<std::string> existing; // directories that exist
        std::string expected;
    };
    const std::vector<Row> rows = {
        {"  ~/cc/ \n", "/env/claude", {}, "/home/u/cc"},
        {"relative/dir", "/env/claude", {}, "/env/claude"},
        {"relative/dir", std::nullopt, {}, "/home/u/.claude"},
        {"~", "/env/claude", {}, "/home/u"},
        {"/", "/env/claude", {}, "/env/claude"},
        {"/a//", std::nullopt, {}, "/a"},
        {"//", std::nullopt, {}, "/home/u/.claude"},
        {"   ", "  ", {}, "/home/u/.claude"},
        {std::nullopt, " ~/e/ ", {}, "/home/u/e"},
        {std::nullopt, std::nullopt, {"/home/u/.config/claude-code/projects"}, "/home/u/.config/claude-code"},
        {std::nullopt,
         std::nullopt,
         {"/home/u/.config/claude/projects", "/home/u/.config/claude-code/projects"},
         "/home/u/.config/claude"},
        // A folder holding only settings does not count: only "projects" decides.
        {std::nullopt, std::nullopt, {"/home/u/.config/claude"}, "/home/u/.claude"},
        {cafeDecomposed, std::nullopt, {}, cafeComposed},
        // A chosen folder is taken whether it exists or not, and wins over a live default.
        {"/nowhere", std::nullopt, {"/home/u/.claude/projects"}, "/nowhere"},
    };
    for (const Row& row : rows) {
        std::optional<std::string_view> preference;
        if (row.preference)
            preference = *row.preference;
        std::optional<std::string_view> environment;
        if (row.environment)
            environment = *row.environment;
        const auto exists = [&](const std::string& path) { return row.existing.contains(path); };
        EXPECT_EQ(ClaudeConfigPaths::resolve(preference, environment, home, exists), row.expected)
            << row.preference.value_or("<none>") << " / " << row.environment.value_or("<none>");
    }
    EXPECT_EQ(ClaudeConfigPaths::canonical(cafeDecomposed), cafeComposed);
    EXPECT_EQ(ClaudeConfigPaths::normalized("//", home), std::nullopt);
    EXPECT_EQ(ClaudeConfigPaths::displayPath("/home/u2/.claude", home), "/home/u2/.claude");
}

TEST(ClaudeConfigPathsRules, DiscoveryKeepsTheFolderInForceFirstAndSortsTheRest) {
    const std::string home = "/home/u";
    const std::set<std::string> existing = {"/home/u/.claude/projects", "/home/u/.claude-work/projects",
                                            "/home/u/.claude-alt/projects", "/home/u/.claude-bare"};
    const auto exists = [&](const std::string& path) { return existing.contains(path); };
    const std::vector<std::string> entries = {".claude-work", ".claude.json", ".claude-bare",
                                              ".claude",      "Documents",    ".claude-alt"};
    EXPECT_EQ(ClaudeConfigPaths::discoverLiveDirs("/home/u/.claude", home, entries, exists),
              (std::vector<std::string>{"/home/u/.claude", "/home/u/.claude-alt", "/home/u/.claude-work"}));
    // A folder in force outside the home comes first, then the live ones of the home.
    EXPECT_EQ(ClaudeConfigPaths::discoverLiveDirs("/srv/claude", home, {".claude"}, exists),
              (std::vector<std::string>{"/srv/claude", "/home/u/.claude"}));
    // A failed listing leaves the folder in force alone.
    EXPECT_EQ(ClaudeConfigPaths::discoverLiveDirs("/srv/claude", home, {}, exists),
              (std::vector<std::string>{"/srv/claude"}));
}

// A home of the test's own, an empty settings store and no CLAUDE_CONFIG_DIR.
class ClaudeConfigPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        SettingsStore::setDefaultsOverride(store);
        ::unsetenv("CLAUDE_CONFIG_DIR");
        ClaudeConfigPaths::invalidateCache();
    }
    void TearDown() override {
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
        ClaudeConfigPaths::invalidateCache();
    }
    std::string homePath() const { return VidavHome::current().standardizedPath; }
    void makeFolder(const std::string& relative) const {
        fs::create_directories(homePath() + "/" + relative);
    }

    ScopedVariable claudeConfigDir{"CLAUDE_CONFIG_DIR"};
    TemporaryDirectory home{"vidav-claude-paths"};
    TemporaryDirectory otherHome{"vidav-claude-paths-other"};
    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
};

TEST_F(ClaudeConfigPathsTest, TheCacheFollowsItsInputsAndTheDiskOnlyAfterInvalidation) {
    EXPECT_EQ(ClaudeConfigPaths::configDir(), homePath() + "/.claude");
    EXPECT_EQ(ClaudeConfigPaths::projectsDir(), homePath() + "/.claude/projects");
    EXPECT_EQ(ClaudeConfigPaths::settingsPath(), homePath() + "/.claude/settings.json");

    // A "projects" folder appearing elsewhere is seen only after invalidation.
    makeFolder(".config/claude/projects");
    EXPECT_EQ(ClaudeConfigPaths::configDir(), homePath() + "/.claude");
    ClaudeConfigPaths::invalidateCache();
    EXPECT_EQ(ClaudeConfigPaths::configDir(), homePath() + "/.config/claude");

    // The environment, then the setting over it, each seen at once.
    ::setenv("CLAUDE_CONFIG_DIR", "/env/claude", 1);
    EXPECT_EQ(ClaudeConfigPaths::configDir(), "/env/claude");
    store->setValue("claude_config_dir", JSONValue(" ~/cc/ "));
    EXPECT_EQ(ClaudeConfigPaths::configDir(), homePath() + "/cc");
    store->setValue("claude_config_dir", JSONValue("relative"));
    EXPECT_EQ(ClaudeConfigPaths::configDir(), "/env/claude");

    // Another home is resolved anew.
    ::unsetenv("CLAUDE_CONFIG_DIR");
    VidavHome::setCurrent(VidavHome(otherHome.path().string()));
    EXPECT_EQ(ClaudeConfigPaths::configDir(), otherHome.path().string() + "/.claude");
}

TEST_F(ClaudeConfigPathsTest, AllLiveFoldersListRealFolders) {
    makeFolder(".claude/projects");
    makeFolder(".claude-work/projects");
    makeFolder(".claude-empty");
    testing::writeFile(homePath() + "/.claude.json", "{}");
    EXPECT_EQ(ClaudeConfigPaths::allLiveConfigDirs(),
              (std::vector<std::string>{homePath() + "/.claude", homePath() + "/.claude-work"}));

    store->setValue("claude_config_dir", JSONValue(homePath() + "/.claude-work/"));
    EXPECT_EQ(ClaudeConfigPaths::allLiveConfigDirs(),
              (std::vector<std::string>{homePath() + "/.claude-work", homePath() + "/.claude"}));
}

TEST_F(ClaudeConfigPathsTest, TwoThreadsEachGetTheFolderOfTheInputsTheyRead) {
    makeFolder(".claude/projects");
    const std::string chosen = homePath() + "/chosen";
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (int round = 0; round < 200; ++round) {
            if (round % 2 == 0)
                store->setValue("claude_config_dir", JSONValue(chosen));
            else
                store->removeValue("claude_config_dir");
            ClaudeConfigPaths::configDir();
        }
    });
    std::thread reader([&] {
        for (int round = 0; round < 200; ++round) {
            const std::string folder = ClaudeConfigPaths::configDir();
            if (folder != chosen && folder != homePath() + "/.claude")
                ++wrong;
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    store->removeValue("claude_config_dir");
    EXPECT_EQ(ClaudeConfigPaths::configDir(), homePath() + "/.claude");
}

} // namespace
} // namespace vidav
