// The application's life: the launch sequence that wires every subsystem together, the orderly shutdown, and
// the periodic check that puts the agents' hooks back when something removed them.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Panel/GlobalHotKeyManager.h"
#include "Vidav/Panel/HotKeyGrabber.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "Vidav/Shell/GlobalShortcuts.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// The services the launch and shutdown steps call, one struct of functions each. Every function does
/// nothing (or answers "nothing to do") until the subsystem it stands for replaces it, so the order of the
/// steps is fixed here and a subsystem only fills in its own.
struct ShellServices {
    using Action = std::function<void()>;
    static Action nothing() {
        return [] {};
    }

    /// Keeps the process running with no window open.
    struct ProcessLife {
        Action keepRunning = nothing();
    } processLife;
    /// The opt-in usage ping.
    struct UsageStatistics {
        Action recordDisclosureRequirement = nothing();
        Action recordOrigin = nothing();
        Action start = nothing();
        /// Sends the ping when one is due; called from the hook-recovery timer.
        Action sendIfDue = nothing();
    } usageStatistics;
    /// The what's-new window and the first-run onboarding.
    struct Onboarding {
        /// Prepares this version's what's-new entry; true when there is one to show.
        std::function<bool()> prepareWhatsNew = [] { return false; };
        /// Runs on the main thread once the launch's hook installation has finished: onboarding on a first
        /// launch, then what's new when an entry was prepared.
        std::function<void(bool whatsNewPrepared)> presentAfterHookInstall = [](bool) {};
    } onboarding;
    /// The application's icon.
    struct ApplicationIcon {
        Action apply = nothing();
    } applicationIcon;
    /// The settings window controller.
    struct SettingsWindow {
        std::function<void(AppState&)> attach = [](AppState&) {};
        /// Hands the window the function that registers the global shortcuts again after a change.
        std::function<void(Action reregisterShortcuts)> setReregisterShortcuts = [](Action) {};
    } settingsWindow;
    /// The status-bar item.
    struct StatusItem {
        Action syncVisibility = nothing();
        /// Re-syncs the item whenever the "hideWhenNoSession" setting changes.
        Action startObserving = nothing();
    } statusItem;
    /// Remote hosts reached over ssh.
    struct RemoteHosts {
        /// Hands the hosts the function that removes a disconnected host's cards.
        std::function<void(std::function<void(const std::string& hostId)>)> setOnDisconnect =
            [](std::function<void(const std::string&)>) {};
        /// Hands the hosts the hook server their forwards end on (each host on a socket of its own); null
        /// once it stops.
        std::function<void(HookServer*)> useHookServer = [](HookServer*) {};
        /// Loads the hosts and connects those marked for automatic connection.
        Action startup = nothing();
        /// Disconnects every host.
        Action shutdown = nothing();
        /// The hosts' cwd filters, read by the hook server for every remote event.
        std::function<std::vector<RemoteHostFilter>()> filters = [] {
            return std::vector<RemoteHostFilter>{};
        };
    } remoteHosts;
    /// The hook installer. Its functions run on the delegate's background queue, one at a time, so an
    /// installation and a verification never edit the same file at once.
    struct HookInstaller {
        /// Installs the hooks of the enabled agents; false when it failed.
        std::function<bool()> install = [] { return true; };
        /// Puts missing or stale hooks back; the names of the agents it repaired.
        std::function<std::vector<std::string>()> verifyAndRepair = [] { return std::vector<std::string>{}; };
        /// Chains the bridge into the status lines of Claude's configuration folders that lack it.
        Action chainStatusLines = nothing();
    } hookInstaller;
    /// Animation and quiet-hours switches.
    struct Ambient {
        Action startMascotAnimationGate = nothing();
        Action startQuietState = nothing();
        Action playBootSound = nothing();
    } ambient;
    /// The notch panel's window controller.
    struct Panel {
        Action showPanel = nothing();
        /// Whether the pointer rests on the panel's zidize, as the display server places it.
        std::function<bool()> pointerRests = [] { return false; };
    } panel;
    /// Terminal tab titles and the visibility census.
    struct Visibility {
        /// Lets the periodic terminal tab-title reads begin.
        Action armTerminalTabTitleReader = nothing();
        Action writeCensus = nothing();
    } visibility;
    /// The Codex desktop app's server and Codex command-line questions.
    struct Codex {
        Action startAppServerWatcher = nothing();
        Action startCLIQuestions = nothing();
        Action shutdownCLIQuestions = nothing();
        Action removeAppServerEnablementObserver = nothing();
        /// Disarms the app-server watcher, ending its sessions.
        Action disarmAppServerWatcher = nothing();
    } codex;
    /// The desktop chat app's window observer.
    struct DesktopChat {
        Action shutdownWindowObserver = nothing();
    } desktopChat;
    /// Software updates.
    struct Updater {
        Action startIfKeyed = nothing();
    } updater;
    /// Global shortcuts: the display server's key grabs and the terminal jump the actions use.
    struct Shortcuts {
        std::shared_ptr<HotKeyGrabber> grabber = std::make_shared<HotKeyGrabberWithoutDisplay>();
        std::shared_ptr<JumpPresenter> jumps = std::make_shared<JumpPresenter>();
    } shortcuts;
    /// Another application (or this one) became the active one.
    struct Activation {
        std::function<void(Action onActivation)> observe = [](Action) {};
    } activation;
};

