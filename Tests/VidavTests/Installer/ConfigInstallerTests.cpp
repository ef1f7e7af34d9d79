#include "Vidav/Installer/ConfigInstaller.h"

#include "HookOwnershipCases.h"
#include "TestSupport.h"
#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::ScopedVariable;
using testing::TemporaryDirectory;

// Each test gets a home of its own and an empty settings store.
class ConfigInstallerTests : public ::testing::Test {
protected:
    void SetUp() override {
        VidavHome::setCurrent(VidavHome(home.path().string()));
        SettingsStore::setDefaultsOverride(store);
        ConfigInstaller::installCustomCLIConfigsProvider(&SettingsStore::defaults);
        ::unsetenv("CODEX_HOME");
        ::unsetenv("CLAUDE_CONFIG_DIR");
        ClaudeConfigPaths::invalidateCache();
    }
    void TearDown() override {
        SettingsStore::setDefaultsOverride(nullptr);
        VidavHome::setCurrent(std::nullopt);
        setCustomCLIConfigsProvider(nullptr);
        ClaudeConfigPaths::invalidateCache();
    }

    std::string homePath() const { return VidavHome::current().standardizedPath; }
    void makeFolder(const std::string& relative) { fs::create_directories(homePath() + "/" + relative); }
    std::string storedBytes() const { return store->string("custom_cli_configs_v1").value_or("<none>"); }

    ScopedVariable codexHome{"CODEX_HOME"};
    ScopedVariable claudeConfigDir{"CLAUDE_CONFIG_DIR"};
    TemporaryDirectory home{"vidav-installer-home"};
    std::shared_ptr<InMemorySettingsBackend> store = std::make_shared<InMemorySettingsBackend>();
};

TEST_F(ConfigInstallerTests, TheBuiltInTableHoldsTwentyEightAgentsInOrderWithDistinctSources) {
    const std::vector<std::string> expected{"claude",      "codex",     "gemini",      "cursor",
                                            "trae",        "traecn",    "traecli",     "traecli-next",
                                            "qoder",       "qoderwork", "droid",       "codebuddy",
                                            "codybuddycn", "stepfun",   "antigravity", "google-antigravity",
                                            "workbuddy",   "hermes",    "qwen",        "copilot",
                                            "kimi",        "kiro",      "cline",       "pi",
                                            "omp",         "openclaw",  "virare",      "zcode"};
    std::vector<std::string> sources;
    for (const CLIConfig& config : ConfigInstaller::builtInCLIs())
        sources.push_back(config.source);
    EXPECT_EQ(sources, expected);
    EXPECT_EQ(std::set<std::string>(sources.begin(), sources.end()).size(), 28u);

    const auto trae = *ConfigInstaller::builtInCLI("traecli-next");
    EXPECT_EQ(trae.bridgeSource(), "traecli");
    EXPECT_EQ(ConfigInstaller::builtInCLI("trae")->events, ConfigInstaller::builtInCLI("traecn")->events);
    EXPECT_EQ(ConfigInstaller::builtInCLI("qoder")->events, ConfigInstaller::builtInCLI("qoderwork")->events);
}

TEST_F(ConfigInstallerTests, GeminiAndQwenCountTimeoutsInMilliseconds) {
    const auto timeoutOf = [](std::string_view source, std::string_view event) {
        const auto config = ConfigInstaller::builtInCLI(source);
        for (const auto& [name, timeout] : config->events)
            if (name == event)
                return timeout;
        return -1LL;
    };
    EXPECT_EQ(timeoutOf("gemini", "BeforeTool"), 86400000);
    EXPECT_EQ(timeoutOf("gemini", "AfterTool"), 10000);
    EXPECT_EQ(timeoutOf("qwen", "PermissionRequest"), 86400000);
    EXPECT_EQ(timeoutOf("qwen", "Stop"), 5000);
    EXPECT_EQ(timeoutOf("qoder", "Stop"), 5);
    EXPECT_EQ(timeoutOf("kimi", "Notification"), 600);
}

