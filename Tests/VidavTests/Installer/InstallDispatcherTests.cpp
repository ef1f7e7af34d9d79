#include "TestPaths.h"
#include "Vidav/Installer/InstallDispatcher.h"

#include "InstallerHome.h"
#include "Vidav/Installer/AgentExtensions.h"
#include "Vidav/Installer/ClineHookScripts.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/StatusLineChain.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vidav {
namespace {

namespace fs = std::filesystem;
using testing::readFile;

class InstallDispatcherTests : public testing::InstallerHome {};

TEST_F(InstallDispatcherTests, WithNothingEnabledInstallStillLaysDownTheInstallFolder) {
    disableEverything();
    enable("virare"); // enabled, and still nothing to install for it

    EXPECT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));

    EXPECT_TRUE(fs::is_directory(path(".vidav")));
    EXPECT_TRUE(fs::exists(path(".vidav/vidav-hook.sh")));
    EXPECT_TRUE(fs::exists(path(".vidav/vidav-bridge")));
    EXPECT_EQ(readFile(path(".vidav/vidav-bridge")), readFile(vidav::testing::paths::bridge));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(home.path()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{".vidav"}) << "no agent's folder was made";
}

TEST_F(InstallDispatcherTests, InstallWritesEveryEnabledPresentAgentAndGoesOnPastAFailure) {
    disableEverything();
    enable("claude");
    enable("gemini");
    enable("cursor");
    enable("qwen");
    makeFolder(".gemini");
    makeFolder(".qwen");
    write(".cursor/hooks.json", "{not json"); // a failure that must not stop the pass

    EXPECT_FALSE(ConfigInstaller::install(SettingsStore::defaults()));

    EXPECT_TRUE(ConfigInstaller::claudeHooksRemovable());
    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(row("gemini")));
    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(row("qwen")));
    EXPECT_EQ(readFile(path(".cursor/hooks.json")), "{not json");
}

TEST_F(InstallDispatcherTests, EachFailedAgentGetsOneLogLineWithItsReasonAndNothingOfItsFile) {
    disableEverything();
    enable("gemini");
    enable("cursor");
    makeFolder(".gemini");
    write(".cursor/hooks.json", "{\"secret\": \"do not log me\""); // cut short: not JSON
    const fs::path log = path("state/vidav.log");
    Logger::setFile(log);

    EXPECT_FALSE(ConfigInstaller::install(SettingsStore::defaults()));
    Logger::setFile({});

    const std::string text = readFile(log);
    EXPECT_NE(text.find("Failed to install hooks for Cursor: " + path(".cursor/hooks.json").string() +
                        " is not valid JSON"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Gemini"), std::string::npos) << text;
    EXPECT_EQ(text.find("do not log me"), std::string::npos) << text;
}

TEST_F(InstallDispatcherTests, WithoutABridgeAnywhereNoHookIsWrittenAndTheLogSaysWhereItLooked) {
    disableEverything();
    enable("claude");
    enable("gemini");
    makeFolder(".gemini");
    const fs::path program = path("app/bin/vidav");
    ConfigInstaller::setBridgeOrigin(program);
    const fs::path log = path("state/vidav.log");
    Logger::setFile(log);

    EXPECT_FALSE(ConfigInstaller::install(SettingsStore::defaults()));
    EXPECT_FALSE(ConfigInstaller::setEnabled("gemini", true, SettingsStore::defaults()));
    Logger::setFile({});

    EXPECT_FALSE(fs::exists(path(".vidav/vidav-bridge")));
    EXPECT_FALSE(fs::exists(path(".gemini/settings.json")));
    EXPECT_FALSE(fs::exists(path(".claude/settings.json")));
    const std::string text = readFile(log);
    EXPECT_NE(text.find("No vidav-bridge found"), std::string::npos) << text;
    for (const fs::path& folder : {path("app/libexec/vidav"), path("app/bin"), path("app/DadodEvuvuz")})
        EXPECT_NE(text.find(folder.string()), std::string::npos) << folder;

    // An earlier copy is enough: the hooks name a file that is there.
    fs::create_directories(path(".vidav"));
    fs::copy_file(vidav::testing::paths::bridge, path(".vidav/vidav-bridge"));
    EXPECT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));
    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(row("gemini")));
}

