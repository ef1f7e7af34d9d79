// The running application's parts, from the main queue to the delegate: each is a member, built in the
// order its neighbours need (a part is built after what it holds a reference to) and so destroyed in the
// reverse order; the calls between them are wired in the constructor, and the shutdown that must run before
// any of them goes (the windows' hooks, the panel's controller, the installer's work) in the destructor.
#pragma once

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/AccountUsage/UsageScheduler.h"
#include "Vidav/AppState/AppStateServices.h"
#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/Installer/InstallerQueue.h"
#include "Vidav/Onboarding/OnboardingWindowController.h"
#include "Vidav/Qt/Accessibility/PortalReduceMotion.h"
#include "Vidav/Qt/Creatures/MascotGateSignals.h"
#include "Vidav/Qt/Onboarding/QtDeskWindowHost.h"
#include "Vidav/Qt/Panel/PanelWindowParts.h"
#include "Vidav/Qt/Panel/StatusItemController.h"
#include "Vidav/Qt/SettingsUI/QtSettingsWindowHost.h"
#include "Vidav/Qt/Shell/TerminationSignalWatch.h"
#include "Vidav/Qt/Support/QtMainQueue.h"
#include "Vidav/Qt/Visibility/ScreenLockNotices.h"
#include "Vidav/Remote/RemoteManager.h"
#include "Vidav/SettingsUI/CLIStatusWalk.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/Shell/AppDelegate.h"
#include "Vidav/Shell/LaunchPresentation.h"
#include "Vidav/Shell/LaunchedState.h"
#include "Vidav/UsageStatistics/UsageStatistics.h"
#include "Vidav/Visibility/DesktopQuietState.h"
#include "Vidav/Visibility/QuietState.h"
#include "Vidav/Visibility/SoundManager.h"
#include "Vidav/WhatsNew/WhatsNewWindowController.h"
#include "ZovirOrez/Platform/InotifyWatcher.h"
#include "ZovirOrez/Support/IoThread.h"
#include "ZovirOrez/Support/SaveQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QApplication>
#include <QQmlEngine>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class QtSoundOutput;
class StartUp;

// The shell does the launch's steps on the application object, the animation and quiet switches and the
// updater itself, the panel's and the tray item's settings and quit, and hands the screen's lock notices on
// to the quiet state and the animation gate: each joins parts it owns.
class Shell final : ApplicationObject, AmbientSteps, UpdaterSteps, PanelButtonActions, ScreenNoticeListener {
public:
    /// `app` and `startUp` outlive the shell.
    Shell(QApplication& app, const StartUp& startUp);
    ~Shell() override;
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    /// Posts the launch and runs the event loop until the quit; its status.
    int run();

private:
    // The settings, what's-new and first-run windows' links.
    void wireWindows();
    // The windows' place below the panel.
    void wirePanel();
    // The services the state is built with.
    void buildStateServices();
    // What needs the delegate itself: its state's links and the way to the quit.
    void connectDelegate();

    void keepRunning() override;
    void applyIcon() override;
    void observeActivation(std::function<void()> onActivation) override;
    void startMascotAnimationGate() override;
    void startQuietState() override;
    void playBootSound() override;
    void startIfKeyed() override;
    void showSettings() override;
    void terminate() override;
    void screenNotice(ScreenNotice notice) override;

    QApplication& app_;
    SaveQueue& saves_;
    int signalPipe_;
    QtMainQueue mainQueue_;
    IoThread ioThread_;

    // The desktop's reduce-motion preference, read in one place for everything that moves.
    ReduceMotionSetting reduceMotion_;
    PortalReduceMotion reduceMotionPortal_;
    // The windows come from the application's QML module, compiled into the program.
    QQmlEngine engine_;
    StatusItemController statusItem_;

    // The remote hosts outlive the delegate, which disconnects them at termination.
    const std::string sshPath_;
    ThreadedRemoteInstaller remoteInstaller_;
    RemoteManager remoteManager_;

    // Every installer operation runs on the one "installer" queue: the launch install, the status-line
    // chaining and the periodic repair rewrite the same agents' files. The delegate's background work runs
    // there too, so the queue is emptied before the delegate goes.
    std::unique_ptr<InstallerQueue> installer_;
    // Which agents have our hooks, read off the main thread by one walk the Agents page's callers share.
    CLIStatusWalk cliStatusWalk_;

    // The one settings window, built from the module at each opening over the objects the pages use.
    SettingsWindowController& settingsWindow_;
    QtSettingsWindowHost settingsHost_;

    LaunchedStateSteps stateSteps_;
    // Every jump (a card, a plate, a shortcut, the Codex question controller) goes through this presenter.
    const std::shared_ptr<JumpPresenter> jumps_;
    // Off unless the user switches them on; a build that names no address never sends anything.
    const std::unique_ptr<UsageStatistics> usageStatistics_;
    // The what's-new window: one desk window built afresh for each showing, over this build's release notes.
    SerialQueue whatsNewNotes_;
    WhatsNewWindowController& whatsNew_;
    QtDeskWindowHost whatsNewHost_;
    // The first-run window and what's new: decided here; each opens on a desk window of its own, what's new
    // only once the first-run window has closed.
    OnboardingWindowController& onboardingWindow_;
    QtDeskWindowHost onboardingHost_;
    SerialQueue onboardingProbe_;
    LaunchPresentation launchPresentation_;
    // The one centre that decides which card's conversation well is open, for every screen build of the
    // panel; it outlives the panel's views.
    ConversationPreviewCenter conversationWells_;
    // The animation gate hears the lock, saver and sleep notices (below) and the reduce-motion setting once
    // the launch starts it. It outlives the panel's views, which observe it.
    MascotGateNotices animationGateNotices_;
    MascotGateSignals animationGateSignals_;
    MascotAnimationGate animationGate_;
    // Every mascot view casts, ticks and pauses through these; they are let go before the gate goes.
    const std::shared_ptr<void> mascotStage_;
    // The panel's window and its controller exist from the launch's show on, for the rest of the process.
    PanelWindowParts panel_;
    // The delegate once it is built: the steps and the views made before it reach it here.
    AppDelegate* launched_ = nullptr;

    // Codex's trust files are read here, off the main thread.
    SerialQueue codexTrustReads_;
    // The usage meters' scans and refreshes read here, off the main thread; the scheduler decides when.
    SerialQueue usageReads_;
    LaunchedUsageCards usageCards_;
    UsageWork usageWork_;
    AppStateServices stateServices_;
    // The one player, which the state holds too; the launch plays its boot sound. Its output is silenced at
    // the quit.
    std::shared_ptr<QtSoundOutput> soundOutput_;
    std::shared_ptr<SoundManager> sounds_;
    // The quiet conditions, started by the launch: the hours and the lock notices count here (the Focus and
    // the sharing programs are the other desktop's and never found), and a changed quiet setting counts at
    // once.
    QuietState quietState_;
    DesktopQuietState::SettingsFollower quietSettings_;
    // A dark display or a sleeping machine counts as locked for the quiet state; the shell hands each notice
    // on.
    ScreenLockNotices lockNotices_;
    std::shared_ptr<UsageScheduler> usageScheduler_;
    // Every file and folder watch (the cards' transcripts, the agents' stores, the Codex home) is made on one
    // inotify instance read on the I/O thread.
    std::shared_ptr<InotifyWatcher> fileEvents_;

    std::optional<AppDelegate> delegate_;
    std::optional<TerminationSignalWatch> signalWatch_;
};

} // namespace vidav