TEST_F(ConfigInstallerTests, FullPathResolvesEachKindOfConfigPath) {
    const std::function<std::string()> root = [] { return std::string("/base"); };
    const struct {
        const char* configPath;
        bool withRoot;
        std::string expected;
    } table[] = {
        {"/etc/agent.json", false, "/etc/agent.json"},
        {"~/.agent/hooks.json", false, homePath() + "/.agent/hooks.json"},
        {".agent/hooks.json", false, homePath() + "/.agent/hooks.json"},
        {"", false, homePath() + "/"},
        {"hooks.json", true, "/base/hooks.json"},
    };
    for (const auto& row : table) {
        CLIConfig config;
        config.configPath = row.configPath;
        if (row.withRoot)
            config.rootOverride = root;
        EXPECT_EQ(config.fullPath(), row.expected) << row.configPath;
    }
}

TEST_F(ConfigInstallerTests, CodexRowFollowsCodexHome) {
    const struct {
        const char* value; // nullptr: unset
        std::string path;
        std::string display;
    } table[] = {
        {nullptr, homePath() + "/.codex/hooks.json", "~/.codex/hooks.json"},
        {" \t ", homePath() + "/.codex/hooks.json", "~/.codex/hooks.json"},
        {"~/x", homePath() + "/x/hooks.json", "$CODEX_HOME/hooks.json"},
        {"~", homePath() + "/hooks.json", "$CODEX_HOME/hooks.json"},
        {" /opt/codex ", "/opt/codex/hooks.json", "$CODEX_HOME/hooks.json"},
        {"rel", "rel/hooks.json", "$CODEX_HOME/hooks.json"},
    };
    const CLIConfig& codex = ConfigInstaller::builtInCLIs()[1];
    for (const auto& row : table) {
        if (row.value)
            ::setenv("CODEX_HOME", row.value, 1);
        else
            ::unsetenv("CODEX_HOME");
        EXPECT_EQ(codex.fullPath(), row.path) << (row.value ? row.value : "unset");
        EXPECT_EQ(codex.displayPathOverride(), row.display);
    }
}

TEST_F(ConfigInstallerTests, ClaudeRowFollowsAChangedConfigFolderAtOnce) {
    const CLIConfig& claude = ConfigInstaller::builtInCLIs()[0];
    EXPECT_EQ(claude.fullPath(), homePath() + "/.claude/settings.json");
    EXPECT_EQ(claude.displayPathOverride(), "~/.claude/settings.json");

    ::setenv("CLAUDE_CONFIG_DIR", (homePath() + "/other-claude").c_str(), 1);
    ClaudeConfigPaths::invalidateCache();
    EXPECT_EQ(claude.fullPath(), homePath() + "/other-claude/settings.json");
    EXPECT_EQ(claude.displayPathOverride(), "~/other-claude/settings.json");

    ::unsetenv("CLAUDE_CONFIG_DIR");
    store->setValue("claude_config_dir", JSONValue("/srv/claude"));
    ClaudeConfigPaths::invalidateCache();
    EXPECT_EQ(claude.fullPath(), "/srv/claude/settings.json");
    EXPECT_EQ(claude.displayPathOverride(), "/srv/claude/settings.json");
}

TEST_F(ConfigInstallerTests, DisplayPathShowsTheHomeAsTilde) {
    EXPECT_EQ(ClaudeConfigPaths::displayPath("/home/u", "/home/u"), "~");
    EXPECT_EQ(ClaudeConfigPaths::displayPath("/home/u/.claude", "/home/u"), "~/.claude");
    EXPECT_EQ(ClaudeConfigPaths::displayPath("/home/user2/.claude", "/home/u"), "/home/user2/.claude");
}

