// The one settings window: built from its view each time it opens, fronted while open, and the hooks the
// launch hands to the settings pages.
#pragma once

#include "Vidav/DeskWindow/ClosingWindow.h"
#include "Vidav/SettingsUI/SettingsSessionCards.h"
#include "Vidav/SettingsUI/UsagePage.h"
#include "ZovirOrez/AccountUsage/AccountMeter.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class AppState;
class ClaudechatAccessibilityHintModel;
class CodexCLIQuestionChannel;
class CodexHookTrustModel;
class InstallerQueue;
class MainQueue;
class QuietState;
class ReduceMotionSetting;
class RemoteHostControl;
class SoundManager;
class UsageStatistics;
class WhatsNewShowing;

/// The updater's switch for automatic checks, so the settings pages need not know the update framework.
class UpdaterControls {
public:
    virtual ~UpdaterControls() = default;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool checks) = 0;
};

/// A screen's size in logical pixels.
struct SettingsScreenSize {
    double width = 0;
    double height = 0;
    bool operator==(const SettingsScreenSize&) const = default;
};

/// The size a new settings window opens at and the least it may be made.
struct SettingsWindowGeometry {
    double width = 0;
    double height = 0;
    double minimumWidth = 0;
    double minimumHeight = 0;
    bool operator==(const SettingsWindowGeometry&) const = default;

    /// Half the screen's width up to 660, 85 % of its height up to 780; at least 40 % by 50 % up to 600 by
    /// 640. Without a screen, as on a 1440 × 900 one.
    static SettingsWindowGeometry forScreen(std::optional<SettingsScreenSize> screen);
};

/// What the window system does for the controller: tests pass a recording fake.
class SettingsWindowHost {
public:
    virtual ~SettingsWindowHost() = default;
    /// The primary screen's size, none when there is no screen.
    virtual std::optional<SettingsScreenSize> primaryScreenSize() const = 0;
    /// Builds a new window with a new settings view, centred, titled, shown and in front. When it is about to
    /// close, the host calls `SettingsWindowController::windowWillClose()` and then destroys it.
    virtual void openWindow(const SettingsWindowGeometry& geometry, const std::string& title) = 0;
    /// Raises and activates the open window.
    virtual void frontWindow() = 0;
    virtual void setWindowTitle(const std::string& title) = 0;
    /// Gives the application (and so the window and its taskbar entry) the application's mark.
    virtual void applyApplicationIcon() = 0;
};

class SettingsWindowController final : public ClosingWindow {
public:
    using Action = std::function<void()>;

    /// The one instance, created on first use with every field empty.
    static SettingsWindowController& shared();
    SettingsWindowController() = default;
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    /// The window system and the main queue the closing steps run on. Until then `show()` only logs.
    void install(SettingsWindowHost& host, MainQueue& mainQueue);
    /// Forgets the host (before it goes); a window still open is no longer tracked.
    void uninstall();
    /// Forgets every link the launch handed the pages (the state, the objects the application owns and the
    /// functions over them), so that none outlives what it points at; the host and the waiters stay.
    void releaseLinks();

