#include "Vidav/SettingsUI/AgentsPage.h"

#include "../HookServer/HookServerHarness.h"
#include "../Installer/InstallerHome.h"
#include "../Installer/PythonCheck.h"
#include "PeerProcess.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "ZovirOrez/Status/StatusReplies.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vidav {
namespace {

/// python3's own parsers judge a file the installer wrote: `program` asserts over the file in sys.argv[1].
bool agentsPagePythonAccepts(const std::filesystem::path& file, const std::string& program) {
    const auto result = testing::runPython(program, {testing::readFile(file)});
    EXPECT_EQ(result.status, 0) << result.output;
    return result.status == 0;
}

/// A temporary home with the real installer behind the page: rows write real files on the installer queue.
class AgentsPageTests : public testing::InstallerHome {
protected:
    void SetUp() override {
        InstallerHome::SetUp();
        disableEverything();
    }
    void TearDown() override {
        hookServer.reset();
        page.reset();
        installer.waitUntilIdle();
        queue.runPending();
        InstallerHome::TearDown();
    }
    AgentsPage& openPage() {
        page = std::make_unique<AgentsPage>(AgentsPage::Services{
            l10n, *store, mutation, installer, walk,
            AgentsPage::CodexAnswers{nullptr, [this] { return connection; },
                                     [this] {
                                         settingAtReconcile.push_back(
                                             store->boolean("codexCLIAnswersEnabled").value_or(false));
                                     },
                                     nullptr},
            nullptr, nullptr, [] { return false; }, applyMode});
        return *page;
    }
    /// Lets queued installer work and walks finish and hands their results to the main thread.
    void settle() {
        for (int round = 0; round < 20; ++round) {
            installer.waitUntilIdle();
            walkQueue.waitUntilIdle();
            if (queue.runPending() == 0 && round > 2)
                return;
        }
    }
    bool hasRow(const std::string& source) const {
        return std::ranges::any_of(
            page->rows(), [&](const auto& candidate) { return candidate->inputs().source == source; });
    }
    /// Types `form` into the page's add form, as the fields report each edit.
    void fill(const CustomCLIForm& form) {
        page->setCustomName(form.name);
        page->setCustomSource(form.source);
        page->setCustomConfigPath(form.configPath);
        page->setCustomConfigKey(form.configKey);
        page->setCustomFormat(form.format);
    }
    /// The real hook server over a recording application, reading the page's store.
    void startHookServer() {
        hookServer = std::make_unique<HookServer>(
            hookApp, queue, io, VidavClock{[this] { return queue.now(); }}, *store,
            HookServer::Options{.log = [](Logger::Level, std::string_view) {}});
        ASSERT_TRUE(hookServer->start().has_value());
    }
    /// Runs the real bridge for `source` with `payload` and returns what it printed once it ended.
    std::string runBridge(const std::string& source, const std::string& payload) {
        testing::BridgeChild bridge({"--source", source}, payload);
        EXPECT_TRUE(testing::pumpUntil(queue, [&] { return bridge.exited(); }));
        return bridge.standardOutput();
    }
    CLIStatusRow& row(const std::string& source) {
        for (const auto& candidate : page->rows())
            if (candidate->inputs().source == source)
                return *candidate;
        ADD_FAILURE() << "no row " << source;
        return *page->rows().front();
    }