TEST_F(ConfigInstallerTests, HookFormatStorageValuesIgnoreCaseButNotBlanks) {
    EXPECT_EQ(hookFormatFromStorageValue("TRAEIDE"), HookFormat::traeIDE);
    EXPECT_EQ(hookFormatFromStorageValue("AntigravityNAMED"), HookFormat::antigravityNamed);
    EXPECT_EQ(hookFormatFromStorageValue("Claude"), HookFormat::claude);
    EXPECT_EQ(hookFormatFromStorageValue(" claude"), std::nullopt);
    EXPECT_EQ(hookFormatFromStorageValue("yaml"), std::nullopt);
}

TEST_F(ConfigInstallerTests, HookIdRecognisesOnlyTheInstallSegment) {
    EXPECT_TRUE(HookId::isOurs("/home/u/.vidav/vidav-bridge --source x"));
    EXPECT_TRUE(HookId::isOurs("~/.VIDAV/vidav-hook.sh"));
    EXPECT_FALSE(HookId::isOurs("vidav/vidav-bridge"));
}

TEST_F(ConfigInstallerTests, HookIdOwnsOnlyCommandsThatRunTheBridgeOrTheWrapper) {
    EXPECT_TRUE(
        HookId::isOurs(ConfigInstaller::bridgeHookCommand("gemini", "/home/a b/.vidav/vidav-bridge")));
    EXPECT_TRUE(
        HookId::isOurs(ConfigInstaller::bridgeHookCommand("gemini", "/home/a$b/.vidav/vidav-bridge")));
    // The table the remote configure script's rule is held against too: the user's own lines that only
    // mention the folder, and a remote host's entries, which another desktop instance owns, are not ours.
    for (const testing::HookOwnershipCase& row : testing::hookOwnershipCases())
        EXPECT_EQ(HookId::isOurs(row.command), row.owner == "local") << row.command;
}

TEST_F(ConfigInstallerTests, BridgeHookCommandQuotesOnlyWhatTheShellWouldSplitOrExpand) {
    const struct {
        const char* bridge;
        const char* command;
    } table[] = {
        {"/home/u/.vidav/vidav-bridge", "/home/u/.vidav/vidav-bridge --source gemini"},
        {"/home/a b/.vidav/vidav-bridge", "'/home/a b/.vidav/vidav-bridge' --source gemini"},
        {"/home/a$b/.vidav/vidav-bridge", "'/home/a$b/.vidav/vidav-bridge' --source gemini"},
        {"/h/a\"`\\/vidav-bridge", "'/h/a\"`\\/vidav-bridge' --source gemini"},
        {"/h/it's/vidav-bridge", "'/h/it'\"'\"'s/vidav-bridge' --source gemini"},
        {"/h/~x=1/vidav-bridge", "'/h/~x=1/vidav-bridge' --source gemini"},
    };
    for (const auto& row : table)
        EXPECT_EQ(ConfigInstaller::bridgeHookCommand("gemini", row.bridge), row.command);
}

TEST_F(ConfigInstallerTests, SwitchDefaultsAndStoredValues) {
    makeFolder(".gemini");
    store->setValue("custom_cli_configs_v1",
                    JSONValue(R"([{"name":"Mine","source":"mine","configPath":".gemini/x.json",)"
                              R"("format":"claude","configKey":"hooks"}])"));
    const struct {
        const char* source;
        bool expected;
    } defaults[] = {
        {"claude", true}, {"virare", true},  {"claudechat", true}, {"codex", false},   {"cline", false},
        {"gemini", true}, {"cursor", false}, {"mine", false},      {"unknown", false},
    };
    for (const auto& row : defaults)
        EXPECT_EQ(ConfigInstaller::isEnabled(row.source, *store), row.expected) << row.source;

    // A stored value wins both ways.
    store->setValue("cli_enabled_gemini", JSONValue(false));
    store->setValue("cli_enabled_cursor", JSONValue(true));
    store->setValue("cli_enabled_claude", JSONValue(false));
    EXPECT_FALSE(ConfigInstaller::isEnabled("gemini", *store));
    EXPECT_TRUE(ConfigInstaller::isEnabled("cursor", *store));
    EXPECT_FALSE(ConfigInstaller::isEnabled("claude", *store));
}