TEST_F(InstallDispatcherTests, TheDesktopChatSwitchesOnlyStoreTheirSetting) {
    for (const std::string source : {"virare", "claudechat"}) {
        for (const bool on : {true, false}) {
            EXPECT_TRUE(ConfigInstaller::setEnabled(source, on, SettingsStore::defaults())) << source;
            EXPECT_EQ(store->boolean("cli_enabled_" + source), on) << source;
        }
    }
    EXPECT_TRUE(fs::is_empty(home.path()));
    EXPECT_FALSE(ConfigInstaller::claudeDesktopInstalled());
}

TEST_F(InstallDispatcherTests, SwitchingClaudeCodeStoresBothSwitchesAndInstallsOrRemovesItsHooks) {
    installNewClaude();
    makeFolder(".vidav");
    ASSERT_TRUE(ConfigInstaller::setEnabled("claude", true, SettingsStore::defaults()));
    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(row("claude")));
    EXPECT_TRUE(fs::exists(path(".vidav/vidav-hook.sh")));

    write(".claude/keep.txt", "x");
    EXPECT_TRUE(ConfigInstaller::setEnabled("claude", false, SettingsStore::defaults()));
    EXPECT_EQ(store->boolean("cli_enabled_claude"), false);
    EXPECT_EQ(store->boolean("cli_hooks_enabled_claude"), false);
    EXPECT_FALSE(ConfigInstaller::claudeHooksRemovable());
}

TEST_F(InstallDispatcherTests, ClaudeSessionsOffKeepsTheHooksItHadByStoringTheirStateFirst) {
    installNewClaude();
    ASSERT_TRUE(ConfigInstaller::installClaudeHooks(row("claude")));
    ASSERT_FALSE(store->storedValue("cli_hooks_enabled_claude"));

    ConfigInstaller::setClaudeSessionsEnabled(false, *store);

    EXPECT_EQ(store->boolean("cli_hooks_enabled_claude"), true);
    EXPECT_EQ(store->boolean("cli_enabled_claude"), false);
    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(row("claude")));
    EXPECT_TRUE(ConfigInstaller::hooksEnabled("claude", *store));

    // Once stored, the hooks switch is left alone.
    store->setValue("cli_hooks_enabled_claude", false);
    ConfigInstaller::setClaudeSessionsEnabled(true, *store);
    EXPECT_EQ(store->boolean("cli_hooks_enabled_claude"), false);
}

TEST_F(InstallDispatcherTests, AnApplyFunctionDecidesTheClaudeHooksResultAndTouchesNoFile) {
    for (const bool answer : {true, false}) {
        std::vector<bool> asked;
        EXPECT_EQ(ConfigInstaller::setClaudeHooksEnabled(true, *store,
                                                         [&](bool state) {
                                                             asked.push_back(state);
                                                             return answer;
                                                         }),
                  answer);
        EXPECT_EQ(asked, std::vector<bool>{true});
        EXPECT_EQ(store->boolean("cli_hooks_enabled_claude"), true);
    }
    EXPECT_TRUE(fs::is_empty(home.path()));
}

TEST_F(InstallDispatcherTests, CodexIsOnOnlyWhenBothItsHookFileAndItsFeatureSwitchAreWritten) {
    struct Case {
        const char* name;
        const char* hooksJSON;  // nullptr: no file
        bool configIsAFolder;   // config.toml cannot be read or replaced
        const char* configToml; // nullptr: no file
        bool expected;
        bool connectedAfter; // a switch spelled some other way does not say "off" either
    };
    const Case cases[] = {
        {"both written", nullptr, false, "model = \"o3\"\n", true, true},
        {"hook file unparseable", "{oops", false, nullptr, false, false},
        {"feature switch unwritable", nullptr, true, nullptr, false, false},
        {"feature spelled in a way the editor refuses", nullptr, false, "[features]\nhooks = \"yes\"\n",
         false, true},
    };
    for (const Case& test : cases) {
        fs::remove_all(path(".codex"));
        makeFolder(".codex");
        if (test.hooksJSON)
            write(".codex/hooks.json", test.hooksJSON);
        if (test.configIsAFolder)
            makeFolder(".codex/config.toml");
        if (test.configToml)
            write(".codex/config.toml", test.configToml);

        EXPECT_EQ(ConfigInstaller::setEnabled("codex", true, SettingsStore::defaults()), test.expected)
            << test.name;
        EXPECT_EQ(store->boolean("cli_enabled_codex"), true) << test.name;
        EXPECT_EQ(ConfigInstaller::isInstalled("codex"), test.connectedAfter) << test.name;
    }
}

