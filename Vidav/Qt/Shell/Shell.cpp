#include "Vidav/Qt/Shell/Shell.h"

#include "Vidav/AccountUsage/UsageBodies.h"
#include "Vidav/Codex/CodexAppServerHost.h"
#include "Vidav/Codex/CodexCLIQuestionTransports.h"
#include "Vidav/CodexTrust/CodexHookTrustModel.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Installer/LaunchInstaller.h"
#include "Vidav/Jump/DesktopTerminalVisibility.h"
#include "Vidav/Onboarding/OnboardingProbe.h"
#include "Vidav/Qt/Card/QmlConversationWells.h"
#include "Vidav/Qt/CardControls/QmlArchiveUndo.h"
#include "Vidav/Qt/Creatures/MascotThumbnails.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"
#include "Vidav/Qt/Onboarding/QtOnboardingWindow.h"
#include "Vidav/Qt/Panel/CliIcons.h"
#include "Vidav/Qt/Panel/XcbHotKeyGrabber.h"
#include "Vidav/Qt/Shell/StartUp.h"
#include "Vidav/Qt/Support/ApplicationMark.h"
#include "Vidav/Qt/Visibility/QtSoundOutput.h"
#include "Vidav/Qt/WhatsNew/QtWhatsNewWindow.h"
#include "Vidav/Remote/SSHForwarder.h"
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/Shell/DesktopJumps.h"
#include "Vidav/Shell/DesktopRunningApplications.h"
#include "Vidav/Shell/LaunchedState.h"
#include "Vidav/Shell/SoftwareUpdates.h"
#include "Vidav/Shell/UsageStatisticsService.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Log.h"

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace vidav {

Shell::Shell(QApplication& app, const StartUp& startUp)
    : app_(app), saves_(startUp.saves()), signalPipe_(startUp.signalPipe()), mainQueue_(&app),
      reduceMotionPortal_(reduceMotion_), statusItem_(SettingsStore::defaults(), mainQueue_, this),
      sshPath_(sshProgramPath()), remoteInstaller_(mainQueue_, SettingsStore::defaults(), sshPath_),
      remoteManager_({mainQueue_,
                      SettingsStore::defaults(),
                      SSHForwarder::maker(mainQueue_, ioThread_.context(), sshPath_),
                      remoteInstaller_,
                      {},
                      std::nullopt}),
      installer_(std::make_unique<InstallerQueue>(mainQueue_, SettingsStore::defaults())),
      cliStatusWalk_(mainQueue_), settingsWindow_(SettingsWindowController::shared()),
      settingsHost_(engine_, settingsWindow_), stateSteps_(settingsWindow_),
      jumps_(makeDesktopJumpPresenter(mainQueue_)),
      usageStatistics_(UsageStatisticsService::makeShipped(mainQueue_, ioThread_.context())),
      whatsNewNotes_("whats-new-notes"), whatsNew_(WhatsNewWindowController::shared()),
      whatsNewHost_(engine_, whatsNew_, mainQueue_,
                    QtWhatsNewWindow::contentBuilder(whatsNew_, *usageStatistics_)),
      onboardingWindow_(OnboardingWindowController::shared()),
      onboardingHost_(engine_, onboardingWindow_, mainQueue_,
                      QtOnboardingWindow::contentBuilder(onboardingWindow_)),
      onboardingProbe_("onboarding-probe"),
      launchPresentation_({
          .defaults = &SettingsStore::defaults(),
          .mainQueue = &mainQueue_,
          .runningVersion = AppVersion::current(),
          .background = [this](std::function<void()> task) { onboardingProbe_.async(std::move(task)); },
          .probe = OnboardingProbe::shipped,
          .afterPanelShown = [this](std::function<void()> task) { panel_.whenFirstDrawn(std::move(task)); },
          .onboarding = &onboardingWindow_,
          .whatsNew = &whatsNew_,
          // What's new waits for the first-run window, then for an open settings window, to close.
          .waitFor = {&onboardingWindow_, &settingsWindow_},
      }),
      conversationWells_(
          QmlConversationWells::centreServices(mainQueue_, SettingsStore::defaults(), reduceMotion_)),
      animationGateSignals_(animationGateNotices_, reduceMotion_),
      animationGate_(mainQueue_, animationGateNotices_, reduceMotion_.reduceMotion()),
      mascotStage_(MascotStageHub::install({&mainQueue_, VidavClock::system(), &animationGate_,
                                            &CreatureCast::shared(), &SettingsStore::defaults()})),
      panel_({engine_, mainQueue_, SettingsStore::defaults(), reduceMotion_, *jumps_, animationGate_,
              conversationWells_, *this}),
      codexTrustReads_("codex-trust"), usageReads_("usage-meters"), usageCards_(launched_),
      usageWork_(UsageBodies::shippedWork(usageReads_, usageCards_)),
      quietState_(mainQueue_, SettingsStore::defaults(), DesktopQuietState::services()),
      quietSettings_(SettingsStore::defaults(), mainQueue_, quietState_), lockNotices_(*this) {
    installArchiveUndoAlert();
    engine_.addImageProvider("cli-icon", new CliIconProvider);
    engine_.addImageProvider(MascotThumbnailProvider::name, new MascotThumbnailProvider);
    CLIStatusWalk::setShared(&cliStatusWalk_);
    wireWindows();
    wirePanel();
    buildStateServices();
    delegate_.emplace(VidavClock::system(), mainQueue_, ioThread_, SettingsStore::defaults(),
                      ShellServices{.application = *this,
                                    .usageStatistics = *usageStatistics_,
                                    .onboarding = launchPresentation_,
                                    .settingsWindow = stateSteps_,
                                    .statusItem = statusItem_,
                                    .remoteHosts = remoteManager_,
                                    .hookInstaller = LaunchInstaller::steps(),
                                    .ambient = *this,
                                    .panel = panel_,
                                    .stateChannels = stateSteps_,
                                    .updater = *this,
                                    // Global shortcuts grab their keys on the X server Qt talks to; elsewhere
                                    // they answer that they cannot.
                                    .shortcutGrabber = std::make_shared<XcbHotKeyGrabber>(),
                                    .jumps = jumps_},
                      std::move(stateServices_), installer_->runner());
    launched_ = &*delegate_;
    connectDelegate();
}

void Shell::wireWindows() {
    settingsWindow_.install(settingsHost_, mainQueue_);
    settingsWindow_.setRemoteManager(&remoteManager_);
    settingsWindow_.setInstallerQueue(installer_.get());
    settingsWindow_.setUsageStatistics(usageStatistics_.get());

    whatsNew_.setLinks(QtWhatsNewWindow::links(whatsNewNotes_, mainQueue_, *usageStatistics_, whatsNewHost_));
    settingsWindow_.setWhatsNew(&whatsNew_);
}

void Shell::wirePanel() {
    // The windows the application opens start below the panel's window, which stays above them all and,
    // expanded, would cover their title bars.
    settingsHost_.setPanel(&panel_);
    onboardingHost_.setPanel(&panel_);
    whatsNewHost_.setPanel(&panel_);
}

void Shell::buildStateServices() {
    // The one creature cast the views draw with is the one the state prunes; it notes new projects on the
    // main queue once a drawing's casting has returned.
    CreatureCast::shared().setMainQueue(&mainQueue_);
    stateServices_.creatures = CreatureCast::sharedHandle();
    // Sounds go through the one player, over Qt Multimedia and the shipped cues.
    soundOutput_ = std::make_shared<QtSoundOutput>();
    sounds_ = SoundManager::shipped(soundOutput_, quietState_);
    stateServices_.sounds = sounds_;
    // The Sound page previews through the same player; the Notifications page shows the quiet state.
    settingsWindow_.setSoundManager(sounds_);
    settingsWindow_.setQuietState(&quietState_);
    if (auto terminals = DesktopTerminalVisibility::connect())
        stateServices_.terminals = std::move(terminals);
    // Which applications run, worked out again only when the desktop's window list changes.
    stateServices_.runningApplications = makeDesktopRunningApplications();
    usageScheduler_ = std::make_shared<UsageScheduler>(VidavClock::system(), mainQueue_,
                                                       SettingsStore::defaults(), std::move(usageWork_));
    stateServices_.usage = usageScheduler_;
    // The agents' processes behind the cards are watched for their exits on the I/O thread.
    stateServices_.processes = std::make_shared<ProcessTracking>(ioThread_.context());
    // herdr's agent roster and its event subscription, read on the I/O thread.
    stateServices_.herdrSubscribers = liveHerdrWitnessSubscribers(ioThread_.context());
    auto watchedFiles = InotifyWatcher::create(ioThread_.context());
    if (!watchedFiles)
        std::fprintf(stderr, "vidav: cannot watch files (inotify error %d)\n", watchedFiles.error());
    fileEvents_ = watchedFiles ? *watchedFiles : nullptr;
    // Sessions that sent no hook are found by background scans of the agents' stores.
    // Their stores are watched on the I/O thread for changes that ask for a further scan.
    // The same scans look for the Virare machine.
    stateServices_.discovery = std::make_shared<SessionDiscovery>(DiscoveryScanSetup::application(
        &ioThread_.context(), fileEvents_, [](std::string_view line) { Logger("Discovery").info(line); }));
    stateServices_.transcripts = std::make_shared<TranscriptFeed>(fileEvents_, VidavClock::system());
    // The Codex desktop app's app-server and the hook trust it arms, as this desktop has them; the settings
    // window and the first-run window show the same trust.
    const auto trust = CodexHookTrustModel::forThisDesktop(mainQueue_, codexTrustReads_,
                                                           SettingsStore::defaults(), fileEvents_);
    *stateServices_.codexAppServer =
        CodexAppServerHost::forThisDesktop(ioThread_.context(), mainQueue_, AppVersion::current(), trust);
    stateServices_.visibility->censusBuild = AppVersion::build();
    settingsWindow_.setCodexHookTrust(trust);
    onboardingWindow_.setEnvironment(OnboardingWindowController::Environment::onInstallerQueue(
        SettingsStore::defaults(), mainQueue_, *installer_, trust));
    // Questions of Codex command-line sessions come over Codex's control socket, read on the I/O thread; a
    // question handed back to Codex jumps through the shortcuts' presenter.
    stateServices_.codex->cliQuestionsSetup.transportFactory =
        codexControlSocketTransports(mainQueue_, ioThread_.context());
    stateServices_.codex->cliQuestionsSetup.jumps = jumps_;
    // An "Always Allow" rule is written on the installer's queue, beside the installer's edits of Codex's
    // files.
    stateServices_.codex->installer = installer_.get();
}

void Shell::connectDelegate() {
    LaunchedState::connect(*delegate_, saves_, onboardingWindow_, *usageScheduler_, reduceMotion_);
    LaunchedState::linkSettingsWindow(settingsWindow_, *delegate_, *usageScheduler_, reduceMotion_);
    // A quit request and the termination signals end the loop the same way; the shutdown runs once it has.
    QObject::connect(&app_, &QCoreApplication::aboutToQuit, [this] {
        // A what's-new window closed by the quit does not count as seen.
        whatsNew_.applicationWillTerminate();
        delegate_->applicationWillTerminate();
        // A remote install on a slow host must not hold the quit: its ssh commands end here.
        remoteInstaller_.stop();
        // No sound plays on into the process's end (the start-up sound, when the quit comes early): Qt
        // Multimedia's engine goes there, and a stream still open then aborts the sound library.
        soundOutput_->silence();
    });
    signalWatch_.emplace(signalPipe_);
}

void Shell::keepRunning() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void Shell::applyIcon() {
    ApplicationMark::applyToApplication();
}

void Shell::observeActivation(std::function<void()> onActivation) {
    QObject::connect(&app_, &QGuiApplication::applicationStateChanged,
                     [onActivation = std::move(onActivation)](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive)
                             onActivation();
                     });
}