TEST_F(ConfigInstallerTests, DetectedIsAskedOnlyForOpencodeAndBuiltInAgents) {
    store->setValue("custom_cli_configs_v1",
                    JSONValue(R"([{"name":"Mine","source":"mine","configPath":"m.json",)"
                              R"("format":"claude","configKey":"hooks"}])"));
    std::vector<std::string> asked;
    const auto detected = [&](std::string_view source) {
        asked.emplace_back(source);
        return true;
    };
    for (const char* source : {"claude", "codex", "mine", "opencode", "cursor"})
        ConfigInstaller::isEnabled(source, *store, detected);
    EXPECT_EQ(asked, (std::vector<std::string>{"opencode", "cursor"}));
}

TEST_F(ConfigInstallerTests, ClaudeHooksFollowTheirOwnSwitchWhenStored) {
    EXPECT_TRUE(ConfigInstaller::hooksEnabled("claude", *store));
    store->setValue("cli_enabled_claude", JSONValue(true));
    store->setValue("cli_hooks_enabled_claude", JSONValue(false));
    EXPECT_FALSE(ConfigInstaller::hooksEnabled("claude", *store));
    store->setValue("cli_hooks_enabled_claude", JSONValue(true));
    store->setValue("cli_enabled_claude", JSONValue(false));
    EXPECT_TRUE(ConfigInstaller::hooksEnabled("claude", *store));
    EXPECT_FALSE(ConfigInstaller::hooksEnabled("codex", *store));
}

TEST_F(ConfigInstallerTests, PresenceTests) {
    const struct {
        const char* source;
        const char* folder; // made under the home before asking
    } table[] = {
        {"opencode", ".config/opencode"},
        {"pi", ".pi/agent"},
        {"omp", ".omp/agent"},
        {"openclaw", ".openclaw"},
        {"copilot", ".copilot"},
        {"google-antigravity", ".gemini/antigravity-cli"},
        {"zcode", ".zcode"},
        {"cursor", ".cursor"},
        {"cline", "Documents/Cline"},
    };
    for (const auto& row : table) {
        EXPECT_FALSE(ConfigInstaller::cliExists(row.source, false)) << row.source;
        makeFolder(row.folder);
        EXPECT_TRUE(ConfigInstaller::cliExists(row.source, false)) << row.source;
    }
    EXPECT_FALSE(ConfigInstaller::cliExists("virare", false));
    EXPECT_TRUE(ConfigInstaller::cliExists("claudechat", true));
    EXPECT_FALSE(ConfigInstaller::cliExists("nothing", true));
}

TEST_F(ConfigInstallerTests, ClinePresenceLooksInTheEditorsGlobalStorage) {
    ScopedVariable xdg("XDG_CONFIG_HOME");
    ::setenv("XDG_CONFIG_HOME", (homePath() + "/xdg").c_str(), 1);
    EXPECT_FALSE(ConfigInstaller::cliExists("cline", false));
    makeFolder("xdg/Code/User/globalStorage/saoudrizwan.claude-dev");
    EXPECT_TRUE(ConfigInstaller::cliExists("cline", false));
}

TEST_F(ConfigInstallerTests, KimiPresenceAndHomeInOrder) {
    EXPECT_FALSE(ConfigInstaller::kimiPresenceDetected());
    EXPECT_EQ(ConfigInstaller::kimiHome(), homePath() + "/.kimi-code");
    EXPECT_EQ(ConfigInstaller::builtInCLI("kimi")->displayPathOverride(), "~/.kimi-code/config.toml");

    makeFolder(".kimi");
    EXPECT_TRUE(ConfigInstaller::kimiPresenceDetected());
    EXPECT_EQ(ConfigInstaller::kimiHome(), homePath() + "/.kimi");
    EXPECT_EQ(ConfigInstaller::builtInCLI("kimi")->fullPath(), homePath() + "/.kimi/config.toml");
    EXPECT_EQ(ConfigInstaller::builtInCLI("kimi")->displayPathOverride(), "~/.kimi/config.toml");

    makeFolder(".kimi-code");
    EXPECT_EQ(ConfigInstaller::kimiHome(), homePath() + "/.kimi-code");
    EXPECT_EQ(ConfigInstaller::builtInCLI("kimi")->displayPathOverride(), "~/.kimi-code/config.toml");
}

