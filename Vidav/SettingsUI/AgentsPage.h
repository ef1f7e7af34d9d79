// The agents page's state: one row per agent with the walk's answer, the Codex command-line answers row under
// Codex's "Advanced", Reinstall and Uninstall with the page's status line, the user's own agents with their
// add form, and the settings of how hook events are treated (sub-sessions, tool history, auto-approve, the
// Claude folder, ignored folders, the webhook). Every hook write runs on the installer queue and holds the
// hook-write guard until its result is back on the main thread; the settings are stored as typed.
#pragma once

#include "Vidav/Codex/CodexIntegration.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/SettingsUI/CLIStatusRow.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class AgentHookMutation;
class CodexCLIQuestionChannel;
class InstallerQueue;
class L10n;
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

/// One template of the add form: its fixed label and the shape its hooks are written in.
struct CustomCLITemplate {
    std::string_view label;
    HookFormat format;
};

/// The add form's fields as typed.
struct CustomCLIForm {
    std::string name;
    std::string source;
    std::string configPath;
    std::string configKey = "hooks";
    HookFormat format = HookFormat::claude;
    bool operator==(const CustomCLIForm&) const = default;
};

/// One option of a picker: the value stored and the key of its title.
struct AgentsPageOption {
    std::string_view value;
    std::string_view titleKey;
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
        /// Follows `connectionState` while the page lives, so an open page shows each change.
        std::function<ObserverList::ID(std::function<void()>)> addConnectionObserver;
        std::function<void(ObserverList::ID)> removeConnectionObserver;

        /// The application's command-line question controller as its channel reaches it; empty for null.
        static CodexAnswers of(CodexCLIQuestionChannel* channel);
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
        /// Folds, separates or hides the child cards on the panel by the stored sub-session mode at once;
        /// absent without application state, when the mode is only stored.
        std::function<void()> applyPluginSessionMode;
    };

    static constexpr std::array<CustomCLITemplate, 4> customTemplates{{{"Claude", HookFormat::claude},
                                                                       {"Codex/Gemini", HookFormat::nested},
                                                                       {"Cursor", HookFormat::flat},
                                                                       {"Copilot", HookFormat::copilot}}};
    static constexpr std::array<AgentsPageOption, 3> pluginSessionModes{
        {{"separate", "plugin_session_mode_separate"},
         {"merge", "plugin_session_mode_merge"},
         {"hide", "plugin_session_mode_hide"}}};
    static constexpr std::array<int, 4> toolHistoryOptions{10, 20, 50, 100};
    /// The tools section 5 offers, in order; each described by "auto_approve_" and its name.
    static constexpr std::array<std::string_view, 10> autoApproveToolNames{
        "TaskCreate", "TaskUpdate", "TaskGet",   "TaskList",      "TaskOutput",
        "TaskStop",   "TodoRead",   "TodoWrite", "EnterPlanMode", "ExitPlanMode"};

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

    // The user's own agents (section 2).
    /// The stored agents in stored order, those of an unknown template included.
    std::vector<CustomCLIConfig> customCLIConfigs() const;
    /// "source · config path", the caption under an agent's name.
    static std::string customCLICaption(const CustomCLIConfig& config);
    /// The remove button's accessible name: "Remove" and the agent's name.
    std::string removeLabel(const CustomCLIConfig& config) const;
    const CustomCLIForm& customForm() const { return customForm_; }
    void setCustomName(std::string text);
    void setCustomSource(std::string text);
    void setCustomConfigPath(std::string text);
    void setCustomConfigKey(std::string text);
    void setCustomFormat(HookFormat format);
    /// Checks and stores the form's agent; on success switches it on (its hooks written on the installer
    /// queue) and empties the form. The result goes to the status line; nothing while a hook write runs.
    void addCustomCLI();
    /// Switches the agent off (our entries taken out of its file), then forgets it. The status line stays;
    /// nothing while a hook write runs.
    void removeCustomCLI(const std::string& source);

    // Sessions (section 4).
    /// The stored "pluginSessionMode", "merge" when absent.
    std::string pluginSessionMode() const;
    /// Stores another mode and applies it to the cards on the panel; the stored one again does nothing.
    void setPluginSessionMode(const std::string& mode);
    /// The stored "maxToolHistory", 20 when absent; any value, offered or not.
    int maxToolHistory() const;
    void setMaxToolHistory(int value);

    // Auto-approve (section 5).
    /// Whether `tool` is one of the stored comma list's pieces, taken as they are (no trimming).
    bool autoApproves(std::string_view tool) const;
    /// Puts `tool` into the stored list or takes it out; the list is stored sorted, without duplicates, and
    /// keeps every name it held that is not offered here.
    void setAutoApproves(std::string_view tool, bool on);

    // The Claude folder (section 6), ignored folders (section 7) and the webhook (section 8): stored as
    // typed.
    std::string claudeConfigDir() const;
    void setClaudeConfigDir(std::string text);
    /// The folder the application reads Claude Code's configuration from now, the home folder shown as "~".
    std::string claudeConfigDirInUse() const;
    std::string excludedHookCwdSubstrings() const;
    void setExcludedHookCwdSubstrings(std::string text);
    /// Off while the URL could not be read (see `webhookOffWithoutURL`), until the switch is turned on again.
    bool webhookEnabled() const;
    void setWebhookEnabled(bool on);
    std::string webhookURL() const;
    void setWebhookURL(std::string text);
    /// Why the typed URL is never contacted (plain http off this machine); empty when it is used or blank.
    std::string webhookURLRefusal() const;
    /// That the URL will not outlast this run, the keyring being away; empty when it is kept.
    std::string webhookURLKeptForThisRunOnly() const;
    /// Why the switch reads off though it was left on: the keyring, which holds the URL, cannot be reached,
    /// so there is no URL to post to. Empty otherwise.
    std::string webhookOffWithoutURL() const;
    std::string webhookEventFilter() const;
    void setWebhookEventFilter(std::string text);

    void setOnChange(std::function<void()> onChange) { onChange_ = std::move(onChange); }

private:
    std::string storedText(const std::string& key) const;
    void storeText(const std::string& key, std::string text);
    /// Ends a page write: a forced refresh, every row rebuilt, the guard released.
    void finishAgentWrite();

    void buildRows();
    void applyStatuses(CLIStatusWalk::StatusMap statuses);
    void setStatus(std::string message, bool isError);
    void changed();
    bool webhookURLUnread() const;

    Services services_;
    CLIStatusWalk::StatusMap cliStatuses_;
    std::vector<std::unique_ptr<CLIStatusRow>> rows_;
    std::string statusMessage_;
    bool statusIsError_ = false;
    int refreshKey_ = 0;
    bool codexAdvancedOpen_ = false;
    /// The switch was turned on in this run: what is typed then is the URL, kept or not.
    bool webhookTurnedOnThisRun_ = false;
    CustomCLIForm customForm_;
    std::function<void()> onChange_;
    std::optional<ObserverList::ID> codexConnectionObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