/// Owns the application's state and hook server for the life of the process and runs the launch and
/// shutdown sequences on the main thread.
class AppDelegate {
public:
    /// How often the hooks are verified and the usage ping gets its chance.
    static constexpr Duration hookRecoveryInterval = std::chrono::seconds(300);
    /// How late the recovery timer may fire; the main queue fires on time, so this only documents the slack
    /// the check allows for.
    static constexpr Duration hookRecoveryTolerance = std::chrono::seconds(60);
    /// A hook check this soon after the last one's start is skipped.
    static constexpr Duration hookCheckThrottle = std::chrono::seconds(60);
    static constexpr Duration usageRefreshDelay = std::chrono::seconds(5);
    static constexpr Duration peekOpenDelay = std::chrono::milliseconds(500);
    static constexpr Duration peekDuration = std::chrono::milliseconds(1500);

    /// Runs `task` off the main thread; tasks run one at a time, in order.
    using BackgroundRunner = std::function<void(std::function<void()> task)>;

    /// Creates the state and nothing else. `settings` and the queues outlive the delegate. Without a
    /// runner the delegate runs its background work on a serial queue of its own; a runner given must have
    /// finished its tasks before the delegate goes.
    AppDelegate(VidavClock clock, MainQueue& mainQueue, IoThread& ioThread, SettingsBackend& settings,
                ShellServices services = {}, AppStateServices stateServices = {},
                BackgroundRunner background = nullptr);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    AppState& appState() { return *appState_; }
    /// Absent until the launch creates it, and again after the shutdown.
    HookServer* hookServer() { return hookServer_.get(); }
    /// The hook server's host with its ring of recent hook events; absent until the launch creates it.
    const AppStateHookServerHost* hookServerHost() const { return hookHost_.get(); }
    bool hookRecoveryTimerArmed() const { return hookRecoveryTimer_.has_value(); }

    /// The launch sequence; once, and never after the shutdown.
    void applicationDidFinishLaunching();
    /// The shutdown: the sessions file is written before anything is stopped. Later calls do nothing, and
    /// neither does a call before the launch.
    void applicationWillTerminate();
    /// Starts one background verification of the hooks unless one started within the last minute.
    void checkAndRepairHooks();

    /// Rebuilds every live shortcut binding from the settings: a full teardown, then the hot keys and the
    /// key filter of our own windows.
    void setupGlobalShortcut();
    /// Removes every live binding.
    void teardownGlobalShortcut();
    /// Runs one shortcut action on the state.
    void executeShortcut(ShortcutAction action);
    const GlobalShortcuts& globalShortcuts() const { return *globalShortcuts_; }
    GlobalHotKeyManager& hotKeyManager() { return *hotKeyManager_; }

private:
    void armHookRecoveryTimer();
    void startLaunchPeek();
    void rearmProjectsWatcher();

    VidavClock clock_;
    MainQueue& mainQueue_;
    IoThread& ioThread_;
    SettingsBackend& settings_;
    ShellServices services_;
    std::unique_ptr<SerialQueue> ownQueue_;
    BackgroundRunner background_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<GlobalHotKeyManager> hotKeyManager_;
    std::unique_ptr<GlobalShortcuts> globalShortcuts_;
    std::unique_ptr<AppStateHookServerHost> hookHost_;
    std::unique_ptr<HookServer> hookServer_;
    std::optional<CancelHandle> hookRecoveryTimer_;
    std::optional<TimePoint> lastHookCheck_;
    std::vector<CancelHandle> launchTasks_;
    /// Released when the delegate goes, so callbacks held elsewhere find it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool launched_ = false;
    bool terminated_ = false;
};

} // namespace vidav