TEST_F(ConfigInstallerTests, AddCustomCLIChecksInOrder) {
    const struct {
        const char* name;
        const char* source;
        const char* path;
        const char* key;
        const char* message;
    } table[] = {
        {"", "", "", "hooks", "Name cannot be empty"},
        {"Mine", "  ", "p.json", "hooks", "Source cannot be empty"},
        {"Mine", "my agent", "p.json", "hooks", "Source must use [a-z0-9_-]"},
        {"Mine", "my.agent", "p.json", "hooks", "Source must use [a-z0-9_-]"},
        {"Mine", "mine", " ", "hooks", "Config path cannot be empty"},
        {"Mine", "mine", "p.json", "", "Config key cannot be empty"},
        {"Mine", "ClAuDe", "p.json", "hooks", "Source 'claude' is already built-in"},
        {"Mine", "opencode", "p.json", "hooks", "Source 'opencode' is already built-in"},
        {"Mine", "claudechat", "p.json", "hooks", "Source 'claudechat' is already built-in"},
        {"Mine", "factory", "p.json", "hooks", "Source 'factory' is already built-in"},
        {"Mine", "qwen-code", "p.json", "hooks", "Source 'qwen-code' is already built-in"},
    };
    for (const auto& row : table) {
        const auto result = ConfigInstaller::addCustomCLI(*store, row.name, row.source, row.path,
                                                          HookFormat::claude, row.key);
        EXPECT_FALSE(result.ok) << row.message;
        EXPECT_EQ(result.message, row.message);
    }
    EXPECT_EQ(storedBytes(), "<none>");
}

TEST_F(ConfigInstallerTests, AddedAgentsAreStoredTrimmedAndReplacedInPlace) {
    auto result = ConfigInstaller::addCustomCLI(*store, " First ", "  MyAgent ", " ~/.my/hooks.json ",
                                                HookFormat::nested, " hooks ");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Custom CLI saved");
    ASSERT_TRUE(
        ConfigInstaller::addCustomCLI(*store, "Second", "second", "s.json", HookFormat::flat, "hooks").ok);
    EXPECT_EQ(storedBytes(), R"([{"name":"First","source":"myagent","configPath":"~/.my/hooks.json",)"
                             R"("format":"nested","configKey":"hooks"},{"name":"Second","source":"second",)"
                             R"("configPath":"s.json","format":"flat","configKey":"hooks"}])");

    result =
        ConfigInstaller::addCustomCLI(*store, "Renamed", "myagent", "r.json", HookFormat::copilot, "hooks");
    EXPECT_EQ(result.message, "Custom CLI saved");
    const auto configs = ConfigInstaller::customCLIConfigs(*store);
    ASSERT_EQ(configs.size(), 2u);
    EXPECT_EQ(configs[0], (CustomCLIConfig{"Renamed", "myagent", "r.json", "copilot", "hooks"}));
    EXPECT_EQ(configs[1].source, "second");

    const auto all = ConfigInstaller::allCLIs(*store);
    ASSERT_EQ(all.size(), 30u);
    EXPECT_EQ(all[28].source, "myagent");
    EXPECT_EQ(all[28].format, HookFormat::copilot);
    EXPECT_EQ(all[28].events, ConfigInstaller::builtInCLI("copilot")->events);
    EXPECT_EQ(all[28].fullPath(), homePath() + "/r.json");
}

