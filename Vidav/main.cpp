// The application's entry point.
#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/AccountUsage/UsageBodies.h"
#include "Vidav/AccountUsage/UsageScheduler.h"
#include "Vidav/AppState/AppStateSettingsCards.h"
#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/CardControls/SessionCardActions.h"
#include "Vidav/Codex/CodexAppServerClient.h"
#include "Vidav/Codex/CodexAppServerExecutable.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Codex/CodexCLIQuestionTransports.h"
#include "Vidav/CodexTrust/CodexHomeWatcher.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/Creatures/MascotClock.h"
#include "Vidav/Diagnostics/DiagnosticsArchive.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/Installer/LaunchInstaller.h"
#include "Vidav/Jump/DesktopTerminalVisibility.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Onboarding/OnboardingProbe.h"
#include "Vidav/Onboarding/OnboardingWindowController.h"
#include "Vidav/Panel/PanelWindowController.h"
#include "Vidav/Panel/SessionObservationDriver.h"
#include "Vidav/Platform/KeyringSecretStore.h"
#include "Vidav/Platform/SessionBusAutolaunch.h"
#include "Vidav/Platform/SoftwareRasterizer.h"
#include "Vidav/PromptBars/PlateJump.h"
#include "Vidav/PromptBars/QuestionBarState.h"
#include "Vidav/Qt/Accessibility/PortalReduceMotion.h"
#include "Vidav/Qt/CardControls/QmlArchiveUndo.h"
#include "Vidav/Qt/Creatures/MascotGateSignals.h"
#include "Vidav/Qt/Creatures/MascotThumbnails.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"
#include "Vidav/Qt/Onboarding/QtDeskWindowHost.h"
#include "Vidav/Qt/Onboarding/QtOnboardingWindow.h"
#include "Vidav/Qt/Panel/CliIcons.h"
#include "Vidav/Qt/Panel/QmlPanelView.h"
#include "Vidav/Qt/Panel/QtPanelWindowBackend.h"
#include "Vidav/Qt/Panel/StatusItemController.h"
#include "Vidav/Qt/Panel/X11PanelEvents.h"
#include "Vidav/Qt/Panel/XcbHotKeyGrabber.h"
#include "Vidav/Qt/SettingsUI/QtSettingsWindowHost.h"
#include "Vidav/Qt/Support/ApplicationMark.h"
#include "Vidav/Qt/Support/QtMainQueue.h"
#include "Vidav/Qt/Support/SoftwareSceneGraph.h"
#include "Vidav/Qt/Visibility/QtSoundOutput.h"
#include "Vidav/Qt/Visibility/ScreenLockNotices.h"
#include "Vidav/Qt/WhatsNew/QmlWhatsNewCard.h"
#include "Vidav/Remote/RemoteManager.h"
#include "Vidav/Remote/SSHForwarder.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"
#include "Vidav/SettingsUI/ChangelogLoader.h"
#include "Vidav/SettingsUI/SettingsNavigation.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/Shell/AppDelegate.h"
#include "Vidav/Shell/AppHostInputs.h"
#include "Vidav/Shell/AppVersion.h"
#include "Vidav/Shell/CodexAppSectionMigration.h"
#include "Vidav/Shell/CommandLine.h"
#include "Vidav/Shell/CrashReports.h"
#include "Vidav/Shell/DefaultsMigration.h"
#include "Vidav/Shell/DesktopJumps.h"
#include "Vidav/Shell/InstanceLock.h"
#include "Vidav/Shell/LaunchPresentation.h"
#include "Vidav/Shell/OldInstanceGuard.h"
#include "Vidav/Shell/RemoteHostsService.h"
#include "Vidav/Shell/SoftwareUpdates.h"
#include "Vidav/Shell/TerminalSectionMigration.h"
#include "Vidav/Shell/TerminationSignals.h"
#include "Vidav/Shell/UsagePageLinks.h"
#include "Vidav/Shell/UsageStatisticsService.h"
#include "Vidav/Transcripts/TranscriptFeed.h"
#include "Vidav/Visibility/DesktopQuietState.h"
#include "Vidav/Visibility/QuietState.h"
#include "Vidav/Visibility/SoundManager.h"
#include "Vidav/WhatsNew/WhatsNewWindowController.h"
#include "ZovirOrez/Bridge/BridgeDebugLog.h"
#include "ZovirOrez/Bridge/SocketPath.h"
#include "ZovirOrez/Claudechat/ClaudechatStoreReader.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SecretSettingsBackend.h"
#include "ZovirOrez/Platform/DescriptorLimit.h"
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Platform/ProcessRunner.h"
#include "ZovirOrez/Support/DescriptorReserve.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"
#include "ZovirOrez/Support/ProductName.h"
#include "ZovirOrez/Support/SaveQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QApplication>
#include <QCursor>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VidavPlugin)