TEST_F(InstallDispatcherTests, AnUnknownSourceFailsOnAndSucceedsOffAndKeepsTheSetting) {
    EXPECT_FALSE(ConfigInstaller::setEnabled("nosuchagent", true, SettingsStore::defaults()));
    EXPECT_EQ(store->boolean("cli_enabled_nosuchagent"), true);
    EXPECT_TRUE(ConfigInstaller::setEnabled("nosuchagent", false, SettingsStore::defaults()));
    EXPECT_EQ(store->boolean("cli_enabled_nosuchagent"), false);
    EXPECT_FALSE(ConfigInstaller::isInstalled("nosuchagent"));
}

TEST_F(InstallDispatcherTests, SwitchingAJSONAgentOnChecksTheFileAndOffReportsAFailedRemoval) {
    makeFolder(".gemini");
    write(".gemini/settings.json", R"({"theme": "dark"})");
    EXPECT_TRUE(ConfigInstaller::setEnabled("gemini", true, SettingsStore::defaults()));
    EXPECT_TRUE(ConfigInstaller::isInstalled("gemini"));
    EXPECT_EQ(json(".gemini/settings.json")["theme"], "dark");

    EXPECT_TRUE(ConfigInstaller::setEnabled("gemini", false, SettingsStore::defaults()));
    EXPECT_FALSE(ConfigInstaller::isInstalled("gemini"));
    EXPECT_EQ(json(".gemini/settings.json")["theme"], "dark");

    // An entry of ours in a file that no longer parses cannot be taken out: off is stored, the answer false.
    ASSERT_TRUE(ConfigInstaller::setEnabled("gemini", true, SettingsStore::defaults()));
    const std::string broken = readFile(path(".gemini/settings.json")) + ",";
    write(".gemini/settings.json", broken);
    EXPECT_FALSE(ConfigInstaller::setEnabled("gemini", false, SettingsStore::defaults()));
    EXPECT_EQ(store->boolean("cli_enabled_gemini"), false);
    EXPECT_EQ(readFile(path(".gemini/settings.json")), broken);
}

TEST_F(InstallDispatcherTests, ClineIsOnOnceItsScriptsAreInPlace) {
    makeFolder("Documents/Cline");
    EXPECT_TRUE(ConfigInstaller::setEnabled("cline", true, SettingsStore::defaults()));
    EXPECT_TRUE(ConfigInstaller::isClineHooksInstalled(row("cline")));
    EXPECT_TRUE(ConfigInstaller::isInstalled("cline"));
    EXPECT_TRUE(ConfigInstaller::setEnabled("cline", false, SettingsStore::defaults()));
    EXPECT_FALSE(ConfigInstaller::isInstalled("cline"));
}