TEST_F(ConfigInstallerTests, CoreVocabularySeesAnAddedSourceAtOnce) {
    EXPECT_EQ(AgentSources::normalizedSupportedSource("mine"), std::nullopt);
    ASSERT_TRUE(
        ConfigInstaller::addCustomCLI(*store, "Mine", "mine", "m.json", HookFormat::claude, "hooks").ok);
    EXPECT_EQ(AgentSources::normalizedSupportedSource("mine"), "mine");
    ASSERT_TRUE(ConfigInstaller::removeCustomCLI(*store, " MINE "));
    EXPECT_EQ(AgentSources::normalizedSupportedSource("mine"), std::nullopt);
}

TEST_F(ConfigInstallerTests, RemovingAnAbsentSourceWritesNothing) {
    const std::string stored =
        R"([{"name":"A","source":"a","configPath":"a.json","format":"claude","configKey":"hooks"}, 7])";
    store->setValue("custom_cli_configs_v1", JSONValue(stored));
    EXPECT_FALSE(ConfigInstaller::removeCustomCLI(*store, "b"));
    EXPECT_EQ(storedBytes(), stored);
}

TEST_F(ConfigInstallerTests, BadStoredElementsAreKeptAndSavedBackUnchanged) {
    store->setValue(
        "custom_cli_configs_v1",
        JSONValue(R"([{"name":"Bad","source":"bad"},)"
                  R"({"name":"A","source":"a","configPath":"a.json","format":"CLAUDE","configKey":"k"},)"
                  R"({"name":"Y","source":"y","configPath":"y.json","format":"yaml","configKey":"k"}])"));
    const auto configs = ConfigInstaller::customCLIConfigs(*store);
    ASSERT_EQ(configs.size(), 2u);
    const auto rows = ConfigInstaller::customCLIs(*store);
    ASSERT_EQ(rows.size(), 1u); // "yaml" names no format
    EXPECT_EQ(rows[0].format, HookFormat::claude);

    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "B", "b", "b.json", HookFormat::claude, "hooks").ok);
    EXPECT_EQ(storedBytes(),
              R"([{"name":"Bad","source":"bad"},)"
              R"({"name":"A","source":"a","configPath":"a.json","format":"CLAUDE","configKey":"k"},)"
              R"({"name":"Y","source":"y","configPath":"y.json","format":"yaml","configKey":"k"},)"
              R"({"name":"B","source":"b","configPath":"b.json","format":"claude","configKey":"hooks"}])");
    ASSERT_TRUE(ConfigInstaller::removeCustomCLI(*store, "a"));
    EXPECT_EQ(ConfigInstaller::customCLIConfigs(*store).size(), 2u);
    EXPECT_NE(storedBytes().find(R"({"name":"Bad","source":"bad"})"), std::string::npos);
}

TEST_F(ConfigInstallerTests, UnreadableStorageReadsEmptyAndTheNextAddReplacesIt) {
    store->setValue("custom_cli_configs_v1", JSONValue("not json"));
    EXPECT_TRUE(ConfigInstaller::customCLIConfigs(*store).empty());
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "A", "a", "a.json", HookFormat::claude, "hooks").ok);
    EXPECT_EQ(ConfigInstaller::customCLIConfigs(*store).size(), 1u);
}

TEST_F(ConfigInstallerTests, CustomAgentWithRelativePathIsPresentWhenItsFolderExists) {
    ASSERT_TRUE(
        ConfigInstaller::addCustomCLI(*store, "A", "a", ".a/hooks.json", HookFormat::claude, "hooks").ok);
    EXPECT_FALSE(ConfigInstaller::cliExists("a", false, store.get()));
    makeFolder(".a");
    EXPECT_TRUE(ConfigInstaller::cliExists("a", false, store.get()));
    EXPECT_FALSE(ConfigInstaller::isEnabled("a", *store)); // off until its switch is set
}

} // namespace
} // namespace vidav
