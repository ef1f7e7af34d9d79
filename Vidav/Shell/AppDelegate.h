// The application's life: the launch sequence that wires every subsystem together, the orderly shutdown, and
// the periodic check that puts the agents' hooks back when something removed them.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/HookServer/HookServer.h"
#include "Vidav/Installer/LaunchInstaller.h"
#include "Vidav/Panel/GlobalHotKeyManager.h"
#include "Vidav/Panel/HotKeyGrabber.h"
#include "Vidav/Remote/RemoteManager.h"
#include "Vidav/Shell/AppStateHookServerHost.h"
#include "Vidav/Shell/GlobalShortcuts.h"
#include "Vidav/Shell/ShellPorts.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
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

/// The parts the launch and shutdown steps call, each through its port. A part not given is one whose every
/// call does nothing, so the order of the steps is fixed in the delegate and a part only does its own.
struct ShellServices {
    template <class Port> static Port& nothing() {
        static Port port;
        return port;
    }

    ApplicationObject& application = nothing<ApplicationObject>();
    /// The opt-in usage ping.
    UsageStatisticsSteps& usageStatistics = nothing<UsageStatisticsSteps>();
    LaunchPresentations& onboarding = nothing<LaunchPresentations>();
    SettingsWindowSteps& settingsWindow = nothing<SettingsWindowSteps>();
    StatusItemSteps& statusItem = nothing<StatusItemSteps>();
    /// Remote hosts reached over ssh, each on a socket of its own the hook server listens on.
    RemoteHostSteps& remoteHosts = nothing<RemoteHostSteps>();
    HookInstallSteps& hookInstaller = nothing<HookInstallSteps>();
    AmbientSteps& ambient = nothing<AmbientSteps>();
    PanelWindowSteps& panel = nothing<PanelWindowSteps>();
    StateChannelSteps& stateChannels = nothing<StateChannelSteps>();
    UpdaterSteps& updater = nothing<UpdaterSteps>();
    /// Global shortcuts: the display server's key grabs and the terminal jump the actions use.
    std::shared_ptr<HotKeyGrabber> shortcutGrabber = std::make_shared<HotKeyGrabberWithoutDisplay>();
    std::shared_ptr<JumpPresenter> jumps = std::make_shared<JumpPresenter>();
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
