#include "Vidav/Installer/ClaudeHooks.h"

#include "TestSupport.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/JSONMinimalEditor.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::writeFile;

// A home of its own, which is also the process's HOME that the Claude tool is looked up under.
class ClaudeHooksTests : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home.path().c_str(), 1);
        ::unsetenv("CLAUDE_CONFIG_DIR");
        VidavHome::setCurrent(VidavHome(home.path().string()));
        SettingsStore::setDefaultsOverride(std::make_shared<InMemorySettingsBackend>());
        ClaudeConfigPaths::invalidateCache();
        ConfigInstaller::resetClaudeVersionCache();
    }
    void TearDown() override {
        ConfigInstaller::resetClaudeVersionCache();
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
        ClaudeConfigPaths::invalidateCache();
    }

    CLIConfig claude() const { return *ConfigInstaller::builtInCLI("claude"); }
    fs::path settings() const { return home.path() / ".claude/settings.json"; }
    void writeSettings(const std::string& bytes) const {
        fs::create_directories(settings().parent_path());
        writeFile(settings(), bytes);
    }
    JSONValue hooksInFile() const { return (*ConfigInstaller::parseJSONFile(settings()))["hooks"]; }
    void installFakeClaude(const std::string& output) const {
        const auto tool = home.path() / ".local/bin/claude";
        fs::create_directories(tool.parent_path());
        writeFile(tool, "#!/bin/sh\nprintf '" + output + "'\n");
        fs::permissions(tool, fs::perms::owner_all);
    }
    std::set<std::string> eventsInFile() const {
        std::set<std::string> names;
        const JSONValue hooks = hooksInFile();
        for (auto it = hooks.begin(); it != hooks.end(); ++it)
            names.insert(it.key());
        return names;
    }

    testing::ScopedVariable homeVariable{"HOME"};
    testing::ScopedVariable claudeConfigDir{"CLAUDE_CONFIG_DIR"};
    testing::TemporaryDirectory home{"vidav-claude-hooks"};
};

std::string ourGroupText(long long timeout) {
    return R"({"matcher":"","hooks":[{"type":"command","command":"~/.vidav/vidav-hook.sh","timeout":)" +
           std::to_string(timeout) + "}]}";
}

TEST_F(ClaudeHooksTests, WithoutAFolderItMakesOneAndAFileHoldingOnlyOurGroupsForTheUngatedEvents) {
    ASSERT_FALSE(fs::exists(settings().parent_path()));
    EXPECT_TRUE(ConfigInstaller::installClaudeHooks(claude()));

    const auto root = ConfigInstaller::parseJSONFile(settings());
    ASSERT_TRUE(root.has_value());
    EXPECT_EQ(root->size(), 1u);
    std::set<std::string> expected;
    for (const auto& [event, timeout] : claude().events) {
        if (claude().versionedEvents.contains(event))
            continue; // no Claude tool installed: gated events stay out
        expected.insert(event);
        EXPECT_EQ(compactJSON((*root)["hooks"][event]), "[" + ourGroupText(timeout) + "]") << event;
    }
    EXPECT_EQ(eventsInFile(), expected);
}

TEST_F(ClaudeHooksTests, OnlyTheHooksMemberChangesAndTheUsersGroupStaysFirst) {
    const std::string before =
        "// my settings\n{\n    \"model\": \"opus\", /* keep */\n    \"hooks\": {\n"
        "        \"PreToolUse\": [{\"matcher\": \"Bash\", \"hooks\": [{\"type\": \"command\", "
        "\"command\": \"mine.sh\"}]}]\n    },\n    \"env\": {\"A\": \"/x\"}\n}\n// end\n";
    writeSettings(before);
    ASSERT_TRUE(ConfigInstaller::installClaudeHooks(claude()));

    const std::string after = readFile(settings());
    const auto beforeDoc = JSONMinimalEditor::scanTopLevelObject(before);
    const auto afterDoc = JSONMinimalEditor::scanTopLevelObject(after);
    ASSERT_TRUE(beforeDoc && afterDoc);
    const auto& was = beforeDoc->entries.at(1);
    const auto& now = afterDoc->entries.at(1);
    EXPECT_EQ(after.substr(0, now.valueStart), before.substr(0, was.valueStart));
    EXPECT_EQ(after.substr(now.valueEnd), before.substr(was.valueEnd));

    const JSONValue preToolUse = hooksInFile()["PreToolUse"];
    ASSERT_EQ(preToolUse.size(), 2u);
    EXPECT_EQ(preToolUse[0]["hooks"][0]["command"], "mine.sh");
    EXPECT_EQ(compactJSON(preToolUse[1]), ourGroupText(5));
}