    ManualMainQueue queue;
    InstallerQueue installer{queue, *store};
    SerialQueue walkQueue{"walk-test"};
    CLIStatusWalk walk{queue, [this](std::function<void()> work) { walkQueue.async(std::move(work)); }};
    AgentHookMutation mutation;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    CodexCLIConnectionState connection = CodexCLIConnectionState::disconnected;
    std::vector<bool> settingAtReconcile;
    /// The stored mode each time the page applied one to the cards; `applyMode` null: no application state.
    std::vector<std::string> modesApplied;
    std::function<void()> applyMode = [this] {
        modesApplied.push_back(store->string("pluginSessionMode").value_or("<none>"));
    };
    std::unique_ptr<AgentsPage> page;
    IoThread io;
    testing::RecordingAppState hookApp;
    std::unique_ptr<HookServer> hookServer;
};

TEST_F(AgentsPageTests, RowsLeaveOutVirareAndEndWithOpenCode) {
    openPage();
    ASSERT_FALSE(page->rows().empty());
    for (const auto& candidate : page->rows())
        EXPECT_NE(candidate->inputs().source, "virare");
    EXPECT_EQ(page->rows().back()->inputs().source, "opencode");
    EXPECT_EQ(page->rowIdentity(*page->rows().back()), "opencode-0");
    CLIConfig relative;
    relative.configPath = "foo/settings.json";
    EXPECT_EQ(AgentsPage::shownConfigPath(relative), "~/foo/settings.json");
    relative.configPath = "~/x.json";
    EXPECT_EQ(AgentsPage::shownConfigPath(relative), "~/x.json");
}

// "npm install -g @openai/codex" puts codex on PATH; Codex makes its home only when it first runs.
TEST_F(AgentsPageTests, CodexOnPathIsOfferedBeforeItsHomeExistsAndSwitchingOnMakesIt) {
    testing::ScopedVariable pathVariable("PATH");
    const char* original = std::getenv("PATH");
    const std::string pythonPath = original ? original : "/usr/bin:/bin";
    const std::string bin = path("bin").string();
    write("bin/codex", "#!/bin/sh\n");
    write("notes/codex", "not a program");
    std::filesystem::permissions(path("bin/codex"), std::filesystem::perms::owner_all);
    EXPECT_FALSE(ConfigInstaller::codexOnPath(path("notes").string() + ":relative/bin"))
        << "a file that is no program, and a relative folder, are no Codex";
    ::setenv("PATH", (path("notes").string() + ":" + bin).c_str(), 1);
    EXPECT_TRUE(ConfigInstaller::codexOnPath());
    ASSERT_FALSE(std::filesystem::exists(path(".codex")));
    openPage();
    CLIStatusRow& codex = row("codex");
    ASSERT_TRUE(codex.showsSwitch());
    EXPECT_TRUE(codex.showsCodexEnable());
    EXPECT_NE(codex.statusLine(), CLIStatusRow::StatusLine::notDetected);
    codex.changeEnabled(true);
    settle();
    EXPECT_TRUE(codex.enabled());
    EXPECT_TRUE(codex.installedNow());
    EXPECT_EQ(page->statusMessage(), "");
    ::setenv("PATH", pythonPath.c_str(), 1); // the checks run Python
    EXPECT_TRUE(agentsPagePythonAccepts(path(".codex/hooks.json"),
                                        "import json,sys; d=json.load(open(sys.argv[1]));"
                                        "assert any('vidav' in h['command'] for g in d['hooks']['Stop']"
                                        " for h in g['hooks'])"));
    EXPECT_TRUE(agentsPagePythonAccepts(path(".codex/config.toml"),
                                        "import tomllib,sys; d=tomllib.load(open(sys.argv[1],'rb'));"
                                        "assert d['features']['hooks'] is True"));

    ::setenv("PATH", path("notes").string().c_str(), 1);
    std::filesystem::remove_all(path(".codex"));
    EXPECT_FALSE(ConfigInstaller::cliExists("codex", false)) << "neither on PATH nor a home: not detected";
}

TEST_F(AgentsPageTests, CodexFlipMovesTheSwitchOnlyWhenTheWriteEnds) {
    makeFolder(".codex");
    openPage();
    CLIStatusRow& codex = row("codex");
    ASSERT_TRUE(codex.showsSwitch());
    EXPECT_TRUE(codex.showsCodexEnable());
    codex.changeEnabled(true);
    EXPECT_TRUE(codex.changing());
    EXPECT_FALSE(codex.enabled());
    // Another row's flip meanwhile is dropped.
    makeFolder(".gemini");
    CLIStatusRow& claude = row("claude");
    const bool claudeBefore = claude.enabled();
    claude.changeEnabled(!claudeBefore);
    EXPECT_EQ(claude.enabled(), claudeBefore);
    page->reinstall();
    settle();
    EXPECT_TRUE(codex.enabled());
    EXPECT_FALSE(codex.changing());
    EXPECT_TRUE(codex.installedNow());
    EXPECT_FALSE(codex.showsCodexEnable());
    EXPECT_EQ(page->statusMessage(), "");
    EXPECT_TRUE(page->cliStatuses().at("codex"));
    EXPECT_TRUE(agentsPagePythonAccepts(path(".codex/config.toml"),
                                        "import tomllib,sys; d=tomllib.load(open(sys.argv[1],'rb'));"
                                        "assert d['features']['hooks'] is True"));
}

TEST_F(AgentsPageTests, AFileThatDoesNotParseRecordsInstallFailed) {
    makeFolder(".gemini");
    write(".gemini/settings.json", "{ not json");
    openPage();
    row("gemini").changeEnabled(true);
    settle();
    EXPECT_EQ(mutation.failure("gemini"), "install_failed");
    EXPECT_FALSE(row("gemini").installedNow());
}

TEST_F(AgentsPageTests, AHooksMemberOfAnotherKindRecordsInstallFailedAndStaysByteForByte) {
    const std::string bytes = "{\n  \"hooks\": [\"mine\"]\n}\n";
    write(".qwen/settings.json", bytes);
    openPage();
    row("qwen").changeEnabled(true);
    settle();
    EXPECT_EQ(mutation.failure("qwen"), "install_failed");
    EXPECT_FALSE(row("qwen").installedNow());
    EXPECT_EQ(testing::readFile(path(".qwen/settings.json")), bytes);
}

TEST_F(AgentsPageTests, ClaudeSessionsSwitchChangesNoFile) {
    makeFolder(".claude");
    openPage();
    CLIStatusRow& claude = row("claude");
    claude.changeEnabled(!claude.enabled());
    EXPECT_FALSE(mutation.isBusy());
    EXPECT_FALSE(std::filesystem::exists(path(".claude/settings.json")));
}

TEST_F(AgentsPageTests, RemoveHooksStaysAfterAFailedRemoval) {
    makeFolder(".claude");
    openPage();
    mutation.setFailure("claude", "hooks_remove_failed");
    CLIStatusRow& claude = row("claude");
    EXPECT_FALSE(claude.hooksPresent());
    EXPECT_TRUE(claude.canRemoveHooks());
    EXPECT_FALSE(claude.showsHooksCaption());
}

TEST_F(AgentsPageTests, ANewWalkValueReplacesTheRowsReadBack) {
    makeFolder(".gemini");
    openPage();
    row("gemini").changeEnabled(true);
    settle();
    EXPECT_TRUE(row("gemini").installedNow());
    // The files are taken away behind the page's back; the next walk says so.
    std::filesystem::remove(path(".gemini/settings.json"));
    page->refreshCLIStatuses(true);
    settle();
    EXPECT_FALSE(row("gemini").installedNow());
}

TEST_F(AgentsPageTests, AnAbsentAgentHasNoSwitch) {
    store->setValue("cli_enabled_gemini", true);
    openPage();
    EXPECT_FALSE(row("gemini").showsSwitch());
    EXPECT_EQ(row("gemini").statusLine(), CLIStatusRow::StatusLine::notDetected);
}

TEST_F(AgentsPageTests, ReinstallClearsOnlyTheFailuresOfRowsWithHooksOn) {
    makeFolder(".gemini");
    store->setValue("cli_enabled_gemini", true);
    mutation.setFailure("gemini", "install_failed");
    mutation.setFailure("cursor", "install_failed");
    openPage();
    page->reinstall();
    settle();
    EXPECT_EQ(mutation.failure("gemini"), std::nullopt);
    EXPECT_EQ(mutation.failure("cursor"), "install_failed");
    EXPECT_EQ(page->statusMessage(), "Hooks installed");
    EXPECT_EQ(page->refreshKey(), 1);
    EXPECT_EQ(page->rowIdentity(*page->rows().back()), "opencode-1");
}

TEST_F(AgentsPageTests, ReinstallReadsClaudesHooksAsInstalledWhateverItsVersionLetsItTake) {
    // Without a Claude Code tool to ask, the events newer tools take are left out; what was written is the
    // complete install for this one, and the row must say so. With a new tool every event is written.
    for (const bool newTool : {false, true}) {
        SCOPED_TRACE(newTool ? "a new Claude Code" : "no Claude Code tool found");
        std::filesystem::remove_all(path(".claude"));
        std::filesystem::remove_all(path(".local"));
        ConfigInstaller::resetClaudeVersionCache();
        if (newTool)
            installNewClaude();
        makeFolder(".claude");
        enable("claude");
        store->setValue("cli_hooks_enabled_claude", true);
        openPage();
        page->reinstall();
        settle();
        EXPECT_EQ(page->statusMessage(), "Hooks installed");
        EXPECT_TRUE(page->cliStatuses().at("claude"));
        EXPECT_TRUE(row("claude").installedNow());
        EXPECT_TRUE(row("claude").hooksPresent());
        const std::string written = testing::readFile(path(".claude/settings.json"));
        EXPECT_EQ(written.find("PermissionDenied") != std::string::npos, newTool) << written;
    }
}

TEST_F(AgentsPageTests, UninstallRemovesEveryEntryOfOurs) {
    makeFolder(".gemini");
    makeFolder(".codex");
    makeFolder(".claude");
    makeFolder(".trae");
    // JSON, TOML and YAML files, Claude's among them.
    const std::array<const char*, 4> agents{"gemini", "codex", "claude", "traecli"};
    for (const char* source : agents)
        store->setValue(std::string("cli_enabled_") + source, true);
    write(".codex/hooks.json", R"({"hooks":{"Stop":[{"hooks":[{"type":"command","command":"mine"}]}]}})");
    // A YAML agent's file with a setting of the user's own beside the hooks we add.
    write(".trae/traecli.yaml", "model: mine\n");
    openPage();
    page->reinstall();
    settle();
    for (const char* source : agents)
        ASSERT_TRUE(page->cliStatuses().at(source)) << source;
    EXPECT_TRUE(agentsPagePythonAccepts(path(".trae/traecli.yaml"),
                                        "import yaml,sys; d=yaml.safe_load(open(sys.argv[1]));"
                                        "assert d['model']=='mine' and '.vidav/' in str(d['hooks'])"));
    page->uninstall();
    settle();
    EXPECT_EQ(page->statusMessage(), "Hooks uninstalled");
    EXPECT_FALSE(page->statusIsError());
    for (const char* source : agents)
        EXPECT_FALSE(page->cliStatuses().at(source)) << source;
    EXPECT_TRUE(agentsPagePythonAccepts(path(".claude/settings.json"),
                                        "import json,sys; t=json.dumps(json.load(open(sys.argv[1])));"
                                        "assert '.vidav/' not in t"));
    EXPECT_TRUE(agentsPagePythonAccepts(path(".trae/traecli.yaml"),
                                        "import yaml,sys; d=yaml.safe_load(open(sys.argv[1]));"
                                        "assert d['model']=='mine' and '.vidav/' not in str(d)"));
    EXPECT_TRUE(agentsPagePythonAccepts(path(".gemini/settings.json"),
                                        "import json,sys; t=json.dumps(json.load(open(sys.argv[1])));"
                                        "assert '.vidav/' not in t"));
    EXPECT_TRUE(agentsPagePythonAccepts(path(".codex/hooks.json"),
                                        "import json,sys; t=json.dumps(json.load(open(sys.argv[1])));"
                                        "assert '.vidav/' not in t and 'mine' in t"));
}

TEST_F(AgentsPageTests, CodexAnswersRowFollowsItsSettingAndConnection) {
    openPage();
    EXPECT_FALSE(page->codexAdvancedOpen());
    CodexCLIAnswersSettingsRow answers = page->codexAnswersRow();
    EXPECT_FALSE(answers.showsStatus());
    EXPECT_EQ(answers.socketLine(l10n), std::nullopt);
    page->setCodexCLIAnswersEnabled(true);
    connection = CodexCLIConnectionState::connecting;
    answers = page->codexAnswersRow();
    EXPECT_EQ(l10n[answers.statusKey()], "Checking…");
    EXPECT_EQ(answers.socketLine(l10n), std::nullopt);
    for (auto state : {CodexCLIConnectionState::disconnected, CodexCLIConnectionState::unavailable}) {
        connection = state;
        answers = page->codexAnswersRow();
        EXPECT_EQ(l10n[answers.statusKey()], "No shared server connected");
        EXPECT_EQ(answers.socketLine(l10n), "Looked for ~/.codex/app-server-control/app-server-control.sock");
    }
    ::setenv("CODEX_HOME", "/opt/codex-home", 1);
    EXPECT_EQ(page->codexAnswersRow().socketLine(l10n),
              "Looked for /opt/codex-home/app-server-control/app-server-control.sock");
    ::unsetenv("CODEX_HOME");
    page->setCodexCLIAnswersEnabled(false);
    EXPECT_EQ(settingAtReconcile, (std::vector<bool>{true, false}));
    // The disclosure opens by the setting at creation only.
    EXPECT_FALSE(page->codexAdvancedOpen());
    store->setValue("codexCLIAnswersEnabled", true);
    openPage();
    EXPECT_TRUE(page->codexAdvancedOpen());
}

// --- The user's own agents

TEST_F(AgentsPageTests, AddRejectsInTheInstallersOrderWritingNothingAndKeepingTheForm) {
    openPage();
    struct Case {
        CustomCLIForm form;
        std::string message;
    };
    const std::vector<Case> cases{
        {{" \n", "", "", "", HookFormat::claude}, "Name cannot be empty"},
        {{"My Tool", " ", "", "hooks", HookFormat::claude}, "Source cannot be empty"},
        {{"My Tool", "my tool", "", "hooks", HookFormat::claude}, "Source must use [a-z0-9_-]"},
        {{"My Tool", "mytool", " ", "hooks", HookFormat::flat}, "Config path cannot be empty"},
        {{"My Tool", "claude", ".mytool/settings.json", " ", HookFormat::claude},
         "Config key cannot be empty"},
        {{"My Tool", " Claude ", ".mytool/settings.json", "hooks", HookFormat::nested},
         "Source 'claude' is already built-in"},
        {{"My Tool", "opencode", ".mytool/settings.json", "hooks", HookFormat::claude},
         "Source 'opencode' is already built-in"},
        {{"My Tool", "claudechat", ".mytool/settings.json", "hooks", HookFormat::copilot},
         "Source 'claudechat' is already built-in"},
    };
    for (const Case& rejected : cases) {
        SCOPED_TRACE(rejected.message);
        fill(rejected.form);
        page->addCustomCLI();
        settle();
        EXPECT_EQ(page->statusMessage(), rejected.message);
        EXPECT_TRUE(page->statusIsError());
        EXPECT_EQ(page->customForm(), rejected.form);
        EXPECT_TRUE(page->customCLIConfigs().empty());
        EXPECT_FALSE(mutation.isBusy());
        EXPECT_EQ(page->refreshKey(), 0);
    }
    EXPECT_EQ(store->boolean("cli_enabled_claude"), false) << "a rejected built-in source is not switched on";
    EXPECT_FALSE(std::filesystem::exists(path(".mytool")));
}

TEST_F(AgentsPageTests, AddStoresTheAgentSwitchesItOnWritesItsHooksAndEmptiesTheForm) {
    // The install folder the launch made, which a switched-on agent's write puts the bridge in.
    makeFolder(".vidav");
    // The user's own setting beside the hooks we add.
    write(".mytool/settings.json", R"({"theme": "dark"})");
    openPage();
    fill({"My Tool", " MyTool ", ".mytool/settings.json", "hooks", HookFormat::claude});
    page->addCustomCLI();
    EXPECT_EQ(page->statusMessage(), "Custom CLI saved");
    EXPECT_FALSE(page->statusIsError());
    EXPECT_EQ(page->customForm(), CustomCLIForm{});
    EXPECT_TRUE(mutation.isBusy()) << "the hooks are written on the installer queue";
    settle();
    EXPECT_FALSE(mutation.isBusy());
    ASSERT_EQ(
        page->customCLIConfigs(),
        (std::vector<CustomCLIConfig>{{"My Tool", "mytool", ".mytool/settings.json", "claude", "hooks"}}));
    EXPECT_EQ(store->boolean("cli_enabled_mytool"), true);
    EXPECT_TRUE(hasRow("mytool"));
    EXPECT_EQ(page->refreshKey(), 1);
    EXPECT_TRUE(page->cliStatuses().at("mytool"));
    EXPECT_TRUE(agentsPagePythonAccepts(path(".mytool/settings.json"),
                                        "import json,sys; d=json.load(open(sys.argv[1]));"
                                        "c=d['hooks']['SessionStart'][0]['hooks'][0]['command'];"
                                        "assert d['theme']=='dark' and '.vidav/' in c and 'mytool' in c"));

    // The command written, run as the agent runs it, reaches the real hook server as the new agent's.
    startHookServer();
    const JSONValue settings = json(".mytool/settings.json");
    const std::string command =
        settings["hooks"]["SessionStart"][0]["hooks"][0]["command"].get<std::string>();
    write("start.json", R"({"hook_event_name":"SessionStart","session_id":"mine-1","cwd":"/tmp"})");
    write("run.sh", command + " < '" + path("start.json").string() + "' > '" + path("ran.log").string() +
                        "' 2>&1; touch '" + path("ran").string() + "'\n");
    ASSERT_EQ(std::system(("sh '" + path("run.sh").string() + "' &").c_str()), 0);
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return std::filesystem::exists(path("ran")); }));
    ASSERT_EQ(hookApp.events.size(), 1u) << command << "\n" << testing::readFile(path("ran.log"));
    EXPECT_EQ(hookApp.events[0].eventName, "SessionStart");
    EXPECT_EQ(hookApp.events[0].rawJSON.value("_source", ""), "mytool");
}