TEST_F(InstallDispatcherTests, AUsersOwnAgentIsReadFromTheStoreTheInstallerIsGivenNotTheProcesssOne) {
    // The process's store knows one agent, the store handed in another: only the second is the installer's.
    makeFolder(".theirs");
    makeFolder(".mine");
    ASSERT_TRUE(ConfigInstaller::addCustomCLI(*store, "Theirs", "theirs", ".theirs/settings.json",
                                              HookFormat::claude, "hooks")
                    .ok);
    enable("theirs");
    InMemorySettingsBackend own;
    for (const CLIConfig& cli : ConfigInstaller::builtInCLIs())
        own.setValue(ConfigInstaller::enabledKey(cli.source), false);
    own.setValue(ConfigInstaller::enabledKey("opencode"), false);
    ASSERT_TRUE(
        ConfigInstaller::addCustomCLI(own, "Mine", "mine", ".mine/settings.json", HookFormat::claude, "hooks")
            .ok);
    own.setValue(ConfigInstaller::enabledKey("mine"), true);

    EXPECT_TRUE(ConfigInstaller::cli("mine", own));
    EXPECT_FALSE(ConfigInstaller::cli("theirs", own));
    EXPECT_TRUE(ConfigInstaller::cliExists("mine", false, &own));
    EXPECT_FALSE(ConfigInstaller::cliExists("mine", false))
        << "without a store only built-in agents are known";

    ASSERT_TRUE(ConfigInstaller::install(own));
    EXPECT_TRUE(ConfigInstaller::isInstalled("mine", &own));
    EXPECT_FALSE(fs::exists(path(".theirs/settings.json"))) << "the process's agent is not the installer's";
    EXPECT_TRUE(ConfigInstaller::verifyAndRepair(own).empty()) << "the repair finds the agent in place";

    // Switching off finds the agent through the same store, and so does the uninstall's switch-off.
    EXPECT_TRUE(ConfigInstaller::setEnabled("mine", false, own));
    EXPECT_FALSE(ConfigInstaller::isInstalled("mine", &own));
    ASSERT_TRUE(ConfigInstaller::setEnabled("mine", true, own));
    EXPECT_TRUE(ConfigInstaller::uninstall(own, ConfigInstaller::allCLIs(own), path(".vidav").string(), {},
                                           home.path().string())
                    .empty());
    EXPECT_FALSE(ConfigInstaller::isInstalled("mine", &own));
    EXPECT_EQ(own.boolean(ConfigInstaller::enabledKey("mine")), false);
    EXPECT_EQ(store->boolean(ConfigInstaller::enabledKey("theirs")), true)
        << "the process's store is untouched";
}

// Every agent whose hooks the installer writes into a JSON file, with the members its hooks go under. A value
// of another kind there is the user's: the launch's install and the switch leave the file byte for byte,
// fail, and the log names the file and the kind of value, never the value.
struct WrongShapeCase {
    std::string source;
    std::vector<std::string> members;
};

TEST_F(InstallDispatcherTests, AHooksMemberOfAnotherKindIsLeftByteForByteAndTheLogNamesFileAndKind) {
    const std::vector<WrongShapeCase> agents = {
        {"claude", {"hooks"}},       {"codex", {"hooks"}},       {"gemini", {"hooks"}},
        {"cursor", {"hooks"}},       {"trae", {"hooks"}},        {"traecn", {"hooks"}},
        {"traecli-next", {"hooks"}}, {"qoder", {"hooks"}},       {"qoderwork", {"hooks"}},
        {"droid", {"hooks"}},        {"codebuddy", {"hooks"}},   {"codybuddycn", {"hooks"}},
        {"stepfun", {"hooks"}},      {"antigravity", {"hooks"}}, {"google-antigravity", {"vidav"}},
        {"workbuddy", {"hooks"}},    {"qwen", {"hooks"}},        {"copilot", {"hooks"}},
        {"kiro", {"hooks"}},         {"zcode", {"hooks"}},       {"zcode", {"hooks", "events"}},
    };
    const std::vector<std::pair<std::string, std::string>> values = {
        {R"("do not log me")", "a text"}, {R"(["do not log me"])", "a list"}, {"42424242", "a number"}};
    installNewClaude();
    for (const WrongShapeCase& agent : agents) {
        const CLIConfig cli = row(agent.source);
        const fs::path file =
            agent.source == "zcode" ? fs::path(ConfigInstaller::zcodeConfigPath()) : fs::path(cli.fullPath());
        std::string member;
        for (const std::string& name : agent.members)
            member += (member.empty() ? "\"" : ".\"") + name + "\"";
        for (const auto& [value, kind] : values) {
            SCOPED_TRACE(agent.source + " " + member + " " + value);
            // The members nest: {"hooks": {"events": <value>}} for the second of ZCode's.
            std::string body = value;
            for (auto name = agent.members.rbegin(); name != agent.members.rend(); ++name)
                body = "{\"" + *name + "\": " + body + "}";
            const std::string bytes = "{\n  \"theme\": \"dark\",\n  \"" + body.substr(2) + "\n";
            fs::create_directories(file.parent_path());
            testing::writeFile(file, bytes);
            disableEverything();
            enable(agent.source);
            const fs::path log = path("state/vidav.log");
            fs::remove(log);
            Logger::setFile(log);

            EXPECT_FALSE(ConfigInstaller::install(SettingsStore::defaults())) << "at launch";
            EXPECT_EQ(readFile(file), bytes);
            const bool switched =
                agent.source == "claude"
                    ? ConfigInstaller::setClaudeHooksEnabled(true, SettingsStore::defaults())
                    : ConfigInstaller::setEnabled(agent.source, true, SettingsStore::defaults());
            EXPECT_FALSE(switched) << "at the switch";
            EXPECT_EQ(readFile(file), bytes);
            Logger::setFile({});

            const std::string text = readFile(log);
            const std::string line = "Failed to install hooks for " + cli.name + ": " + file.string() +
                                     " is left as it is: its " + member + " is " + kind;
            std::size_t lines = 0;
            for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
                ++lines;
            EXPECT_EQ(lines, 2u) << "one at launch, one at the switch:\n" << text;
            EXPECT_EQ(text.find("do not log me"), std::string::npos) << text;
            EXPECT_EQ(text.find("42424242"), std::string::npos) << text;
            fs::remove(file);
        }
    }
}

