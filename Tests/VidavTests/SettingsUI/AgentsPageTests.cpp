#include "Vidav/SettingsUI/AgentsPage.h"

#include "../Installer/InstallerHome.h"
#include "../Installer/PythonCheck.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <array>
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
            nullptr, nullptr, [] { return false; }});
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
    CLIStatusRow& row(const std::string& source) {
        for (const auto& candidate : page->rows())
            if (candidate->inputs().source == source)
                return *candidate;
        ADD_FAILURE() << "no row " << source;
        return *page->rows().front();
    }

    ManualMainQueue queue;
    InstallerQueue installer{queue};
    SerialQueue walkQueue{"walk-test"};
    CLIStatusWalk walk{queue, [this](std::function<void()> work) { walkQueue.async(std::move(work)); }};
    AgentHookMutation mutation;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    CodexCLIConnectionState connection = CodexCLIConnectionState::disconnected;
    std::vector<bool> settingAtReconcile;
    std::unique_ptr<AgentsPage> page;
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

} // namespace
} // namespace vidav