TEST_F(AgentsPageTests, AddingAnExistingSourceReplacesItInPlace) {
    openPage();
    for (const auto& [name, source, file] : std::array<std::array<const char*, 3>, 3>{
             {{"One", "one", ".one/a.json"}, {"Two", "two", ".two/a.json"}, {"Uno", "ONE", ".uno/b.json"}}}) {
        fill({name, source, file, "hooks", HookFormat::flat});
        page->addCustomCLI();
        settle();
        EXPECT_EQ(page->statusMessage(), "Custom CLI saved");
    }
    const std::vector<CustomCLIConfig> stored = page->customCLIConfigs();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], (CustomCLIConfig{"Uno", "one", ".uno/b.json", "flat", "hooks"}));
    EXPECT_EQ(stored[1].source, "two");
}

TEST_F(AgentsPageTests, RemoveTakesOurEntriesOutAndForgetsTheAgentLeavingTheStatusLine) {
    write(".mytool/settings.json", R"({"theme": "dark"})");
    openPage();
    fill({"My Tool", "mytool", "~/.mytool/settings.json", "hooks", HookFormat::claude});
    page->addCustomCLI();
    settle();
    ASSERT_TRUE(hasRow("mytool"));
    ASSERT_NE(testing::readFile(path(".mytool/settings.json")).find(".vidav/"), std::string::npos);
    ASSERT_EQ(AgentsPage::customCLICaption(page->customCLIConfigs().at(0)),
              "mytool \u00B7 ~/.mytool/settings.json");
    EXPECT_EQ(page->removeLabel(page->customCLIConfigs().at(0)), "Remove My Tool");

    page->removeCustomCLI("mytool");
    EXPECT_TRUE(mutation.isBusy());
    settle();
    EXPECT_FALSE(mutation.isBusy());
    EXPECT_TRUE(page->customCLIConfigs().empty());
    EXPECT_FALSE(hasRow("mytool"));
    EXPECT_EQ(store->boolean("cli_enabled_mytool"), false);
    EXPECT_EQ(page->refreshKey(), 2);
    EXPECT_EQ(page->statusMessage(), "Custom CLI saved") << "the status line is the add's, unchanged";
    EXPECT_TRUE(agentsPagePythonAccepts(path(".mytool/settings.json"),
                                        "import json,sys; d=json.load(open(sys.argv[1]));"
                                        "assert d['theme']=='dark' and '.vidav/' not in json.dumps(d)"));
}