TEST_F(InstallDispatcherTests, AnEventOfAnotherKindInsideTheHooksIsNamedInTheLog) {
    makeFolder(".qwen");
    const std::string bytes = R"({"hooks": {"PreToolUse": {"command": "mine"}}})";
    write(".qwen/settings.json", bytes);
    const fs::path log = path("state/vidav.log");
    Logger::setFile(log);
    EXPECT_FALSE(ConfigInstaller::setEnabled("qwen", true, SettingsStore::defaults()));
    Logger::setFile({});
    EXPECT_EQ(readFile(path(".qwen/settings.json")), bytes);
    EXPECT_NE(
        readFile(log).find("Failed to install hooks for Qwen Code: " + path(".qwen/settings.json").string() +
                           " is left as it is: its \"hooks\".\"PreToolUse\" is an object"),
        std::string::npos)
        << readFile(log);
}

TEST_F(InstallDispatcherTests, OpenClawsFailedInstallNamesWhatFailedNotItsFolderAsAFile) {
    disableEverything();
    enable("openclaw");
    write(".openclaw/openclaw.json", "{not json");
    const fs::path log = path("state/vidav.log");
    Logger::setFile(log);
    EXPECT_FALSE(ConfigInstaller::install(SettingsStore::defaults()));
    Logger::setFile({});
    const std::string text = readFile(log);
    EXPECT_NE(text.find("Failed to install hooks for OpenClaw: " + path(".openclaw/openclaw.json").string() +
                        " is not valid JSON"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("not a regular file"), std::string::npos) << text;
}

// Copilot reads every file of its hooks folder and refuses, at each run, one without "hooks".
TEST_F(InstallDispatcherTests, SwitchingCopilotOffRemovesAHooksFileLeftWithOnlyItsVersion) {
    makeFolder(".copilot");
    const fs::path file = path(".copilot/hooks/vidav.json");
    ASSERT_TRUE(ConfigInstaller::setEnabled("copilot", true, SettingsStore::defaults()));
    ASSERT_TRUE(ConfigInstaller::isInstalled("copilot"));
    EXPECT_TRUE(ConfigInstaller::setEnabled("copilot", false, SettingsStore::defaults()));
    EXPECT_FALSE(fs::exists(file));

    // A file left so by an earlier switch goes at the next one.
    write(".copilot/hooks/vidav.json", "{\n  \"version\": 1\n}\n");
    EXPECT_TRUE(ConfigInstaller::setEnabled("copilot", false, SettingsStore::defaults()));
    EXPECT_FALSE(fs::exists(file));

    // What the user put beside our hooks keeps the file.
    const JSONValue mine = JSONValue::parse(R"({"type": "command", "bash": "mine"})");
    for (const bool besideTheHooks : {true, false}) {
        SCOPED_TRACE(besideTheHooks ? "a member beside the hooks" : "a hook of the user's");
        ASSERT_TRUE(ConfigInstaller::setEnabled("copilot", true, SettingsStore::defaults()));
        JSONValue root = json(".copilot/hooks/vidav.json");
        if (besideTheHooks)
            root["theirs"] = true;
        else
            root["hooks"]["agentStop"].push_back(mine);
        write(".copilot/hooks/vidav.json", root.dump(2));
        EXPECT_TRUE(ConfigInstaller::setEnabled("copilot", false, SettingsStore::defaults()));
        ASSERT_TRUE(fs::exists(file));
        EXPECT_FALSE(ConfigInstaller::isInstalled("copilot"));
        JSONValue expected = JSONValue{{"version", 1}};
        if (besideTheHooks)
            expected["theirs"] = true;
        else
            expected["hooks"]["agentStop"] = JSONValue::array({mine});
        EXPECT_EQ(json(".copilot/hooks/vidav.json"), expected);
        fs::remove(file);
    }
    for (const std::string& kept :
         {std::string("{\n  // mine\n  \"version\": 1\n}\n"), std::string("{\"version\": 2}")}) {
        write(".copilot/hooks/vidav.json", kept);
        EXPECT_TRUE(ConfigInstaller::setEnabled("copilot", false, SettingsStore::defaults()));
        EXPECT_EQ(readFile(file), kept);
    }
}

// --- Uninstall ---

class UninstallTests : public testing::InstallerHome {
protected:
    std::vector<ConfigInstaller::UninstallFailure>
    uninstall(const std::vector<std::string>& statusLineDirs = {}) {
        return ConfigInstaller::uninstall(*store, ConfigInstaller::allCLIs(*store), path(".vidav").string(),
                                          statusLineDirs, home.path().string());
    }
    void expectEverySwitchOff() const {
        for (const CLIConfig& cli : ConfigInstaller::allCLIs(*store))
            EXPECT_EQ(store->boolean("cli_enabled_" + cli.source), false) << cli.source;
        for (const std::string key : {"cli_enabled_opencode", "cli_enabled_claudechat",
                                      "cli_hooks_enabled_claude", "usageBridgeEnabled"})
            EXPECT_EQ(store->boolean(key), false) << key;
    }
    void addCustom(const std::string& name, const std::string& source, const std::string& file) const {
        ASSERT_TRUE(
            ConfigInstaller::addCustomCLI(*store, name, source, file, HookFormat::claude, "hooks").ok);
        enable(source);
    }
};

TEST_F(UninstallTests, WithNothingEnabledItRemovesTheWrapperAndBridgeAndSwitchesEverythingOff) {
    disableEverything();
    ASSERT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));
    store->setValue("usageBridgeEnabled", true);
    write(".vidav/sessions.json", "[]");

    EXPECT_TRUE(uninstall().empty());

    EXPECT_FALSE(fs::exists(path(".vidav/vidav-hook.sh")));
    EXPECT_FALSE(fs::exists(path(".vidav/vidav-bridge")));
    EXPECT_TRUE(fs::exists(path(".vidav/sessions.json")));
    expectEverySwitchOff();
}

