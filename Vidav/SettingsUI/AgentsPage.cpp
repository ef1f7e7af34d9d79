#include "Vidav/SettingsUI/AgentsPage.h"

#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/SettingsUI/AgentHookMutation.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <utility>

namespace vidav {
namespace {

constexpr const char* kCodexCLIAnswersEnabledKey = "codexCLIAnswersEnabled";

} // namespace

std::string CodexCLIAnswersSettingsRow::statusKey() const {
    switch (connection) {
    case CodexCLIConnectionState::connecting:
        return "codex_cli_answers_checking";
    case CodexCLIConnectionState::connected:
        return "codex_cli_answers_connected";
    case CodexCLIConnectionState::disconnected:
    case CodexCLIConnectionState::unavailable:
        break;
    }
    return "codex_cli_answers_unavailable";
}

std::optional<std::string> CodexCLIAnswersSettingsRow::socketLine(const L10n& l10n) const {
    if (!enabled || statusKey() != "codex_cli_answers_unavailable")
        return std::nullopt;
    return l10n.format("codex_cli_answers_socket", {socketPath.value_or(defaultSocketPath())});
}

std::string CodexCLIAnswersSettingsRow::defaultSocketPath() {
    return ClaudeConfigPaths::displayPath(ConfigInstaller::codexHome() +
                                              "/app-server-control/app-server-control.sock",
                                          ConfigInstaller::homeDir());
}

AgentsPage::CodexAnswers AgentsPage::CodexAnswers::of(CodexCLIQuestionChannel* channel) {
    CodexAnswers answers;
    if (channel == nullptr)
        return answers;
    answers.start = [channel] { (void)channel->start(); };
    answers.connectionState = [channel] { return channel->connectionState(); };
    // A start of a running controller only reconciles it with the stored switch.
    answers.reconcileEnablement = answers.start;
    answers.checkConnection = [channel] { channel->checkConnection(); };
    answers.addConnectionObserver = [channel](std::function<void()> observer) {
        return channel->addConnectionObserver(std::move(observer));
    };
    answers.removeConnectionObserver = [channel](ObserverList::ID id) {
        channel->removeConnectionObserver(id);
    };
    return answers;
}

AgentsPage::AgentsPage(Services services) : services_(std::move(services)) {
    codexAdvancedOpen_ = services_.defaults.boolean(kCodexCLIAnswersEnabledKey).value_or(false);
    cliStatuses_ = CLIStatusWalk::storedSnapshot(services_.defaults);
    buildRows();
    if (services_.codex.addConnectionObserver)
        codexConnectionObserver_ =
            services_.codex.addConnectionObserver([this] { codexConnectionChanged(); });
}

AgentsPage::~AgentsPage() {
    *alive_ = false;
    if (codexConnectionObserver_ && services_.codex.removeConnectionObserver)
        services_.codex.removeConnectionObserver(*codexConnectionObserver_);
}

void AgentsPage::shown() {
    refreshCLIStatuses(false);
}

std::string AgentsPage::shownConfigPath(const CLIConfig& cli) {
    if (cli.displayPathOverride)
        return cli.displayPathOverride();
    if (cli.configPath.starts_with("/") || cli.configPath.starts_with("~/"))
        return cli.configPath;
    return "~/" + cli.configPath;
}

std::string AgentsPage::rowIdentity(const CLIStatusRow& row) const {
    return row.inputs().source + "-" + std::to_string(refreshKey_);
}

void AgentsPage::buildRows() {
    rows_.clear();
    const bool desktop = services_.claudeDesktopInstalled ? services_.claudeDesktopInstalled() : false;
    auto status = [this](const std::string& key) {
        const auto found = cliStatuses_.find(key);
        return found != cliStatuses_.end() && found->second;
    };
    auto add = [&](CLIStatusRow::Inputs inputs) {
        rows_.push_back(std::make_unique<CLIStatusRow>(std::move(inputs), services_.mutation,
                                                       services_.installer, services_.defaults,
                                                       [this](bool) { refreshCLIStatuses(true); }));
        if (const auto problem = services_.walk.problems().find(rows_.back()->inputs().source);
            problem != services_.walk.problems().end())
            rows_.back()->setProblem(problem->second);
        rows_.back()->setOnChange([this] { changed(); });
    };
    std::vector<CLIConfig> clis = ConfigInstaller::builtInCLIs();
    for (CLIConfig& custom : ConfigInstaller::customCLIs(services_.defaults))
        clis.push_back(std::move(custom));
    for (const CLIConfig& cli : clis) {
        if (cli.source == "virare")
            continue;
        CLIStatusRow::Inputs inputs{cli.name,
                                    cli.source,
                                    shownConfigPath(cli),
                                    cli.fullPath(),
                                    status(cli.source),
                                    ConfigInstaller::cliExists(cli.source, desktop, &services_.defaults),
                                    std::nullopt};
        if (cli.source == "claude") {
            const auto removable = cliStatuses_.find(CLIStatusWalk::removableHooksKey);
            if (removable != cliStatuses_.end())
                inputs.removableHooks = removable->second;
        }
        add(std::move(inputs));
    }
    add({"OpenCode", "opencode", "~/.config/opencode/plugins/vidav.js",
         ConfigInstaller::homeDir() + std::string(HookId::opencodePluginPathSegment), status("opencode"),
         ConfigInstaller::cliExists("opencode", desktop), std::nullopt});
}

void AgentsPage::applyStatuses(CLIStatusWalk::StatusMap statuses) {
    cliStatuses_ = std::move(statuses);
    const auto removable = cliStatuses_.find(CLIStatusWalk::removableHooksKey);
    for (const auto& row : rows_) {
        const auto found = cliStatuses_.find(row->inputs().source);
        row->setInstalled(found != cliStatuses_.end() && found->second);
        const auto problem = services_.walk.problems().find(row->inputs().source);
        row->setProblem(problem != services_.walk.problems().end() ? std::optional(problem->second)
                                                                   : std::nullopt);
        if (row->isClaude())
            row->setRemovableHooks(removable != cliStatuses_.end() ? std::optional<bool>(removable->second)
                                                                   : std::nullopt);
    }
    changed();
}

void AgentsPage::refreshCLIStatuses(bool afterAChange) {
    if (afterAChange)
        services_.walk.promise();
    services_.walk.refreshed(
        afterAChange, afterAChange, services_.defaults,
        [&defaults = services_.defaults] { return CLIStatusWalk::shippedSources(defaults); },
        CLIStatusWalk::shippedRead(services_.defaults),
        [this, alive = alive_](CLIStatusWalk::StatusMap map) {
            if (*alive)
                applyStatuses(std::move(map));
        });
}

void AgentsPage::setCodexAdvancedOpen(bool open) {
    if (open == codexAdvancedOpen_)
        return;
    codexAdvancedOpen_ = open;
    changed();
}

CodexCLIAnswersSettingsRow AgentsPage::codexAnswersRow() const {
    CodexCLIAnswersSettingsRow row;
    row.enabled = services_.defaults.boolean(kCodexCLIAnswersEnabledKey).value_or(false);
    if (services_.codex.connectionState)
        row.connection = services_.codex.connectionState();
    return row;
}

void AgentsPage::setCodexCLIAnswersEnabled(bool on) {
    if (services_.defaults.boolean(kCodexCLIAnswersEnabledKey).value_or(false) == on)
        return;
    services_.defaults.setValue(kCodexCLIAnswersEnabledKey, on);
    if (services_.codex.start)
        services_.codex.start();
    if (services_.codex.reconcileEnablement)
        services_.codex.reconcileEnablement();
    changed();
}

void AgentsPage::checkCodexConnection() {
    if (services_.codex.checkConnection)
        services_.codex.checkConnection();
}

void AgentsPage::codexConnectionChanged() {
    changed();
}

void AgentsPage::openVirare() const {
    if (services_.openVirare)
        services_.openVirare();
}

void AgentsPage::reinstall() {
    AgentHookMutation& mutation = services_.mutation;
    if (mutation.isBusy())
        return;
    mutation.begin(std::nullopt);
    std::vector<std::string> failing = mutation.failingRowsWithHooksOn(services_.defaults);
    services_.installer.install([this, alive = alive_, &mutation, failing = std::move(failing)](bool ok) {
        if (*alive) {
            if (ok) {
                mutation.clearFailures(failing);
                refreshCLIStatuses(true);
                ++refreshKey_;
                buildRows();
                setStatus(services_.l10n["hooks_installed"], false);
            } else {
                setStatus(services_.l10n["install_failed"], true);
            }
        }
        mutation.setBusy(false);
        mutation.setWritingSource(std::nullopt);
    });
}

void AgentsPage::uninstall() {
    AgentHookMutation& mutation = services_.mutation;
    if (mutation.isBusy())
        return;
    mutation.begin(std::nullopt);
    std::vector<std::string> failing = mutation.failingRowsWithHooksOn(services_.defaults);
    std::vector<std::string> dirs = services_.statusLineDirs
                                        ? services_.statusLineDirs()
                                        : std::vector<std::string>{ClaudeConfigPaths::configDir()};
    services_.installer.uninstall(std::move(dirs),
                                  [this, alive = alive_, &mutation, failing = std::move(failing)](
                                      std::vector<ConfigInstaller::UninstallFailure> problems) {
                                      if (*alive) {
                                          refreshCLIStatuses(true);
                                          ++refreshKey_;
                                          buildRows();
                                          if (!problems.empty()) {
                                              std::string message;
                                              for (const auto& problem : problems) {
                                                  if (!message.empty())
                                                      message += ' ';
                                                  message += problem.cliName + ": " + problem.reason;
                                              }
                                              setStatus(std::move(message), true);
                                          } else {
                                              mutation.clearFailures(failing);
                                              setStatus(services_.l10n["hooks_uninstalled"], false);
                                          }
                                      }
                                      mutation.setBusy(false);
                                      mutation.setWritingSource(std::nullopt);
                                  });
}

void AgentsPage::setStatus(std::string message, bool isError) {
    statusMessage_ = std::move(message);
    statusIsError_ = isError;
    changed();
}

void AgentsPage::changed() {
    if (onChange_)
        onChange_();
}

} // namespace vidav