TEST_F(AgentsPageTests, AnEntryOfAnUnknownTemplateIsListedWithoutAHookRowAndCanBeRemoved) {
    store->setValue("custom_cli_configs_v1",
                    R"([{"name":"Odd","source":"odd","configPath":".odd/x.json","format":"teleport",)"
                    R"("configKey":"hooks"}])");
    openPage();
    ASSERT_EQ(page->customCLIConfigs().size(), 1u);
    EXPECT_FALSE(hasRow("odd"));
    page->removeCustomCLI("odd");
    settle();
    EXPECT_TRUE(page->customCLIConfigs().empty());
}

TEST_F(AgentsPageTests, AddAndRemoveDoNothingWhileAHookWriteRuns) {
    openPage();
    fill({"Keep", "keep", ".keep/a.json", "hooks", HookFormat::claude});
    page->addCustomCLI();
    settle();
    ASSERT_EQ(page->customCLIConfigs().size(), 1u);
    page->refreshCLIStatuses(false);
    settle();

    ASSERT_TRUE(mutation.begin(std::string("codex")));
    const CustomCLIForm typed{"Other", "other", ".other/a.json", "hooks", HookFormat::nested};
    fill(typed);
    page->addCustomCLI();
    page->removeCustomCLI("keep");
    settle();
    EXPECT_EQ(page->customForm(), typed);
    EXPECT_EQ(page->customCLIConfigs().size(), 1u);
    EXPECT_EQ(store->boolean("cli_enabled_keep"), true);
    EXPECT_EQ(store->storedValue("cli_enabled_other"), std::nullopt);
    EXPECT_EQ(page->refreshKey(), 1);
    EXPECT_EQ(mutation.writingSource(), "codex") << "the row's write is left as it was";
    mutation.setBusy(false);
    mutation.setWritingSource(std::nullopt);
}