TEST_F(UninstallTests, AnUnparseableClaudeSettingsFileKeepsTheBridgeAndNamesTheFolder) {
    disableEverything();
    ASSERT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));
    const std::string dir = path(".claude").string();
    write(".claude/settings.json", "{\"statusLine\": ");
    ASSERT_TRUE(
        ConfigInstaller::writeStatusLineStash(StashedStatusLine::absent(), dir, home.path().string()));

    const auto failures = uninstall({dir});

    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].cliName, "Claude Code");
    EXPECT_EQ(failures[0].reason,
              dir + "/settings.json is not valid JSON, so Quillmere left it alone; its status-line entry is "
                    "still there. Fix the syntax and uninstall again.");
    EXPECT_TRUE(fs::exists(path(".vidav/vidav-bridge")));
    EXPECT_FALSE(fs::exists(path(".vidav/vidav-hook.sh")));
    expectEverySwitchOff();
}

TEST_F(UninstallTests, FailuresComeBackSortedByNameThenReason) {
    disableEverything();
    addCustom("Zeta", "zeta", ".zeta/settings.json");
    addCustom("Alpha", "alpha", ".alpha/settings.json");
    write(".zeta/settings.json", "{\"hooks\": ");
    write(".alpha/settings.json", "{\"hooks\": ");
    const std::string second = path("b-claude").string();
    const std::string first = path("a-claude").string();
    for (const std::string& dir : {second, first}) {
        fs::create_directories(dir);
        testing::writeFile(dir + "/settings.json", "[1]");
        ASSERT_TRUE(
            ConfigInstaller::writeStatusLineStash(StashedStatusLine::absent(), dir, home.path().string()));
    }

    const auto failures = uninstall({second, first});

    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[0].cliName, "Alpha");
    EXPECT_EQ(failures[1].cliName, "Claude Code");
    EXPECT_TRUE(failures[1].reason.starts_with(first + "/settings.json")) << failures[1].reason;
    EXPECT_EQ(failures[2].cliName, "Claude Code");
    EXPECT_TRUE(failures[2].reason.starts_with(second + "/settings.json")) << failures[2].reason;
    EXPECT_EQ(failures[3].cliName, "Zeta");
    expectEverySwitchOff();
}

