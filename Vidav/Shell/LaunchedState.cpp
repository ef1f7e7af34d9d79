#include "Vidav/Shell/LaunchedState.h"

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/AppState/AppState.h"
#include "Vidav/AppState/AppStateSettingsCards.h"
#include "Vidav/CardControls/SessionCardActions.h"
#include "Vidav/Codex/CodexCLIQuestionChannel.h"
#include "Vidav/Diagnostics/DiagnosticsArchive.h"
#include "Vidav/Onboarding/OnboardingWindowController.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "Vidav/Shell/UsagePageLinks.h"

#include <utility>

namespace vidav {

void LaunchedStateSteps::attach(AppState& state) {
    settingsWindow_.setAppState(&state);
    settingsWindow_.setCodexCLIQuestions(&state.codexCLIQuestions());
}

void LaunchedStateSteps::setReregisterShortcuts(std::function<void()> reregister) {
    settingsWindow_.setReregisterShortcuts(std::move(reregister));
}

void LaunchedStateSteps::armTerminalTabTitleReader(AppState& state) {
    state.terminalTabTitles().arm();
}

void LaunchedStateSteps::writeCensus(AppState& state) {
    state.writeVisibilityCensus();
}

void LaunchedStateSteps::startAppServerWatcher(AppState& state) {
    state.codexAppServer().start();
}

void LaunchedStateSteps::startCLIQuestions(AppState& state) {
    (void)state.codexCLIQuestions().start();
}

void LaunchedStateSteps::shutdownCLIQuestions(AppState& state) {
    if (auto* controller = state.services().codex->cliQuestionsController())
        controller->shutdown();
}

void LaunchedStateSteps::removeAppServerEnablementObserver(AppState& state) {
    state.codexAppServer().stopFollowingSwitch();
}

void LaunchedStateSteps::disarmAppServerWatcher(AppState& state) {
    state.codexAppServer().disarm(StatusRemovalReason::sessionEnded);
}

void LaunchedStateSteps::shutdownChatWindowObserver(AppState& state) {
    state.services().desktopChat->shutdownWindowObserver();
}

UsageSessionMaps LaunchedUsageCards::sessionMaps() {
    return launched_ ? UsageSessionMaps::of(launched_->appState().cards()) : UsageSessionMaps{};
}

void LaunchedUsageCards::publish(std::vector<AccountMeter> meters) {
    if (launched_)
        launched_->appState().setAccountMeters(std::move(meters));
}

namespace LaunchedState {

void linkSettingsWindow(SettingsWindowController& settingsWindow, AppDelegate& delegate,
                        UsageScheduler& usage, ReduceMotionSetting& reduceMotion) {
    AppState& state = delegate.appState();
    // A sub-session mode chosen on the Agents page reshapes the cards at once.
    settingsWindow.setApplyPluginSessionMode([&settingsWindow] {
        if (AppState* attached = settingsWindow.appState())
            attached->applyCurrentPluginSessionMode(true);
    });
    // The panel stays above every window: its open list would cover the settings window and take the clicks
    // meant for its sidebar, so it closes as the window opens or comes forward.
    settingsWindow.setWillShow([&settingsWindow] {
        if (AppState* attached = settingsWindow.appState())
            (void)SessionCardActions::collapseAfterJump(attached->panel());
    });
    settingsWindow.setAccountMeters([&state] { return state.accountMeters(); });
    settingsWindow.setUsagePageLinks(usagePageLinks(state, usage));
    // The Behaviour page's visibility rows count over the live cards; its miniatures still under reduce
    // motion.
    settingsWindow.setSessionCards(settingsSessionCards(state));
    settingsWindow.setReduceMotion(&reduceMotion);
    settingsWindow.setDiagnosticsHookEvents([&delegate] {
        const AppStateHookServerHost* host = delegate.hookServerHost();
        return host ? DiagnosticsArchive::hookEventRecords(host->recentHookEvents()) : JSONValue::array();
    });
}

void connect(AppDelegate& delegate, SaveQueue& saves, OnboardingWindowController& onboardingWindow,
             UsageScheduler& usage, ReduceMotionSetting& reduceMotion) {
    AppState& state = delegate.appState();
    state.setSaveQueue(&saves);
    // A usage-bridge change on the first-run window restarts the discovery watch, which reads the usage
    // cache.
    onboardingWindow.rearmUsageWatch = usagePageLinks(state, usage).restartDiscoveryWatcher;
    // Under reduced motion an answered card leaves the plate at once and the empty plate is not held.
    state.resolution().setReduceMotion([&reduceMotion] { return reduceMotion.reduceMotion(); });
}

void releaseInstaller(AppDelegate& delegate) {
    delegate.appState().services().codex->installer = nullptr;
}

} // namespace LaunchedState
} // namespace vidav