// --- Sessions, auto-approve, folders

TEST_F(AgentsPageTests, OnlyAnotherSubSessionModeIsAppliedAndWithoutStateItIsOnlyStored) {
    openPage();
    EXPECT_EQ(page->pluginSessionMode(), "merge");
    page->setPluginSessionMode("merge");
    EXPECT_EQ(store->storedValue("pluginSessionMode"), std::nullopt);
    page->setPluginSessionMode("hide");
    page->setPluginSessionMode("hide");
    page->setPluginSessionMode("separate");
    EXPECT_EQ(modesApplied, (std::vector<std::string>{"hide", "separate"})) << "stored before it is applied";
    // A value no option stands for is still left for another.
    store->setValue("pluginSessionMode", "bogus");
    EXPECT_EQ(page->pluginSessionMode(), "bogus");
    page->setPluginSessionMode("merge");
    EXPECT_EQ(modesApplied.size(), 3u);

    modesApplied.clear();
    applyMode = nullptr;
    openPage();
    page->setPluginSessionMode("hide");
    EXPECT_EQ(store->string("pluginSessionMode"), "hide");
    EXPECT_TRUE(modesApplied.empty());

    // Tool history: any stored number is the one in force, offered or not.
    EXPECT_EQ(page->maxToolHistory(), 20);
    store->setValue("maxToolHistory", 30);
    EXPECT_EQ(page->maxToolHistory(), 30);
    page->setMaxToolHistory(50);
    EXPECT_EQ(store->integer("maxToolHistory"), 50);
}