TEST_F(ClaudeHooksTests, ASecondRunWritesNothingButAnAsyncKeyForcesARewrite) {
    ASSERT_TRUE(ConfigInstaller::installClaudeHooks(claude()));
    struct stat first {};
    ASSERT_EQ(::stat(settings().c_str(), &first), 0);
    const std::string written = readFile(settings());

    EXPECT_TRUE(ConfigInstaller::installClaudeHooks(claude()));
    struct stat second {};
    ASSERT_EQ(::stat(settings().c_str(), &second), 0);
    EXPECT_EQ(second.st_ino, first.st_ino);
    EXPECT_EQ(second.st_mtim.tv_sec, first.st_mtim.tv_sec);
    EXPECT_EQ(second.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

    JSONValue hooks = hooksInFile();
    hooks["Stop"][0]["hooks"][0]["async"] = true;
    writeSettings(*JSONMinimalEditor::setTopLevelValue(written, "hooks", hooks));
    EXPECT_TRUE(ConfigInstaller::installClaudeHooks(claude()));
    EXPECT_EQ(readFile(settings()), written);
}

TEST_F(ClaudeHooksTests, AFileItCannotReadAsOneObjectOrWhoseEventsHaveAnotherShapeIsLeftUntouched) {
    const std::vector<std::string> files{
        "{\"hooks\": {},}",                                          // trailing comma
        "  \n",                                                      // whitespace only
        "[1]",                                                       // not an object
        "{\"hooks\": \"\xFF\"}",                                     // not UTF-8
        "{\"hooks\": {}, \"hooks\": {}}",                            // the key twice: readers see the last
        "{\"hooks\": {\"Stop\": \"echo stop\"}}",                    // an event that is not an array
        "{\"hooks\": {\"Stop\": [{\"hooks\": []}, \"echo stop\"]}}", // an array holding a non-object
    };
    for (const auto& bytes : files) {
        writeSettings(bytes);
        EXPECT_FALSE(ConfigInstaller::installClaudeHooks(claude())) << bytes;
        EXPECT_EQ(readFile(settings()), bytes);
    }
}

TEST(ClaudeHookOwnership, RemovalTakesOnlyOurEntriesAndDropsOnlyGroupsLeftEmpty) {
    const auto hooks = JSONValue::parse(R"({
        "Stop": [{"matcher": "", "hooks": [{"command": "~/.vidav/vidav-hook.sh"}]}],
        "PreToolUse": [
            {"matcher": "Bash", "hooks": [{"command": "mine.sh"}]},
            {"matcher": "", "hooks": [{"command": "~/.VIDAV/vidav-hook.sh"}, {"command": "also-mine.sh"}]}
        ],
        "Flat": [{"command": "/home/u/.vidav/vidav-bridge --source x"}, {"bash": "~/.vidav/vidav-hook.sh"}, {"bash": "cat ~/.vidav/b"}, {"command": "x"}],
        "EmptyGroup": [{"hooks": [], "command": "~/.vidav/vidav-hook.sh"}],
        "Text": "~/.vidav/vidav-hook.sh"
    })");
    EXPECT_EQ(compactJSON(ConfigInstaller::removeManagedHookEntries(hooks)), compactJSON(JSONValue::parse(R"({
        "PreToolUse": [
            {"matcher": "Bash", "hooks": [{"command": "mine.sh"}]},
            {"matcher": "", "hooks": [{"command": "also-mine.sh"}]}
        ],
        "Flat": [{"bash": "cat ~/.vidav/b"}, {"command": "x"}],
        "EmptyGroup": [{"hooks": [], "command": "~/.vidav/vidav-hook.sh"}],
        "Text": "~/.vidav/vidav-hook.sh"
    })")));
}

TEST(ClaudeHookOwnership, AsyncIsStaleOnlyOnOurEntries) {
    EXPECT_TRUE(ConfigInstaller::hasStaleAsyncKey(JSONValue::parse(
        R"({"Stop": [{"hooks": [{"command": "~/.vidav/vidav-hook.sh", "async": false}]}]})")));
    EXPECT_FALSE(ConfigInstaller::hasStaleAsyncKey(
        JSONValue::parse(R"({"Stop": [{"hooks": [{"command": "mine.sh", "async": true}]}]})")));
    EXPECT_FALSE(ConfigInstaller::hasStaleAsyncKey(JSONValue::parse(R"({"Stop": "x"})")));
}

TEST(ClaudeVersions, VersionAtLeastComparesNumbersPieceByPiece) {
    struct Case {
        const char* installed;
        const char* minimum;
        bool expected;
    };
    const std::vector<Case> cases{
        {"2.1", "2.1.0", true},         {"2.1.0", "2.1", true},      {"2.0.100", "2.1", false},
        {"2.1.89", "2.1.76", true},     {"2.1.80", "2.1.89", false}, {"2.1.0-beta", "2.1", true},
        {"2.1.0-beta", "2.1.1", false}, {"10.0", "9.99", true},      {"", "0", true},
        {"+2..1", "2.1", true},         {"2.x.1", "2.1", true},      {"99999999999999999999.1", "0.2", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConfigInstaller::versionAtLeast(c.installed, c.minimum), c.expected)
            << c.installed << " vs " << c.minimum;
}

TEST_F(ClaudeHooksTests, TheInstalledClaudeDecidesTheGatedEventsAndASuccessIsKept) {
    installFakeClaude("2.1.80 (Claude Code)\\n");
    EXPECT_EQ(ConfigInstaller::detectClaudeVersion(), "2.1.80");
    ASSERT_TRUE(ConfigInstaller::installClaudeHooks(claude()));
    const auto written = eventsInFile();
    EXPECT_TRUE(written.contains("Elicitation"));
    EXPECT_TRUE(written.contains("ElicitationResult"));
    EXPECT_FALSE(written.contains("PostToolUseFailure"));
    EXPECT_FALSE(written.contains("PermissionDenied"));

    fs::remove(home.path() / ".local/bin/claude");
    EXPECT_EQ(ConfigInstaller::detectClaudeVersion(), "2.1.80");
    ConfigInstaller::resetClaudeVersionCache();
    EXPECT_EQ(ConfigInstaller::detectClaudeVersion(), std::nullopt);
}

TEST_F(ClaudeHooksTests, AFailingOrSilentClaudeGivesNoVersionAndIsAskedAgain) {
    installFakeClaude("\\n");
    EXPECT_EQ(ConfigInstaller::detectClaudeVersion(), std::nullopt);
    installFakeClaude("2.1.89 (Claude Code)\\n");
    EXPECT_EQ(ConfigInstaller::detectClaudeVersion(), "2.1.89");
    const auto gated = ConfigInstaller::compatibleEvents(claude(), "2.1.89");
    EXPECT_EQ(gated.size(), claude().events.size());
    EXPECT_EQ(ConfigInstaller::compatibleEvents(claude(), std::nullopt).size(),
              claude().events.size() - claude().versionedEvents.size());
}

} // namespace
} // namespace vidav