TEST_F(UninstallTests, ASecondUninstallStillReachesTheAgentsWhoseRemovalFailed) {
    disableEverything();
    addCustom("Mine", "mine", ".mine/settings.json");
    makeFolder(".mine");
    ASSERT_TRUE(ConfigInstaller::setEnabled("mine", true, SettingsStore::defaults()));
    const std::string installed = readFile(path(".mine/settings.json"));
    write(".mine/settings.json", installed + "}");

    ASSERT_EQ(uninstall().size(), 1u);
    EXPECT_EQ(store->boolean("cli_enabled_mine"), false);

    // The user fixes the syntax, as the sentence asks, and uninstalls again.
    write(".mine/settings.json", installed);
    EXPECT_TRUE(uninstall().empty());
    EXPECT_FALSE(ConfigInstaller::isHooksInstalled(row("mine")));
    const CLIConfig mine = row("mine");
    EXPECT_FALSE(ConfigInstaller::claudeHooksRemovable(&mine));
    EXPECT_FALSE(store->storedValue(std::string(ConfigInstaller::uninstallPendingSourcesKey)));
}

TEST_F(UninstallTests, AgentsSwitchedOffAndFilesWithoutOurEntriesAreLeftAlone) {
    disableEverything();
    makeFolder(".gemini");
    ASSERT_TRUE(ConfigInstaller::setEnabled("gemini", true, SettingsStore::defaults()));
    enable("gemini", false); // off: its entries stay
    enable("traecli");
    const std::string trae = "hooks:\n  - type: command # mine\n    command: mine.sh\n";
    write(".trae/traecli.yaml", trae);
    struct stat before {};
    ASSERT_EQ(::stat(path(".trae/traecli.yaml").c_str(), &before), 0);

    EXPECT_TRUE(uninstall().empty());

    EXPECT_TRUE(ConfigInstaller::isHooksInstalled(row("gemini")));
    struct stat after {};
    ASSERT_EQ(::stat(path(".trae/traecli.yaml").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(readFile(path(".trae/traecli.yaml")), trae);
}

TEST_F(UninstallTests, EnabledAgentsOfEveryKindLoseTheirEntries) {
    disableEverything();
    installNewClaude();
    for (const std::string source :
         {"claude", "gemini", "cursor", "traecli", "zcode", "hermes", "cline", "pi"})
        enable(source);
    for (const std::string folder :
         {".gemini", ".cursor", ".trae", ".zcode", ".hermes", "Documents/Cline", ".pi/agent"})
        makeFolder(folder);
    ASSERT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));
    for (const std::string source :
         {"claude", "gemini", "cursor", "traecli", "zcode", "hermes", "cline", "pi"})
        ASSERT_TRUE(ConfigInstaller::isInstalled(source)) << source;

    EXPECT_TRUE(uninstall().empty());

    for (const std::string source :
         {"claude", "gemini", "cursor", "traecli", "zcode", "hermes", "cline", "pi"})
        EXPECT_FALSE(ConfigInstaller::isInstalled(source)) << source;
    EXPECT_FALSE(ConfigInstaller::claudeHooksRemovable());
}