TEST_F(AgentsPageTests, AutoApproveSwitchesKeepTheListSortedAndEveryNameNotOffered) {
    openPage();
    struct Case {
        const char* stored;
        const char* tool;
        bool on;
        const char* expected;
    };
    for (const Case& flip : std::initializer_list<Case>{
             {"TodoWrite,TaskCreate", "TaskGet", true, "TaskCreate,TaskGet,TodoWrite"},
             {"TaskCreate,TaskGet,TodoWrite", "TaskGet", false, "TaskCreate,TodoWrite"},
             // A piece with a blank is a name of its own: neither TaskGet nor trimmed to it.
             {"TaskCreate, TaskGet", "TodoRead", true, " TaskGet,TaskCreate,TodoRead"},
             {"TaskCreate, TaskGet", "TaskGet", true, " TaskGet,TaskCreate,TaskGet"},
             {"Bash,,MyOwnTool,Bash", "TaskStop", true, "Bash,MyOwnTool,TaskStop"},
             {"Bash,ExitPlanMode", "ExitPlanMode", false, "Bash"},
             {"", "EnterPlanMode", true, "EnterPlanMode"},
         }) {
        SCOPED_TRACE(std::string(flip.stored) + " " + flip.tool);
        store->setValue("autoApproveTools", flip.stored);
        page->setAutoApproves(flip.tool, flip.on);
        EXPECT_EQ(store->string("autoApproveTools"), flip.expected);
        EXPECT_EQ(page->autoApproves(flip.tool), flip.on);
    }
    store->setValue("autoApproveTools", "TaskCreate, TaskGet");
    EXPECT_TRUE(page->autoApproves("TaskCreate"));
    EXPECT_FALSE(page->autoApproves("TaskGet"));
}

TEST_F(AgentsPageTests, TheHookServerAllowsASwitchedOnToolAtOnceAndDropsAnExcludedFolder) {
    openPage();
    startHookServer();
    store->setValue("cli_enabled_claude", true); // a switched-off agent's events are not followed at all
    store->setValue("autoApproveTools", "TodoWrite");
    page->setAutoApproves("TaskGet", true);
    const auto ask = [](const std::string& tool) {
        return R"({"hook_event_name":"PermissionRequest","session_id":"s1","cwd":"/tmp/p","tool_name":")" +
               tool + R"(","tool_input":{}})";
    };
    const std::string allowed = runBridge("claude", ask("TaskGet"));
    EXPECT_NE(allowed.find(R"("behavior":"allow")"), std::string::npos) << allowed;
    EXPECT_TRUE(hookApp.held.empty());
    EXPECT_EQ(hookServer->heldConnectionCount(), 0u);
    // A tool left off is asked about.
    testing::BridgeChild asked({"--source", "claude"}, ask("TaskList"));
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return hookApp.held.size() == 1; }));
    hookApp.held[0].continuation.resume(std::string(StatusReplies::deny));
    ASSERT_TRUE(testing::pumpUntil(queue, [&] { return asked.exited(); }));

    page->setExcludedHookCwdSubstrings(".claude-mem,/skip me");
    EXPECT_EQ(store->string("excludedHookCwdSubstrings"), ".claude-mem,/skip me") << "stored as typed";
    const auto stop = [](const std::string& cwd) {
        return R"({"hook_event_name":"Stop","session_id":"s2","cwd":")" + cwd + R"("})";
    };
    (void)runBridge("claude", stop("/home/u/skip me/x"));
    (void)runBridge("claude", stop("/home/u/p/.claude-mem"));
    EXPECT_TRUE(hookApp.events.empty());
    (void)runBridge("claude", stop("/home/u/skip/x"));
    ASSERT_EQ(hookApp.events.size(), 1u);
}

