// The agents page's state: one row per agent with the walk's answer, the Codex command-line answers row under
// Codex's "Advanced", and Reinstall and Uninstall with the page's status line. Every write runs on the
// installer queue and holds the hook-write guard until its result is back on the main thread.
#pragma once

#include "Vidav/Codex/CodexIntegration.h"
#include "Vidav/SettingsUI/CLIStatusRow.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class AgentHookMutation;
class InstallerQueue;
class L10n;
struct CLIConfig;
class SettingsBackend;

/// What the Codex command-line answers row shows: switched off, only its switch, caption and note.
struct CodexCLIAnswersSettingsRow {
    bool enabled = false;
    CodexCLIConnectionState connection = CodexCLIConnectionState::disconnected;
    std::optional<std::string> socketPath; ///< absent: the default under the Codex home

    bool showsStatus() const { return enabled; }
    std::string statusKey() const;
    /// "Looked for …" with the socket path, only while nothing is connected.
    std::optional<std::string> socketLine(const L10n& l10n) const;
    /// The Codex home's control socket, the home folder written "~".
    static std::string defaultSocketPath();
};

class AgentsPage {
public:
    /// The Codex command-line answers' controller as the page reaches it; every member may be absent (no
    /// application state): the row then reads `disconnected` and only stores its setting.
    struct CodexAnswers {
        std::function<void()> start;
        std::function<CodexCLIConnectionState()> connectionState;
        std::function<void()> reconcileEnablement;
        std::function<void()> checkConnection;
    };
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        AgentHookMutation& mutation;
        InstallerQueue& installer;
        CLIStatusWalk& walk;
        CodexAnswers codex;
        std::function<void()> openVirare;
        /// Where Uninstall removes the status-line bridges.
        std::function<std::vector<std::string>()> statusLineDirs;
        /// Whether the desktop chat app is present, for the existence probes.
        std::function<bool()> claudeDesktopInstalled;
    };

    explicit AgentsPage(Services services);
    ~AgentsPage();
    AgentsPage(const AgentsPage&) = delete;
    AgentsPage& operator=(const AgentsPage&) = delete;

    /// The page is on screen: an unforced refresh, joining a walk that runs.
    void shown();

    /// The agent rows in order: the built-in then the custom agents without "virare", OpenCode last.
    const std::vector<std::unique_ptr<CLIStatusRow>>& rows() const { return rows_; }
    /// The row identity: source, "-" and the refresh key.
    std::string rowIdentity(const CLIStatusRow& row) const;
    const CLIStatusWalk::StatusMap& cliStatuses() const { return cliStatuses_; }
    int refreshKey() const { return refreshKey_; }
    const std::string& statusMessage() const { return statusMessage_; }
    bool statusIsError() const { return statusIsError_; }
    bool codexAdvancedOpen() const { return codexAdvancedOpen_; }
    void setCodexAdvancedOpen(bool open);

    /// The Codex answers row as it stands.
    CodexCLIAnswersSettingsRow codexAnswersRow() const;
    /// The answers switch: stores the setting, then starts or reconciles the controller.
    void setCodexCLIAnswersEnabled(bool on);
    void checkCodexConnection();
    /// The controller's connection changed.
    void codexConnectionChanged();

    void openVirare() const;
    void reinstall();
    void uninstall();
    /// `afterAChange`: announces a forced refresh first, so a walk begun before the change never answers.
    void refreshCLIStatuses(bool afterAChange);

    /// The shown path of a configuration: a provider's, else as stored when absolute or "~/", else "~/" + it.
    static std::string shownConfigPath(const CLIConfig& cli);

    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    void buildRows();
    void applyStatuses(CLIStatusWalk::StatusMap statuses);
    void setStatus(std::string message, bool isError);
    void changed();

    Services services_;
    CLIStatusWalk::StatusMap cliStatuses_;
    std::vector<std::unique_ptr<CLIStatusRow>> rows_;
    std::string statusMessage_;
    bool statusIsError_ = false;
    int refreshKey_ = 0;
    bool codexAdvancedOpen_ = false;
    std::function<void()> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
