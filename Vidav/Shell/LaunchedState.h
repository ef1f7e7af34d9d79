// The delegate takes the shell's services when it is built, and builds the state they act on: the parts the
// shell builds before it reach that state through the delegate they are handed here, and the parts that need
// the state itself get it once the delegate exists. Only this file of the shell's wiring reads the whole
// state; the Qt side reaches it through the calls below.
#pragma once

#include "Vidav/AccountUsage/UsageBodies.h"
#include "Vidav/Shell/AppDelegate.h"
#include "Vidav/Shell/ShellPorts.h"

#include <functional>
#include <vector>

namespace vidav {

class OnboardingWindowController;
class ReduceMotionSetting;
class SaveQueue;
class SettingsWindowController;
class UsageScheduler;

/// The settings window's attachment to the state, and the launch's and the shutdown's steps on the state's
/// own channels (the tab titles, the census, Codex's questions and app server, the chat window's observer).
class LaunchedStateSteps final : public SettingsWindowSteps, public StateChannelSteps {
public:
    /// `settingsWindow` outlives the steps.
    explicit LaunchedStateSteps(SettingsWindowController& settingsWindow) : settingsWindow_(settingsWindow) {}

    void attach(AppState& state) override;
    void setReregisterShortcuts(std::function<void()> reregister) override;
    void armTerminalTabTitleReader(AppState& state) override;
    void writeCensus(AppState& state) override;
    void startAppServerWatcher(AppState& state) override;
    void startCLIQuestions(AppState& state) override;
    void shutdownCLIQuestions(AppState& state) override;
    void removeAppServerEnablementObserver(AppState& state) override;
    void disarmAppServerWatcher(AppState& state) override;
    void shutdownChatWindowObserver(AppState& state) override;

private:
    SettingsWindowController& settingsWindow_;
};

/// The usage meters read the live cards and publish their meters on the state; before the delegate exists
/// they read no card and publish nothing.
class LaunchedUsageCards final : public UsageMeterCards {
public:
    /// `launched` is the shell's delegate, null until it is built, and outlives these links.
    explicit LaunchedUsageCards(AppDelegate* const& launched) : launched_(launched) {}

    UsageSessionMaps sessionMaps() override;
    void publish(std::vector<AccountMeter> meters) override;

private:
    AppDelegate* const& launched_;
};

namespace LaunchedState {

/// The settings window's links to the launched state: the Agents page's sub-session mode reshapes the cards
/// at once, the panel closes its list as the window opens or comes forward, and the pages read the account
/// meters, the usage work, the live cards, the reduce motion and the recent hook events. Each part outlives
/// the delegate's launch and is let go by the shell's shutdown.
void linkSettingsWindow(SettingsWindowController& settingsWindow, AppDelegate& delegate,
                        UsageScheduler& usage, ReduceMotionSetting& reduceMotion);

/// What else reaches the state once the delegate is built: the queue its saves are written on, the first-run
/// window's usage watch and the resolution's reduce motion. Each part outlives the delegate's launch and is
/// let go by the shell's shutdown.
void connect(AppDelegate& delegate, SaveQueue& saves, OnboardingWindowController& onboardingWindow,
             UsageScheduler& usage, ReduceMotionSetting& reduceMotion);

/// Before the installer's queue goes: the Codex rules stop being written there.
void releaseInstaller(AppDelegate& delegate);

} // namespace LaunchedState
} // namespace vidav