TEST_F(AgentsPageTests, TheClaudeFolderInUseFollowsTheFieldAsItIsTyped) {
    openPage();
    EXPECT_EQ(page->claudeConfigDirInUse(), "~/.claude") << "nothing found: the usual place";
    makeFolder(".config/claude/projects");
    struct Case {
        const char* typed;
        std::string shown;
    };
    for (const Case& typing : std::initializer_list<Case>{
             {"", "~/.config/claude"},
             {"~", "~"},
             {"~/w", "~/w"},
             {"~/work/claude/", "~/work/claude"},
             {"  ~/work/claude//  ", "~/work/claude"},
             {"work/claude", "~/.config/claude"},
             {"/", "~/.config/claude"},
             {"/opt/claude-conf", "/opt/claude-conf"},
         }) {
        SCOPED_TRACE(typing.typed);
        page->setClaudeConfigDir(typing.typed);
        EXPECT_EQ(page->claudeConfigDir(), typing.typed);
        EXPECT_EQ(page->claudeConfigDirInUse(), typing.shown);
    }
    // Every other reader follows too.
    page->setClaudeConfigDir("~/work/claude/");
    EXPECT_EQ(ClaudeConfigPaths::configDir(), path("work/claude").string());
    EXPECT_EQ(l10n.format("claude_config_dir_resolved", {page->claudeConfigDirInUse()}),
              "Currently using: ~/work/claude");
}

/// Settings whose secrets the keyring could not take: each key named in `forgotten` lasts this run only.
class KeyringAwaySettings final : public SettingsBackend {
public:
    std::optional<JSONValue> storedValue(const std::string& key) const override {
        const auto found = values.find(key);
        return found == values.end() ? std::nullopt : std::optional<JSONValue>(found->second);
    }
    void setValue(const std::string& key, JSONValue value) override { values[key] = std::move(value); }
    void removeValue(const std::string& key) override { values.erase(key); }
    bool keptForThisRunOnly(const std::string& key) const override {
        return forgotten.contains(key) && values.contains(key);
    }
    bool unreadableForThisRun(const std::string& key) const override {
        return forgotten.contains(key) && !values.contains(key);
    }

    std::map<std::string, JSONValue> values;
    std::set<std::string> forgotten;
};

TEST_F(AgentsPageTests, TheWebhookURLSaysWhenItIsNotUsedAndWhenItWillNotOutlastTheRun) {
    KeyringAwaySettings settings;
    AgentsPage webhookPage(AgentsPage::Services{
        l10n, settings, mutation, installer, walk, {}, nullptr, nullptr, [] { return false; }, nullptr});
    struct Case {
        const char* url;
        bool refused;
    };
    for (const Case& each :
         {Case{"", false}, Case{"https://hooks.example.net/in", false},
          Case{"http://127.0.0.1:9/hooks", false}, Case{"http://localhost/x", false},
          Case{"http://hooks.example.net/in?token=1", true}, Case{"ftp://example.net/", false}}) {
        webhookPage.setWebhookURL(each.url);
        EXPECT_EQ(webhookPage.webhookURLRefusal(), each.refused ? l10n["webhook_url_refused_http"] : "")
            << each.url;
    }
    EXPECT_NE(l10n["webhook_url_refused_http"].find("https"), std::string::npos);

    EXPECT_EQ(webhookPage.webhookURLKeptForThisRunOnly(), "");
    settings.forgotten.insert("webhookURL");
    EXPECT_EQ(webhookPage.webhookURLKeptForThisRunOnly(), l10n["webhook_url_memory_only"]);
    EXPECT_NE(l10n["webhook_url_memory_only"], "webhook_url_memory_only") << "the text is there";
}

TEST_F(AgentsPageTests, AWebhookLeftOnWhoseURLTheKeyringCannotGiveReadsOffUntilTurnedOnAgain) {
    const auto page = [&](KeyringAwaySettings& settings) {
        return std::make_unique<AgentsPage>(AgentsPage::Services{
            l10n, settings, mutation, installer, walk, {}, nullptr, nullptr, [] { return false; }, nullptr});
    };
    const struct {
        const char* what;
        bool keyringAway;
        std::optional<std::string> url;
        bool readsOn;
    } cases[] = {
        {"the keyring away and no URL", true, std::nullopt, false},
        {"the keyring away, a URL typed in the clear by an older version", true, "https://a.example/in",
         true},
        {"the keyring there and no URL", false, std::nullopt, true},
        {"the keyring there and a URL", false, "https://a.example/in", true},
    };
    for (const auto& each : cases) {
        KeyringAwaySettings settings;
        settings.values["webhookEnabled"] = true;
        if (each.url)
            settings.values["webhookURL"] = *each.url;
        if (each.keyringAway)
            settings.forgotten.insert("webhookURL");
        const auto shown = page(settings);
        EXPECT_EQ(shown->webhookEnabled(), each.readsOn) << each.what;
        EXPECT_EQ(shown->webhookOffWithoutURL(), each.readsOn ? "" : l10n["webhook_url_unread"]) << each.what;
    }
    EXPECT_NE(l10n["webhook_url_unread"], "webhook_url_unread") << "the text is there";

    // Turned on again, it reads on: the URL typed now is kept for this run. The stored switch never moved.
    KeyringAwaySettings settings;
    settings.values["webhookEnabled"] = true;
    settings.forgotten.insert("webhookURL");
    const auto shown = page(settings);
    ASSERT_FALSE(shown->webhookEnabled());
    EXPECT_EQ(settings.values.at("webhookEnabled"), true);
    shown->setWebhookEnabled(true);
    EXPECT_TRUE(shown->webhookEnabled());
    EXPECT_EQ(shown->webhookOffWithoutURL(), "");
    shown->setWebhookEnabled(false);
    EXPECT_FALSE(shown->webhookEnabled());
    EXPECT_EQ(shown->webhookOffWithoutURL(), "") << "off by the user's hand";
}