// The removers of the agents whose files are not Claude-style JSON, and what a failed removal must keep: a
// second writer that always gets in between our read and our write makes each of them fail.
TEST_F(UninstallTests, AFailedRemovalIsReportedStaysPendingKeepsTheSharedFilesAndIsRetried) {
    struct RemoverCase {
        std::string source;
        std::string name;
        std::string folder;
        std::string file;
    };
    const std::vector<RemoverCase> cases = {
        {"opencode", "OpenCode", ".config/opencode", ".config/opencode/opencode.json"},
        {"openclaw", "OpenClaw", ".openclaw", ".openclaw/openclaw.json"},
        {"traecli", row("traecli").name, ".trae", ".trae/traecli.yaml"},
        {"zcode", row("zcode").name, ".zcode", ".zcode/cli/config.json"},
        {"hermes", row("hermes").name, ".hermes", ".hermes/config.yaml"},
    };
    for (const RemoverCase& c : cases) {
        SCOPED_TRACE(c.source);
        disableEverything();
        store->removeValue(std::string(ConfigInstaller::uninstallPendingSourcesKey));
        ASSERT_TRUE(ConfigInstaller::install(SettingsStore::defaults())); // the wrapper and the bridge
        makeFolder(c.folder);
        enable(c.source);
        ASSERT_TRUE(ConfigInstaller::setEnabled(c.source, true, SettingsStore::defaults()));
        ASSERT_TRUE(ConfigInstaller::isInstalled(c.source));

        const fs::path file = path(c.file);
        AgentFile::setBeforeReplace([&](const fs::path& target) {
            if (target == file)
                testing::writeFile(file, readFile(file) + "\n");
        });
        EXPECT_FALSE(ConfigInstaller::setEnabled(c.source, false, SettingsStore::defaults()));
        EXPECT_TRUE(ConfigInstaller::isInstalled(c.source));

        enable(c.source);
        const auto failures = uninstall();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].cliName, c.name);
        EXPECT_NE(failures[0].reason.find(file.string()), std::string::npos) << failures[0].reason;
        EXPECT_EQ(store->storedValue(std::string(ConfigInstaller::uninstallPendingSourcesKey)),
                  JSONValue::array({c.source}));
        EXPECT_TRUE(fs::exists(path(".vidav/vidav-hook.sh")));
        EXPECT_TRUE(fs::exists(path(".vidav/vidav-bridge")));
        EXPECT_TRUE(ConfigInstaller::isInstalled(c.source));

        // Switched off by the first uninstall, the agent is still reached by the second.
        AgentFile::setBeforeReplace(nullptr);
        EXPECT_TRUE(uninstall().empty());
        EXPECT_FALSE(ConfigInstaller::isInstalled(c.source));
        EXPECT_EQ(readFile(file).find("--source"), std::string::npos);
        EXPECT_FALSE(store->storedValue(std::string(ConfigInstaller::uninstallPendingSourcesKey)));
        EXPECT_FALSE(fs::exists(path(".vidav/vidav-hook.sh")));
        EXPECT_FALSE(fs::exists(path(".vidav/vidav-bridge")));
    }
}

TEST_F(UninstallTests, AnExtensionThatCannotBeDeletedIsReportedAndStaysPending) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes from a read-only folder";
    disableEverything();
    makeFolder(".pi/agent");
    enable("pi");
    ASSERT_TRUE(ConfigInstaller::install(SettingsStore::defaults()));
    const fs::path folder = fs::path(ConfigInstaller::piExtensionPath()).parent_path();
    ::chmod(folder.c_str(), 0555);
    const auto failures = uninstall();
    ::chmod(folder.c_str(), 0755);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].cliName, "Pi");
    EXPECT_TRUE(fs::exists(ConfigInstaller::piExtensionPath()));
    EXPECT_TRUE(fs::exists(path(".vidav/vidav-hook.sh")));
    EXPECT_TRUE(uninstall().empty());
    EXPECT_FALSE(fs::exists(ConfigInstaller::piExtensionPath()));
}

} // namespace
} // namespace vidav