void Shell::startMascotAnimationGate() {
    animationGate_.start();
    lockNotices_.start();
}

void Shell::startQuietState() {
    lockNotices_.start();
    quietState_.start();
}

void Shell::screenNotice(ScreenNotice notice) {
    quietState_.screenLockNotice(notice.active);
    animationGateSignals_.screenNotice(notice);
}

void Shell::playBootSound() {
    sounds_->playBoot();
}

void Shell::showSettings() {
    settingsWindow_.show();
}

void Shell::terminate() {
    QCoreApplication::quit();
}

void Shell::startIfKeyed() {
    (void)startUpdaterIfKeyed(UpdaterPublicKey::raw(), settingsWindow_);
}

int Shell::run() {
    mainQueue_.post([this] { delegate_->applicationDidFinishLaunching(); });
    return app_.exec();
}

Shell::~Shell() {
    // The settings window and its hooks go before the state and the objects they point at.
    settingsHost_.closeWindow();
    settingsWindow_.uninstall();
    onboardingWindow_.close();
    onboardingWindow_.rearmUsageWatch = [] {};
    onboardingWindow_.setEnvironment({});
    settingsWindow_.releaseLinks();
    whatsNewHost_.closeWindow();
    CLIStatusWalk::setShared(nullptr);
    // The cast outlives the main queue: no note is posted to it from here on.
    CreatureCast::shared().setMainQueue(nullptr);
    // The panel's controller watches the state the delegate owns: it goes first, and the window's textures
    // with the application still there.
    panel_.close();
    // The installer's queued work finishes while the delegate it reports to is still there.
    LaunchedState::releaseInstaller(*delegate_);
    installer_.reset();
    // The quit's save of the sessions file, the census and any setting changed on the way out.
    saves_.waitUntilIdle();
}

} // namespace vidav
