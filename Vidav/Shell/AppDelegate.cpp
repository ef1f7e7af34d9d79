#include "Vidav/Shell/AppDelegate.h"

#include "Vidav/Installer/LaunchInstaller.h"
#include "Vidav/Panel/PanelComposition.h"
#include "Vidav/Shell/RemoteHostsService.h"
#include "ZovirOrez/Support/Log.h"

#include <cstdint>
#include <utility>

namespace vidav {
namespace {

const Logger& logger() {
    static const Logger instance("AppDelegate");
    return instance;
}

} // namespace

AppDelegate::AppDelegate(VidavClock clock, MainQueue& mainQueue, IoThread& ioThread,
                         SettingsBackend& settings, ShellServices services, AppStateServices stateServices,
                         BackgroundRunner background)
    : clock_(std::move(clock)), mainQueue_(mainQueue), ioThread_(ioThread), settings_(settings),
      services_(std::move(services)), background_(std::move(background)),
      appState_(std::make_unique<AppState>(clock_, mainQueue_, settings_, std::move(stateServices))),
      hotKeyManager_(std::make_unique<GlobalHotKeyManager>(*services_.shortcutGrabber, mainQueue_)),
      globalShortcuts_(std::make_unique<GlobalShortcuts>(
          *hotKeyManager_, *services_.shortcutGrabber, mainQueue_, settings_,
          [this](ShortcutAction action) { executeShortcut(action); })) {
    if (!background_) {
        ownQueue_ = std::make_unique<SerialQueue>("vidav.hooks");
        background_ = [queue = ownQueue_.get()](std::function<void()> task) {
            queue->async(std::move(task));
        };
    }
}

AppDelegate::~AppDelegate() {
    alive_.reset();
    if (hookRecoveryTimer_)
        hookRecoveryTimer_->cancel();
    for (const auto& task : launchTasks_)
        task.cancel();
    // The background work finishes before the state it may hand results to goes.
    ownQueue_.reset();
    if (hookServer_)
        services_.remoteHosts.setHostSockets({});
    hookServer_.reset();
}

void AppDelegate::applicationDidFinishLaunching() {
    if (launched_ || terminated_)
        return;
    launched_ = true;

    services_.application.keepRunning();
    services_.usageStatistics.recordDisclosureRequirement();
    const bool whatsNewPrepared = services_.onboarding.prepareWhatsNew();
    services_.usageStatistics.recordOrigin();
    services_.application.applyIcon();
    services_.settingsWindow.attach(*appState_);
    services_.statusItem.syncVisibility();
    services_.statusItem.startObserving();

    // The hooks' way in, as early as the state allows: an agent's hook that finds no server goes on without
    // us. The previous run's cards come back first, so the hooks that arrive during the rest of the launch
    // are applied to them.
    appState_->restorePreviousRunCards();
    hookHost_ = std::make_unique<AppStateHookServerHost>(
        *appState_, [&hosts = services_.remoteHosts] { return RemoteHostsService::filters(hosts.hosts()); });
    // Plain events are answered as they arrive: the agents keep working while the rest of the launch, the
    // panel's build above all, holds the main thread.
    hookServer_ = std::make_unique<HookServer>(*hookHost_, mainQueue_, ioThread_, clock_, settings_,
                                               HookServer::Options{.answerEventsOnReceipt = true});
    // A server that listens on nothing has already said why in the log; the idle bar tells the user too.
    appState_->setHooksUnreachable(!hookServer_->start().has_value());
    services_.remoteHosts.setHostSockets(RemoteHostsService::hostSockets(*hookServer_));

    std::weak_ptr<bool> alive = alive_;
    services_.remoteHosts.setOnDisconnect([this, alive](const std::string& hostId) {
        if (!alive.expired())
            appState_->removeRemoteSessions(hostId);
    });

    launchTasks_.push_back(mainQueue_.postAfter(usageRefreshDelay, [this, alive] {
        if (!alive.expired())
            appState_->services().usage->refreshClaudeUsageIfStale();
    }));

    // Read once: turning the setting on later in this run chains nothing until the next launch.
    if (settings_.boolean("usageBridgeEnabled").value_or(false)) {
        background_([this, alive, &mainQueue = mainQueue_, &installer = services_.hookInstaller] {
            installer.chainStatusLines();
            mainQueue.post([this, alive] {
                if (!alive.expired())
                    rearmProjectsWatcher();
            });
        });
    }

    // Onboarding never shows before the first hook installation of this launch has finished.
    background_(
        [this, alive, &mainQueue = mainQueue_, &installer = services_.hookInstaller, whatsNewPrepared] {
            const bool installed = installer.install();
            if (installed)
                logger().info("Hooks installed");
            else
                logger().error("Failed to install hooks");
            mainQueue.post([this, alive, whatsNewPrepared] {
                if (!alive.expired())
                    services_.onboarding.presentAfterHookInstall(whatsNewPrepared);
            });
        });

    services_.ambient.startMascotAnimationGate();
    services_.ambient.startQuietState();
    services_.usageStatistics.start();
    // Building the panel holds the main thread for a while: hooks that came in since the socket opened are
    // applied before it, so its first look has them, and those that came during it right after, not behind
    // the rest of the launch (an ask among them opens then).
    hookServer_->applyWaitingRequests();
    services_.panel.show(appState_->panel());
    hookServer_->applyWaitingRequests();

    appState_->startSessionDiscovery();
    appState_->followAgentSwitches();
    services_.stateChannels.armTerminalTabTitleReader(*appState_);
    services_.stateChannels.startAppServerWatcher(*appState_);
    services_.stateChannels.startCLIQuestions(*appState_);
    services_.remoteHosts.startup();
    services_.updater.startIfKeyed();
    armHookRecoveryTimer();
    services_.application.observeActivation([this, alive] {
        mainQueue_.post([this, alive] {
            if (!alive.expired())
                checkAndRepairHooks();
        });
    });
    services_.ambient.playBootSound();
    setupGlobalShortcut();
    services_.settingsWindow.setReregisterShortcuts([this, alive] {
        if (!alive.expired())
            setupGlobalShortcut();
    });
    startLaunchPeek();
}

void AppDelegate::applicationWillTerminate() {
    if (terminated_)
        return;
    terminated_ = true;
    // A quit before the launch (a signal during start-up) has read no saved card: saving now would write
    // an empty file over the previous run's.
    if (!launched_)
        return;

    if (hookRecoveryTimer_) {
        hookRecoveryTimer_->cancel();
        hookRecoveryTimer_.reset();
    }
    teardownGlobalShortcut();
    // Hooks already read are applied first: under load they wait for their turns on the main queue, which
    // stops with this, and an ask among them would otherwise be lost from the file.
    if (hookServer_) {
        const AppState::DerivedRefreshHold oneRefresh(*appState_);
        hookServer_->applyWaitingRequests();
    }
    // Before anything below stops: the file captures the cards as they are at the moment of quitting, and
    // never holds the remote cards the hosts' disconnection removes next.
    appState_->saveSessionsNow();
    services_.stateChannels.writeCensus(*appState_);
    services_.remoteHosts.shutdown();
    if (hookServer_) {
        services_.remoteHosts.setHostSockets({});
        hookServer_->stop();
    }
    services_.stateChannels.shutdownCLIQuestions(*appState_);
    services_.stateChannels.removeAppServerEnablementObserver(*appState_);
    services_.stateChannels.disarmAppServerWatcher(*appState_);
    services_.stateChannels.shutdownChatWindowObserver(*appState_);
    appState_->stopSessionDiscovery();
    // Nobody will answer a held ask any more: its agent learns so now, from its closed connection, rather
    // than when the process has finished ending. The socket file goes with the server.
    hookServer_.reset();
}

void AppDelegate::setupGlobalShortcut() {
    globalShortcuts_->setup();
}

void AppDelegate::teardownGlobalShortcut() {
    globalShortcuts_->teardown();
}

void AppDelegate::executeShortcut(ShortcutAction action) {
    vidav::executeShortcut(action, appState_->panel(), appState_->panel(), appState_->panel(),
                           appState_->panel(), *services_.jumps);
}

void AppDelegate::checkAndRepairHooks() {
    const TimePoint now = clock_();
    if (lastHookCheck_ && now - *lastHookCheck_ <= hookCheckThrottle)
        return;
    // The start of this check, not its end, so a slow verification does not let a second one start.
    lastHookCheck_ = now;
    background_([&installer = services_.hookInstaller] {
        if (const auto line = LaunchInstaller::repairLogLine(installer.verifyAndRepair()))
            logger().info(*line);
    });
}

void AppDelegate::armHookRecoveryTimer() {
    hookRecoveryTimer_ = mainQueue_.postAfter(hookRecoveryInterval, [this] {
        // Cancelled with the delegate, so `this` is alive whenever this runs.
        checkAndRepairHooks();
        services_.usageStatistics.sendIfDue();
        armHookRecoveryTimer();
    });
}

void AppDelegate::startLaunchPeek() {
    std::weak_ptr<bool> alive = alive_;
    // The peek's end is logged however it ends: until then the panel may show the list rather than the
    // zidize it rests on, and whoever looks at the panel after a launch can tell which.
    launchTasks_.push_back(mainQueue_.postAfter(peekOpenDelay, [this, alive] {
        if (alive.expired())
            return;
        if (appState_->surface().kind() != ZidizeSurface::Kind::collapsed) {
            logger().info("Launch peek over: the surface was taken before it opened");
            return;
        }
        appState_->setSurface(ZidizeSurface::sessionList(), NotchAnimation::pop);
        const std::uint64_t peekWrite = appState_->surfaceWrites();
        launchTasks_.push_back(mainQueue_.postAfter(peekDuration, [this, alive, peekWrite] {
            if (alive.expired())
                return;
            // Anything else that set the surface meanwhile (a prompt, the user) keeps it, also the pointer
            // resting on the band, which opens the very list the peek shows: closing it then would leave the
            // panel shut under a pointer that does not move again.
            if (appState_->surface().kind() != ZidizeSurface::Kind::sessionList ||
                appState_->surfaceWrites() != peekWrite) {
                logger().info("Launch peek over: the surface was taken while it was open");
                return;
            }
            // A pointer that came in the hover's last half second has not yet opened the list for itself:
            // the user holds it, and closing it under the pointer would open the next ask as a card of its
            // own. So does a popover open on the list (a rename, a menu). A panel with no card to draw is the
            // idle bar, which the pointer only widens: the list closes under it as ever.
            const bool holdsCards = !PanelCompositionRules::drawsNoCard(appState_->panel());
            if (holdsCards &&
                (!appState_->bookkeeping().panelPopoversOpen().empty() || services_.panel.pointerRests())) {
                logger().info("Launch peek over: the list stays open under the pointer");
                return;
            }
            appState_->setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
            logger().info("Launch peek over: the list closed");
            // An ask that came while the list was up did not replace it: open its card now, or the held
            // agent waits behind a collapsed panel with nothing to answer.
            (void)appState_->showNextPending();
        }));
    }));
}

void AppDelegate::rearmProjectsWatcher() {
    SessionDiscovery& discovery = *appState_->services().discovery;
    discovery.tearDownProjectsWatcher();
    if (!discovery.projectsWatcherRunning())
        discovery.startProjectsWatcher();
}

} // namespace vidav