/// A loopback webhook receiver: python3's own HTTP server, each posted body one line of `out`.
class PythonWebhookReceiver {
public:
    explicit PythonWebhookReceiver(const std::filesystem::path& folder)
        : out_(folder / "posts.txt"), portFile_(folder / "port.txt"),
          peer_({"/usr/bin/python3", "-c",
                 "import http.server,os,sys\n"
                 "out,portFile=sys.argv[1],sys.argv[2]\n"
                 "class H(http.server.BaseHTTPRequestHandler):\n"
                 "  def do_POST(self):\n"
                 "    body=self.rfile.read(int(self.headers.get('Content-Length','0')))\n"
                 "    with open(out,'ab') as f: f.write(body.replace(b'\\n',b' ')+b'\\n')\n"
                 "    self.send_response(200); self.send_header('Content-Length','0'); self.end_headers()\n"
                 "  def log_message(self,*a): pass\n"
                 "s=http.server.HTTPServer(('127.0.0.1',0),H)\n"
                 "open(portFile+'.new','w').write(str(s.server_address[1])); "
                 "os.rename(portFile+'.new',portFile)\n"
                 "s.serve_forever()\n",
                 out_.string(), portFile_.string()},
                {}, folder / "receiver.log") {}

    /// The port it listens on, once it does; 0 when it never came up.
    int port(ManualMainQueue& queue) const {
        if (!testing::pumpUntil(queue, [&] { return std::filesystem::exists(portFile_); }))
            return 0;
        return std::atoi(testing::readFile(portFile_).c_str());
    }
    /// The posted bodies so far.
    std::vector<JSONValue> posts() const {
        std::vector<JSONValue> bodies;
        std::istringstream lines(std::filesystem::exists(out_) ? testing::readFile(out_) : "");
        for (std::string line; std::getline(lines, line);)
            if (auto body = parseJSON(line))
                bodies.push_back(std::move(*body));
        return bodies;
    }

private:
    std::filesystem::path out_;
    std::filesystem::path portFile_;
    testing::PeerProcess peer_;
};

TEST_F(AgentsPageTests, TheWebhookForwardsTheEventsItsFilterNames) {
    openPage();
    startHookServer();
    for (const char* source : {"claude", "traecli", "cursor"}) // switched-off agents' events are not followed
        store->setValue(std::string("cli_enabled_") + source, true);
    PythonWebhookReceiver receiver(home.path());
    const int port = receiver.port(queue);
    ASSERT_GT(port, 0);
    page->setWebhookEnabled(true);
    const std::string typed = " http://127.0.0.1:" + std::to_string(port) + "/hooks ";
    page->setWebhookURL(typed);
    EXPECT_EQ(store->string("webhookURL"), typed) << "stored as typed";

    // Each round sends the same four events under its own session and reads back which were posted.
    struct Sent {
        const char* source;
        const char* event;
    };
    const std::array<Sent, 4> events{{{"claude", "PreToolUse"},
                                      {"traecli", "pre_tool_use"},
                                      {"cursor", "beforeShellExecution"},
                                      {"claude", "Stop"}}};
    int rounds = 0;
    const auto round = [&](const std::string& filter, std::size_t expected) {
        page->setWebhookEventFilter(filter);
        EXPECT_EQ(store->string("webhookEventFilter"), filter);
        const std::string session = "round-" + std::to_string(++rounds);
        for (const Sent& sent : events)
            (void)runBridge(sent.source, R"({"hook_event_name":")" + std::string(sent.event) +
                                             R"(","session_id":")" + session +
                                             R"(","cwd":"/tmp/p","tool_name":"Bash","tool_input":{}})");
        std::set<std::string> posted;
        const auto collect = [&] {
            posted.clear();
            for (const JSONValue& body : receiver.posts())
                if (body.value("session_id", "") == session)
                    posted.insert(body.value("source", "") + ":" + body.value("raw_event", ""));
            return posted.size() >= expected;
        };
        EXPECT_TRUE(testing::pumpUntil(queue, collect, std::chrono::seconds(20)))
            << testing::readFile(home.path() / "receiver.log");
        return posted;
    };
    EXPECT_EQ(round("  ", 4), (std::set<std::string>{"claude:PreToolUse", "traecli:pre_tool_use",
                                                     "cursor:beforeShellExecution", "claude:Stop"}))
        << "a filter of blanks forwards everything";
    EXPECT_EQ(round("PreToolUse", 3), (std::set<std::string>{"claude:PreToolUse", "traecli:pre_tool_use",
                                                             "cursor:beforeShellExecution"}));
    EXPECT_EQ(round("pre_tool_use", 1), (std::set<std::string>{"traecli:pre_tool_use"}));
}

} // namespace
} // namespace vidav