    /// The application state, set once by the launch; its owner outlives every window.
    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }
    /// The account meters the state publishes, read by the search's Codex row.
    const std::function<std::vector<AccountMeter>()>& accountMeters() const { return accountMeters_; }
    void setAccountMeters(std::function<std::vector<AccountMeter>()> meters) {
        accountMeters_ = std::move(meters);
    }
    /// The usage work the Usage page asks for; unset without application state.
    const UsagePageLinks& usagePageLinks() const { return usagePageLinks_; }
    void setUsagePageLinks(UsagePageLinks links) { usagePageLinks_ = std::move(links); }
    /// The recent hook events as the diagnostics archive lists them (an array), read on the main thread;
    /// unset until the hook server's host is built.
    const std::function<JSONValue()>& diagnosticsHookEvents() const { return diagnosticsHookEvents_; }
    void setDiagnosticsHookEvents(std::function<JSONValue()> events) {
        diagnosticsHookEvents_ = std::move(events);
    }
    /// Set only when the updater started with a usable key.
    const Action& checkForUpdates() const { return checkForUpdates_; }
    void setCheckForUpdates(Action action) { checkForUpdates_ = std::move(action); }
    UpdaterControls* updaterControls() const { return updaterControls_; }
    void setUpdaterControls(UpdaterControls* controls) { updaterControls_ = controls; }
    /// Registers the global shortcuts again; the shortcuts page calls it after a change.
    const Action& reregisterShortcuts() const { return reregisterShortcuts_; }
    void setReregisterShortcuts(Action action) { reregisterShortcuts_ = std::move(action); }
    /// The one sound player, for the Sound page's previews; absent, previews play nothing.
    const std::shared_ptr<SoundManager>& soundManager() const { return soundManager_; }
    void setSoundManager(std::shared_ptr<SoundManager> sounds) { soundManager_ = std::move(sounds); }
    /// Objects the application owns that pages use: the remote hosts and the installers' queue.
    RemoteHostControl* remoteManager() const { return remoteManager_; }
    void setRemoteManager(RemoteHostControl* manager) { remoteManager_ = manager; }
    InstallerQueue* installerQueue() const { return installerQueue_; }
    void setInstallerQueue(InstallerQueue* queue) { installerQueue_ = queue; }
    /// Whether Codex trusts our hooks, for the Codex row of the Agents page; absent, the row shows none.
    const std::shared_ptr<CodexHookTrustModel>& codexHookTrust() const { return codexHookTrust_; }
    void setCodexHookTrust(std::shared_ptr<CodexHookTrustModel> model) { codexHookTrust_ = std::move(model); }
    /// The application state's Codex command-line questions, for the Agents page's answers row; absent, the
    /// row only stores its switch.
    CodexCLIQuestionChannel* codexCLIQuestions() const { return codexCLIQuestions_; }
    void setCodexCLIQuestions(CodexCLIQuestionChannel* channel) { codexCLIQuestions_ = channel; }
    /// Applies the stored sub-session mode to the cards on the panel (the application state's own
    /// application, which saves when anything changed); the Agents page calls it after storing a new mode.
    /// Unset, or set by a launch without application state, a new mode is only stored.
    const Action& applyPluginSessionMode() const { return applyPluginSessionMode_; }
    void setApplyPluginSessionMode(Action action) { applyPluginSessionMode_ = std::move(action); }

    /// The live cards and pins the Behaviour page's visibility rows count over; absent without application
    /// state, when they count nothing.
    const SettingsSessionCards& sessionCards() const { return sessionCards_; }
    void setSessionCards(SettingsSessionCards cards) { sessionCards_ = std::move(cards); }
    /// The desktop's reduce motion, which stills the behaviour miniatures; absent, they move.
    ReduceMotionSetting* reduceMotion() const { return reduceMotion_; }
    /// The queue `install` was given; none before.
    MainQueue* mainQueue() const { return mainQueue_; }
    void setReduceMotion(ReduceMotionSetting* setting) { reduceMotion_ = setting; }

    /// The desktop chat app as the Virare page sees it: whether it is installed (unset, the installer's
    /// answer) and the model of the permission to read its window (unset, the shared one).
    const std::function<bool()>& claudeDesktopInstalled() const { return claudeDesktopInstalled_; }
    void setClaudeDesktopInstalled(std::function<bool()> installed) {
        claudeDesktopInstalled_ = std::move(installed);
    }
    ClaudechatAccessibilityHintModel* claudechatAccessibility() const { return claudechatAccessibility_; }
    void setClaudechatAccessibility(ClaudechatAccessibilityHintModel* model) {
        claudechatAccessibility_ = model;
    }
    /// The application's quiet state, which the Notifications page shows and recomputes; absent, the page
    /// only stores its switches.
    QuietState* quietState() const { return quietState_; }
    void setQuietState(QuietState* state) { quietState_ = state; }

    /// The opt-in usage statistics, whose switch the About page shows; absent, the switch is off.
    UsageStatistics* usageStatistics() const { return usageStatistics_; }
    void setUsageStatistics(UsageStatistics* statistics) { usageStatistics_ = statistics; }
    /// The what's-new window the About page opens, its release notes loaded first. Absent, the About page
    /// only settles the marker.
    WhatsNewShowing* whatsNew() const { return whatsNew_; }
    void setWhatsNew(WhatsNewShowing* whatsNew) { whatsNew_ = whatsNew; }

    /// Runs at every `show()`, before the window opens or comes forward.
    void setWillShow(Action action) { willShow_ = std::move(action); }

    bool isOpen() const { return open_; }
    /// Opens the window, or fronts it when it is open.
    void show();
    /// Sets the open window's title; nothing without a window.
    void updateTitle(const std::string& title);
    /// Runs `waiter` once the open window has closed, after the waiters before it, on a later main-queue
    /// turn; at once when no window is open.
    void whenClosed(Action waiter) override;
    /// The host's notice that the window is about to close.
    void windowWillClose();

private:
    SettingsWindowHost* host_ = nullptr;
    MainQueue* mainQueue_ = nullptr;
    bool open_ = false;
    AppState* appState_ = nullptr;
    Action willShow_;
    std::function<std::vector<AccountMeter>()> accountMeters_;
    UsagePageLinks usagePageLinks_;
    std::function<JSONValue()> diagnosticsHookEvents_;
    Action checkForUpdates_;
    UpdaterControls* updaterControls_ = nullptr;
    Action reregisterShortcuts_;
    std::shared_ptr<SoundManager> soundManager_;
    RemoteHostControl* remoteManager_ = nullptr;
    InstallerQueue* installerQueue_ = nullptr;
    std::shared_ptr<CodexHookTrustModel> codexHookTrust_;
    CodexCLIQuestionChannel* codexCLIQuestions_ = nullptr;
    Action applyPluginSessionMode_;
    SettingsSessionCards sessionCards_;
    ReduceMotionSetting* reduceMotion_ = nullptr;
    std::function<bool()> claudeDesktopInstalled_;
    ClaudechatAccessibilityHintModel* claudechatAccessibility_ = nullptr;
    QuietState* quietState_ = nullptr;
    UsageStatistics* usageStatistics_ = nullptr;
    WhatsNewShowing* whatsNew_ = nullptr;
    std::vector<Action> closeWaiters_;
};

} // namespace vidav