int main(int argc, char* argv[]) {
    // Asking for help, for the version, or starting where nothing can be shown: answered before any file is
    // touched (the lock, the settings, the agents' hooks).
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    switch (vidav::CommandLine::parse(arguments)) {
    case vidav::CommandLine::Request::help:
        std::fputs(vidav::CommandLine::helpText().c_str(), stdout);
        return 0;
    case vidav::CommandLine::Request::version:
        std::fputs(vidav::CommandLine::versionText().c_str(), stdout);
        return 0;
    case vidav::CommandLine::Request::run:
        break;
    }
    if (const auto problem = vidav::CommandLine::displayProblem(vidav::processEnvironment(), arguments)) {
        std::fprintf(stderr, "%s\n", problem->c_str());
        return 1;
    }

    // Thousands of sessions each hold a descriptor or two (a pidfd, a waiting hook's socket, a transcript):
    // the soft limit goes up to the hard one, and one descriptor is kept aside so that the sessions file and
    // the settings are still written when every other is taken.
    (void)vidav::DescriptorLimit::raiseSoftToHard();
    (void)vidav::DescriptorReserve::forFileWrites().keep();

    // One instance per user, decided before anything is written: a second one would take over the live
    // socket and write the sessions file beside the first.
    bool heldElsewhere = false;
    const auto instanceLock =
        vidav::InstanceLock::acquire(vidav::InstanceLock::standardPath(), &heldElsewhere);
    if (!instanceLock && heldElsewhere) {
        std::fprintf(stderr, "vidav: already running for this user\n");
        return 0;
    }
    if (!instanceLock)
        std::fprintf(stderr, "vidav: cannot open %s; going on without the single-instance check\n",
                     vidav::InstanceLock::standardPath().c_str());
    // Each read of the chat app's store works on a copy in the temporary folder that every way out of the
    // read but a crash removes. With no other instance of this user's, a copy still there is a crash's, and
    // it holds chat text.
    if (instanceLock)
        (void)vidav::SystemClaudechatStoreReader::removeStaleCopies();
    // A session without a bus gets none launched for it, here while this is the only thread: the bus and
    // the keyring's daemon would outlive the application, and libdbus's own launch from the connection's
    // thread can hang the start-up for good.
    vidav::SessionBusAutolaunch::exportBeforeThreads();
    // Without a GPU driver every frame is rasterised on the processor: by the render thread alone, rather
    // than by a pool that each of the panel's small frames would wake whole.
    vidav::SoftwareRasterizer::exportBeforeThreads();
    // Where only a software rasteriser could draw the windows' frames, the software scene graph draws
    // them, repainting what changed rather than the whole window.
    const bool softwareSceneGraph = vidav::SoftwareSceneGraph::chooseBeforeApplication();
    // Fontconfig reads its configuration and every font's cache the first time anything asks for a font,
    // which is the panel's first text: read them here, beside the rest of the start-up, rather than while
    // the main thread builds the panel. Fontconfig is safe to start from any thread.
    vidav::SerialQueue fontConfiguration("fontconfig");
    fontConfiguration.async([] { (void)FcInit(); });
    // The log goes to a file as well: many desktops and containers keep no syslog.
    vidav::Logger::setFile(vidav::Logger::standardFilePath());
    // From here a termination signal waits for the event loop, which runs the shutdown.
    const int signalPipe = vidav::TerminationSignals::install();
    // A crash from here on leaves a report for the diagnostics archive.
    if (!vidav::CrashReports::install(
            vidav::CrashReports::folder(vidav::VidavHome::system().standardizedPath),
            vidav::AppVersion::current() + " (" + vidav::AppVersion::build() + ")"))
        vidav::Logger("Shell").error("crash reports: the fatal signals' handler could not be set");

    // Before anything reads a setting: the settings file, the migrations (a registered default would count
    // as the user's value and block them), the old instance's end (before the sessions file is read), the
    // home pinned, the user's own agents made known to the core, and only then the defaults.
    // The secrets go to the keyring; the settings file never holds one, even while the keyring is away.
    // The settings, the sessions file and the census are encoded on the main thread and written and flushed
    // here; the end of main waits for the last write.
    const auto saves = std::make_shared<vidav::SaveQueue>("saves");
    vidav::SettingsStore::setShipped(std::make_shared<vidav::SecretSettingsBackend>(
        std::make_shared<vidav::FileSettingsBackend>(vidav::FileSettingsBackend::standardPath(),
                                                     vidav::SettingsManager::secretKeys(), saves),
        std::make_shared<vidav::KeyringSecretStore>(), vidav::SettingsManager::secretKeys()));
    const std::string previousName(vidav::OldInstanceGuard::previousApplicationName);
    vidav::DefaultsMigration::migrateIfNeeded(vidav::SettingsStore::defaults(), previousName);
    vidav::CodexAppSectionMigration::migrateIfNeeded(vidav::SettingsStore::defaults());
    vidav::TerminalSectionMigration::migrateIfNeeded(vidav::SettingsStore::defaults());
    (void)vidav::OldInstanceGuard::endOldInstances(previousName);
    vidav::VidavHome::setCurrent(vidav::VidavHome::system());
    vidav::AppHostInputs::install();
    (void)vidav::SettingsManager::shared();

    // A widgets application, for the tray item's menu; the windows are Qt Quick.
    QApplication app(argc, argv);
    vidav::SoftwareSceneGraph::settleAfterApplication(softwareSceneGraph);
    vidav::QtSoundOutput::sendSoundServerMessagesToTheLog();
    vidav::Logger::setDebugLines(vidav::BridgeDebugLog::isEnabledInProcessEnvironment());
    QApplication::setApplicationName("vidav");
    // The name the windows carry where the desktop shows one (their title, the window list).
    QApplication::setApplicationDisplayName(
        QString::fromUtf8(vidav::productName.data(), static_cast<qsizetype>(vidav::productName.size())));

    vidav::QtMainQueue mainQueue(&app);
    vidav::installArchiveUndoAlert();
    vidav::IoThread ioThread;

    // The desktop's reduce-motion preference, read in one place for everything that moves.
    vidav::ReduceMotionSetting reduceMotion;
    vidav::PortalReduceMotion reduceMotionPortal(reduceMotion);

    // The windows come from the application's QML module, compiled into the program.
    QQmlEngine engine;
    engine.addImageProvider("cli-icon", new vidav::CliIconProvider);
    engine.addImageProvider(vidav::MascotThumbnailProvider::name, new vidav::MascotThumbnailProvider);
    vidav::StatusItemController statusItem(
        vidav::SettingsStore::defaults(), mainQueue,
        {[] { vidav::SettingsWindowController::shared().show(); }, [] { QCoreApplication::quit(); }});

    // The remote hosts outlive the delegate, which disconnects them at termination.
    const std::string sshPath = vidav::sshProgramPath();
    vidav::ThreadedRemoteInstaller remoteInstaller(mainQueue, vidav::SettingsStore::defaults(), sshPath);
    vidav::RemoteManager remoteManager({mainQueue,
                                        vidav::SettingsStore::defaults(),
                                        [&mainQueue, &ioThread, sshPath] {
                                            return std::make_unique<vidav::SSHForwarder>(
                                                mainQueue, ioThread.context(), sshPath);
                                        },
                                        remoteInstaller,
                                        {},
                                        std::nullopt});

    // Every installer operation runs on the one "installer" queue: the launch install, the status-line
    // chaining and the periodic repair rewrite the same agents' files. The delegate's background work runs
    // there too, so the queue is emptied before the delegate goes.
    auto installer = std::make_unique<vidav::InstallerQueue>(mainQueue, vidav::SettingsStore::defaults());
    // Which agents have our hooks, read off the main thread by one walk the Agents page's callers share.
    vidav::CLIStatusWalk cliStatusWalk(mainQueue);
    vidav::CLIStatusWalk::setShared(&cliStatusWalk);

    // The one settings window, built from the module at each opening over the objects the pages use.
    auto& settingsWindow = vidav::SettingsWindowController::shared();
    vidav::QtSettingsWindowHost settingsHost(engine, settingsWindow, [&settingsWindow] {
        return vidav::SettingsViewState::Inputs{vidav::L10n::shared(), vidav::SettingsNavigation::shared(),
                                                settingsWindow, vidav::CreatureCast::shared()};
    });
    settingsWindow.install(settingsHost, mainQueue);
    settingsWindow.setRemoteManager(&remoteManager);
    settingsWindow.setInstallerQueue(installer.get());
    // A sub-session mode chosen on the Agents page reshapes the cards at once.
    settingsWindow.setApplyPluginSessionMode([&settingsWindow] {
        if (vidav::AppState* state = settingsWindow.appState())
            state->applyCurrentPluginSessionMode(true);
    });
    // The panel stays above every window: its open list would cover the settings window and take the clicks
    // meant for its sidebar, so it closes as the window opens or comes forward.
    settingsWindow.setWillShow([&settingsWindow] {
        if (vidav::AppState* state = settingsWindow.appState())
            (void)vidav::SessionCardActions::collapseAfterJump(state->panel());
    });

    vidav::ShellServices services;
    // Every jump (a card, a plate, a shortcut, the Codex question controller) goes through this presenter.
    services.shortcuts.jumps = vidav::makeDesktopJumpPresenter(mainQueue);
    services.applicationIcon.apply = [] { vidav::ApplicationMark::applyToApplication(); };
    services.settingsWindow.attach = [&settingsWindow](vidav::AppState& state) {
        settingsWindow.setAppState(&state);
        settingsWindow.setCodexCLIQuestions(&state.codexCLIQuestions());
    };
    services.settingsWindow.setReregisterShortcuts = [&settingsWindow](vidav::ShellServices::Action action) {
        settingsWindow.setReregisterShortcuts(std::move(action));
    };
    services.updater.startIfKeyed = [&settingsWindow] {
        (void)vidav::startUpdaterIfKeyed(vidav::UpdaterPublicKey::raw(), settingsWindow);
    };
    services.hookInstaller.install = vidav::LaunchInstaller::install;
    services.hookInstaller.verifyAndRepair = vidav::LaunchInstaller::verifyAndRepair;
    services.hookInstaller.chainStatusLines = vidav::LaunchInstaller::chainStatusLines;
    vidav::RemoteHostsService::attach(services.remoteHosts, remoteManager);
    // Off unless the user switches them on; a build that names no address never sends anything.
    const auto usageStatistics = vidav::UsageStatisticsService::makeShipped(mainQueue, ioThread.context());
    vidav::UsageStatisticsService::attach(services.usageStatistics, *usageStatistics);
    settingsWindow.setUsageStatistics(usageStatistics.get());
    // The what's-new window: one desk window built afresh for each showing, over this build's release notes.
    vidav::SerialQueue whatsNewNotes("whats-new-notes");
    auto& whatsNew = vidav::WhatsNewWindowController::shared();
    vidav::QtDeskWindowHost whatsNewHost(engine, whatsNew, mainQueue, [&whatsNew, &usageStatistics] {
        auto model =
            std::make_unique<vidav::QmlWhatsNewCard>(whatsNew, usageStatistics.get(), vidav::L10n::shared());
        QVariantMap properties{{"model", QVariant::fromValue(static_cast<QObject*>(model.get()))}};
        vidav::DeskWindowContent content{"import Vidav\nWhatsNewWindowContent {}", properties, {}};
        content.owned.push_back(std::move(model));
        return content;
    });
    whatsNew.setLinks({
        .defaults = &vidav::SettingsStore::defaults(),
        .allowsSending = [&usageStatistics] { return usageStatistics->buildAllowsSending(); },
        .background = [&whatsNewNotes](std::function<void()> task) { whatsNewNotes.async(std::move(task)); },
        .mainQueue = &mainQueue,
        .readNotes =
            [] {
                const auto text = vidav::ChangelogLoader::readShipped();
                return text ? vidav::ReleaseNotes::sectionForRunningBuild(*text, vidav::AppVersion::current(),
                                                                          vidav::AppVersion::build())
                            : std::nullopt;
            },
        .setWindowTitle =
            [&whatsNewHost](const std::string& title) {
                if (QQuickWindow* window = whatsNewHost.window())
                    window->setTitle(QString::fromStdString(title));
            },
    });
    settingsWindow.setLoadWhatsNewNotes(
        [&whatsNew](std::function<void()> then) { whatsNew.loadReleaseNotes(std::move(then)); });
    settingsWindow.setShowWhatsNew([&whatsNew](const vidav::WhatsNewEntry& entry) { whatsNew.show(entry); });
    // The first-run window and what's new: decided here; each opens on a desk window of its own, what's new
    // only once the first-run window has closed.
    vidav::OnboardingWindowController& onboardingWindow = vidav::OnboardingWindowController::shared();
    vidav::QtDeskWindowHost onboardingHost(engine, onboardingWindow, mainQueue,
                                           vidav::QtOnboardingWindow::contentBuilder(onboardingWindow));
    vidav::SerialQueue onboardingProbe("onboarding-probe");
    vidav::LaunchPresentation launchPresentation({
        .defaults = &vidav::SettingsStore::defaults(),
        .mainQueue = &mainQueue,
        .runningVersion = vidav::AppVersion::current(),
        .background =
            [&onboardingProbe](std::function<void()> task) { onboardingProbe.async(std::move(task)); },
        .probe = vidav::OnboardingProbe::shipped,
        .showOnboarding =
            [&onboardingWindow](const vidav::OnboardingInventory& inventory) {
                vidav::Logger("Onboarding")
                    .info("First run: " + std::to_string(inventory.agents.size()) + " agents found");
                onboardingWindow.show(inventory);
            },
        .showWhatsNew = [&whatsNew](const vidav::WhatsNewEntry& entry) { whatsNew.show(entry); },
        // This build's notes are read first; the window waits for the first-run window, then for an open
        // settings window, to close.
        .afterWindowsClose =
            [&whatsNew, &onboardingWindow, &settingsWindow](std::function<void()> then) {
                whatsNew.loadReleaseNotes([&onboardingWindow, &settingsWindow, then = std::move(then)] {
                    onboardingWindow.waitUntilClosed(
                        [&settingsWindow, then] { settingsWindow.whenClosed(then); });
                });
            },
    });
    vidav::LaunchPresentation::attach(services.onboarding, launchPresentation);
    services.processLife.keepRunning = [] { QGuiApplication::setQuitOnLastWindowClosed(false); };
    // The one centre that decides which card's conversation well is open, for every screen build of the
    // panel; it outlives the panel's views.
    vidav::ConversationPreviewCenter conversationWells(
        {mainQueue, vidav::SettingsStore::defaults(), vidav::VidavClock::system(),
         [] {
             const QPoint pointer = QCursor::pos();
             return vidav::ConversationPreviewCenter::Point{double(pointer.x()), double(pointer.y())};
         },
         [&reduceMotion] { return !reduceMotion.reduceMotion(); }});
    // The animation gate hears the lock, saver and sleep notices (below) and the reduce-motion setting once
    // the launch starts it. It outlives the panel's views, which observe it.
    vidav::MascotGateNotices animationGateNotices;
    vidav::MascotGateSignals animationGateSignals(animationGateNotices, reduceMotion);
    vidav::MascotAnimationGate animationGate(mainQueue, animationGateNotices, reduceMotion.reduceMotion());
    // Every mascot view casts, ticks and pauses through these; they are let go before the gate goes.
    const auto mascotStage =
        vidav::MascotStageHub::install({&mainQueue, vidav::VidavClock::system(), &animationGate,
                                        &vidav::CreatureCast::shared(), &vidav::SettingsStore::defaults()});
    // The panel's window and its controller exist from the launch's show on, for the rest of the process.
    vidav::QtPanelWindowBackend panelBackend(engine);
    panelBackend.followReduceMotion(reduceMotion);
    std::unique_ptr<vidav::PanelWindowController> panelController;
    std::unique_ptr<vidav::X11PanelEvents> panelEvents;
    // The windows the application opens start below the panel's window, which stays above them all and,
    // expanded, would cover their title bars.
    const auto panelBottom = [&]() -> std::optional<double> {
        if (!panelController || !panelController->hasPanel() || panelBackend.window() == nullptr)
            return std::nullopt;
        const vidav::PanelRect frame = panelBackend.frame();
        return frame.y + frame.height;
    };
    settingsHost.setPanelBottom(panelBottom);
    onboardingHost.setPanelBottom(panelBottom);
    whatsNewHost.setPanelBottom(panelBottom);
    vidav::AppDelegate* launched = nullptr;
    // The prompt plates jump through the application's presenter (the one the shortcuts use), probe the
    // terminals on a queue of their own, and keep the question plate's page and answers across screen builds.
    const std::shared_ptr<vidav::JumpPresenter> jumps = services.shortcuts.jumps;
    const auto questionStates = std::make_shared<vidav::QuestionBarStates>();
    // A thread of its own: a probe asks the terminal and the window manager, and waits for their answers.
    vidav::SerialQueue plateProbes("plate-probes", vidav::SerialQueue::Threads::own);
    // Each screen build of the panel gets its own view model over the delegate's state.
    panelBackend.setContentFactory([&](const vidav::PanelScreen& screen) -> std::unique_ptr<QObject> {
        std::optional<vidav::PanelScreen> mainScreen;
        const QScreen* primary = QGuiApplication::primaryScreen();
        for (const auto& each : panelBackend.screens())
            if (primary != nullptr && each.name == primary->name().toStdString())
                mainScreen = each;
        auto setup = vidav::QmlPanelView::screenFacts(screen, mainScreen);
        setup.actions = {[] { vidav::SettingsWindowController::shared().show(); },
                         [] { QCoreApplication::quit(); }};
        setup.reduceMotion = [&panelBackend] { return panelBackend.reduceMotion(); };
        // The window answers whether the pointer is over the zidize: only X knows what lies under it.
        setup.panelHost = &panelBackend;
        setup.jumps = jumps.get();
        setup.questionStates = questionStates;
        setup.runProbe = vidav::PlateJump::backgroundProbes(plateProbes, mainQueue);
        setup.animationGate = &animationGate;
        // Hook events can come by the hundred in a second (every agent of a machine at a launch): the panel
        // presents them twice a second, as the panel window coalesces its own refreshes, each presentation
        // costing the rows and frames it shows.
        setup.presentationGap = std::chrono::milliseconds(500);
        return std::make_unique<vidav::QmlPanelView>(launched->appState().panel(), mainQueue,
                                                     vidav::SettingsStore::defaults(), vidav::L10n::shared(),
                                                     conversationWells, std::move(setup));
    });
    services.panel.showPanel = [&] {
        vidav::PanelAnimationGate gate;
        gate.isAwake = [&animationGate] { return animationGate.isAwake(); };
        gate.isPanelVisible = [&animationGate] { return animationGate.isPanelVisible(); };
        gate.setPanelVisible = [&animationGate](bool visible) { animationGate.setPanelVisible(visible); };
        panelController = std::make_unique<vidav::PanelWindowController>(
            launched->appState().panel(), launched->appState().panel(), panelBackend, mainQueue,
            vidav::SessionObservationDriver::bootTime, gate);
        panelController->showPanel();
        // Every change of the gate is told; the controller acts on the awake flag's changes alone.
        animationGate.addObserver([&] { panelController->animationGateDidChange(animationGate.isAwake()); });
        if (panelBackend.window() != nullptr)
            panelEvents = std::make_unique<vidav::X11PanelEvents>(*panelController, *panelBackend.window());
        if (panelBackend.window() == nullptr)
            QCoreApplication::exit(1);
    };
    services.panel.pointerRests = [&panelBackend] { return panelBackend.pointerIsOverZidize(); };
    services.statusItem.syncVisibility = [&statusItem] { statusItem.syncVisibility(); };
    services.statusItem.startObserving = [&statusItem] { statusItem.startObserving(); };
    services.activation.observe = [&app](vidav::ShellServices::Action onActivation) {
        QObject::connect(&app, &QGuiApplication::applicationStateChanged,
                         [onActivation = std::move(onActivation)](Qt::ApplicationState state) {
                             if (state == Qt::ApplicationActive)
                                 onActivation();
                         });
    };

    // Global shortcuts grab their keys on the X server Qt talks to; elsewhere they answer that they cannot.
    services.shortcuts.grabber = std::make_shared<vidav::XcbHotKeyGrabber>();

    // The agents' processes behind the cards are watched for their exits on the I/O thread.
    // Codex's trust files are read here, off the main thread.
    vidav::SerialQueue codexTrustReads("codex-trust");
    // The usage meters' scans and refreshes read here, off the main thread; the scheduler decides when.
    vidav::SerialQueue usageReads("usage-meters");
    vidav::UsageBodies::Setup usageSetup;
    usageSetup.clock = vidav::VidavClock::system();
    usageSetup.queue = &usageReads;
    usageSetup.sessionMaps = [&launched] {
        return launched ? vidav::UsageSessionMaps::of(launched->appState().cards())
                        : vidav::UsageSessionMaps{};
    };
    usageSetup.publish = [&launched](std::vector<vidav::AccountMeter> meters) {
        if (launched)
            launched->appState().setAccountMeters(std::move(meters));
    };
    vidav::UsageWork usageWork = std::make_shared<vidav::UsageBodies>(std::move(usageSetup))->work();
    vidav::AppStateServices stateServices;
    // The one creature cast the views draw with is the one the state prunes; it notes new projects on the
    // main queue once a drawing's casting has returned.
    vidav::CreatureCast::shared().setMainQueue(&mainQueue);
    stateServices.creatures = vidav::CreatureCast::sharedHandle();
    // The quiet conditions, started by the launch: the hours and the lock notices count here (the Focus and
    // the sharing programs are the other desktop's and never found), and a changed quiet setting counts at
    // once. Sounds go through the one player, over Qt Multimedia and the shipped cues.
    vidav::QuietState quietState(mainQueue, vidav::SettingsStore::defaults(),
                                 vidav::DesktopQuietState::services());
    vidav::DesktopQuietState::SettingsFollower quietSettings(vidav::SettingsStore::defaults(), mainQueue,
                                                             quietState);
    // A dark display or a sleeping machine counts as locked for the quiet state.
    vidav::ScreenLockNotices lockNotices([&quietState, &animationGateSignals](vidav::ScreenNotice notice) {
        quietState.screenLockNotice(notice.active);
        animationGateSignals.screenNotice(notice);
    });
    services.ambient.startMascotAnimationGate = [&animationGate, &lockNotices] {
        animationGate.start();
        lockNotices.start();
    };
    {
        vidav::SoundManager::Services sounds;
        sounds.output = std::make_shared<vidav::QtSoundOutput>();
        sounds.quietReasonsHold = [&quietState] { return !quietState.reasons().empty(); };
        sounds.soundsFolder = vidav::SoundManager::shippedSoundsFolder();
        stateServices.sounds = std::make_shared<vidav::SoundManager>(std::move(sounds));
    }
    // The Sound page previews through the same player; the Notifications page shows the quiet state.
    settingsWindow.setSoundManager(stateServices.sounds);
    settingsWindow.setQuietState(&quietState);
    services.ambient.startQuietState = [&quietState, &lockNotices] {
        lockNotices.start();
        quietState.start();
    };
    services.ambient.playBootSound = [sounds = stateServices.sounds] { sounds->playBoot(); };
    if (auto terminals = vidav::DesktopTerminalVisibility::connect())
        stateServices.terminals = std::move(terminals);
    auto usageScheduler = std::make_shared<vidav::UsageScheduler>(
        vidav::VidavClock::system(), mainQueue, vidav::SettingsStore::defaults(), std::move(usageWork));
    stateServices.usage = usageScheduler;
    stateServices.processes = std::make_shared<vidav::ProcessTracking>(ioThread.context());
    // herdr's agent roster and its event subscription, read on the I/O thread.
    stateServices.herdrSubscribers = vidav::liveHerdrWitnessSubscribers(ioThread.context());
    // Every file and folder watch (the cards' transcripts, the agents' stores, the Codex home) is made on one
    // inotify instance read on the I/O thread.
    auto watchedFiles = vidav::InotifyWatcher::create(ioThread.context());
    if (!watchedFiles)
        std::fprintf(stderr, "vidav: cannot watch files (inotify error %d)\n", watchedFiles.error());
    const std::shared_ptr<vidav::InotifyWatcher> fileEvents = watchedFiles ? *watchedFiles : nullptr;
    // Sessions that sent no hook are found by background scans of the agents' stores.
    // Their stores are watched on the I/O thread for changes that ask for a further scan.
    // The same scans look for the Virare machine.
    stateServices.discovery = std::make_shared<vidav::SessionDiscovery>(
        vidav::DiscoveryScanSetup::application(&ioThread.context(), fileEvents, [](std::string_view line) {
            vidav::Logger("Discovery").info(line);
        }));
    stateServices.transcripts =
        std::make_shared<vidav::TranscriptFeed>(fileEvents, vidav::VidavClock::system());
    // The Codex desktop app's app-server: Linux has no such app, so the presence never reports it running and
    // no client starts, but the watcher still follows the "codex" switch and arms the trust watch.
    stateServices.codexAppServer->fallbackPaths =
        vidav::CodexAppServerExecutable::fallbackPaths(vidav::VidavHome::current().standardizedPath);
    stateServices.codexAppServer->clientVersion = vidav::AppVersion::current();
    stateServices.visibility->censusBuild = vidav::AppVersion::build();
    {
        vidav::CodexHookTrustModel::Environment trust;
        trust.mainQueue = &mainQueue;
        trust.readQueue = &codexTrustReads;
        trust.settings = &vidav::SettingsStore::defaults();
        // Linux has no Codex desktop app, so the trust prompt never shows; the Codex row shows its terminal
        // caption instead.
        trust.readDetection = [](const std::string& home) {
            return vidav::CodexHookTrustDetector::detect(home, false);
        };
        // Qt 6.4 has no accessibility announcement request: the sentence is only logged.
        trust.announce = [](const std::string& sentence) {
            vidav::Logger("CodexTrust").info(std::string("announce: ") + sentence);
        };
        trust.makeWatch = vidav::CodexHomeWatcher::factory(fileEvents, mainQueue);
        stateServices.codexAppServer->trust = std::make_shared<vidav::CodexHookTrustModel>(std::move(trust));
        settingsWindow.setCodexHookTrust(stateServices.codexAppServer->trust);
        // The first-run window edits agents' files on the installer's queue, after its earlier work.
        vidav::OnboardingWindowController::Environment onboarding;
        onboarding.defaults = &vidav::SettingsStore::defaults();
        onboarding.mainQueue = &mainQueue;
        onboarding.background = [queue = installer.get()](std::function<void()> task) {
            queue->async(std::move(task));
        };
        onboarding.trust = stateServices.codexAppServer->trust;
        onboardingWindow.setEnvironment(std::move(onboarding));
    }
    stateServices.codexAppServer->makeClient = [&mainQueue,
                                                &ioThread](const std::filesystem::path& executable) {
        return vidav::CodexAppServerClient::make(executable.string(),
                                                 vidav::CodexAppServerClient::appServerArguments(),
                                                 ioThread.context(), mainQueue, vidav::environmentWith({}));
    };
    // Questions of Codex command-line sessions come over Codex's control socket, read on the I/O thread; a
    // question handed back to Codex jumps through the shortcuts' presenter.
    stateServices.codex->cliQuestionsSetup.transportFactory =
        vidav::codexControlSocketTransports(mainQueue, ioThread.context());
    stateServices.codex->cliQuestionsSetup.jumps = jumps;
    // An "Always Allow" rule is written on the installer's queue, beside the installer's edits of Codex's
    // files.
    stateServices.codex->installer = installer.get();
    services.visibility.armTerminalTabTitleReader = [&launched] {
        launched->appState().terminalTabTitles().arm();
    };
    services.visibility.writeCensus = [&launched] { launched->appState().writeVisibilityCensus(); };
    services.codex.startCLIQuestions = [&launched] {
        (void)launched->appState().codexCLIQuestions().start();
    };
    services.codex.shutdownCLIQuestions = [&launched] {
        if (auto* controller = launched->appState().services().codex->cliQuestionsController())
            controller->shutdown();
    };
    services.codex.startAppServerWatcher = [&launched] { launched->appState().codexAppServer().start(); };
    services.codex.removeAppServerEnablementObserver = [&launched] {
        launched->appState().codexAppServer().stopFollowingSwitch();
    };
    services.desktopChat.shutdownWindowObserver = [&launched] {
        launched->appState().services().desktopChat->shutdownWindowObserver();
    };
    services.codex.disarmAppServerWatcher = [&launched] {
        launched->appState().codexAppServer().disarm(vidav::StatusRemovalReason::sessionEnded);
    };

    vidav::AppDelegate delegate(
        vidav::VidavClock::system(), mainQueue, ioThread, vidav::SettingsStore::defaults(),
        std::move(services), std::move(stateServices),
        [&installer](std::function<void()> task) { installer->async(std::move(task)); });
    launched = &delegate;
    delegate.appState().setSaveQueue(saves.get());
    settingsWindow.setAccountMeters([&delegate] { return delegate.appState().accountMeters(); });
    settingsWindow.setUsagePageLinks(vidav::usagePageLinks(delegate.appState(), *usageScheduler));
    // A usage-bridge change on the first-run window restarts the discovery watch, which reads the usage
    // cache.
    onboardingWindow.rearmUsageWatch =
        vidav::usagePageLinks(delegate.appState(), *usageScheduler).restartDiscoveryWatcher;
    // The Behaviour page's visibility rows count over the live cards; its miniatures still under reduce
    // motion.
    settingsWindow.setSessionCards(vidav::settingsSessionCards(delegate.appState()));
    settingsWindow.setReduceMotion(&reduceMotion);
    settingsWindow.setDiagnosticsHookEvents([&delegate] {
        const vidav::AppStateHookServerHost* host = delegate.hookServerHost();
        return host ? vidav::DiagnosticsArchive::hookEventRecords(host->recentHookEvents())
                    : vidav::JSONValue::array();
    });
    // Under reduced motion an answered card leaves the plate at once and the empty plate is not held.
    delegate.appState().resolution().setReduceMotion([&reduceMotion] { return reduceMotion.reduceMotion(); });

    // A quit request and the termination signals end the loop the same way; the shutdown runs once it has.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&delegate, &remoteInstaller, &whatsNew] {
        // A what's-new window closed by the quit does not count as seen.
        whatsNew.applicationWillTerminate();
        delegate.applicationWillTerminate();
        // A remote install on a slow host must not hold the quit: its ssh commands end here.
        remoteInstaller.stop();
    });
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (signalPipe >= 0) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalPipe, QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, [signalPipe] {
            if (!vidav::TerminationSignals::drain(signalPipe).empty())
                QCoreApplication::quit();
        });
    } else {
        std::fprintf(stderr, "vidav: cannot watch for termination signals\n");
    }

    mainQueue.post([&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = app.exec();
    // The settings window and its hooks go before the state and the objects they point at.
    settingsHost.closeWindow();
    settingsWindow.uninstall();
    onboardingWindow.close();
    onboardingWindow.rearmUsageWatch = [] {};
    onboardingWindow.setEnvironment({});
    settingsWindow.setAppState(nullptr);
    settingsWindow.setUsagePageLinks({});
    settingsWindow.setDiagnosticsHookEvents({});
    settingsWindow.setCodexCLIQuestions(nullptr);
    settingsWindow.setReregisterShortcuts({});
    settingsWindow.setSoundManager(nullptr);
    settingsWindow.setQuietState(nullptr);
    settingsWindow.setRemoteManager(nullptr);
    settingsWindow.setInstallerQueue(nullptr);
    settingsWindow.setApplyPluginSessionMode({});
    settingsWindow.setSessionCards({});
    settingsWindow.setReduceMotion(nullptr);
    settingsWindow.setCodexHookTrust(nullptr);
    settingsWindow.setUsageStatistics(nullptr);
    settingsWindow.setLoadWhatsNewNotes({});
    settingsWindow.setShowWhatsNew({});
    whatsNewHost.closeWindow();
    vidav::CLIStatusWalk::setShared(nullptr);
    // The cast outlives the main queue: no note is posted to it from here on.
    vidav::CreatureCast::shared().setMainQueue(nullptr);
    // The panel's controller watches the state the delegate owns: it goes first.
    panelEvents.reset();
    panelController.reset();
    // The window's scene graph lets its textures go by deferred deletion: run it while the application is
    // still there.
    panelBackend.closePanel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The installer's queued work finishes while the delegate it reports to is still there.
    delegate.appState().services().codex->installer = nullptr;
    installer.reset();
    // The quit's save of the sessions file, the census and any setting changed on the way out.
    saves->waitUntilIdle();
    return status;
}
