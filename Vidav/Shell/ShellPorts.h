// What the launch and shutdown steps call on the parts the shell builds around the delegate: each port is the
// few calls the delegate makes of one part, implemented by that part. Every call does nothing (or answers
// "nothing to do") where a part does not override it, so the order of the steps is fixed in the delegate and
// a part only does its own.
#pragma once

#include <functional>

namespace vidav {

class AppState;
class PanelState;

/// The application object: the process's life without a window, its icon and its activations.
class ApplicationObject {
public:
    virtual ~ApplicationObject() = default;
    /// Keeps the process running with no window open.
    virtual void keepRunning() {}
    virtual void applyIcon() {}
    /// Runs `onActivation` whenever another application (or this one) becomes the active one.
    virtual void observeActivation(std::function<void()> /*onActivation*/) {}
};

/// The what's-new window and the first-run onboarding.
class LaunchPresentations {
public:
    virtual ~LaunchPresentations() = default;
    /// Prepares this version's what's-new entry; true when there is one to show.
    virtual bool prepareWhatsNew() { return false; }
    /// Runs on the main thread once the launch's hook installation has finished: onboarding on a first
    /// launch, then what's new when an entry was prepared.
    virtual void presentAfterHookInstall(bool /*whatsNewPrepared*/) {}
};

/// The settings window controller.
class SettingsWindowSteps {
public:
    virtual ~SettingsWindowSteps() = default;
    virtual void attach(AppState&) {}
    /// Hands the window the function that registers the global shortcuts again after a change.
    virtual void setReregisterShortcuts(std::function<void()> /*reregister*/) {}
};

/// The status-bar item.
class StatusItemSteps {
public:
    virtual ~StatusItemSteps() = default;
    virtual void syncVisibility() {}
    /// Re-syncs the item whenever the "hideWhenNoSession" setting changes.
    virtual void startObserving() {}
};

/// Animation and quiet-hours switches.
class AmbientSteps {
public:
    virtual ~AmbientSteps() = default;
    virtual void startMascotAnimationGate() {}
    virtual void startQuietState() {}
    virtual void playBootSound() {}
};

/// The notch panel's window.
class PanelWindowSteps {
public:
    virtual ~PanelWindowSteps() = default;
    /// Makes the panel's window over `state`, which outlives it, and shows it.
    virtual void show(PanelState&) {}
    /// Whether the pointer rests on the panel's zidize, as the display server places it.
    virtual bool pointerRests() const { return false; }
};

/// The launch's and the shutdown's steps on the state's own channels: the terminal tab titles and the
/// visibility census, the Codex desktop app's server and Codex command-line questions, the desktop chat app's
/// window observer.
class StateChannelSteps {
public:
    virtual ~StateChannelSteps() = default;
    /// Lets the periodic terminal tab-title reads begin.
    virtual void armTerminalTabTitleReader(AppState&) {}
    virtual void writeCensus(AppState&) {}
    virtual void startAppServerWatcher(AppState&) {}
    virtual void startCLIQuestions(AppState&) {}
    virtual void shutdownCLIQuestions(AppState&) {}
    virtual void removeAppServerEnablementObserver(AppState&) {}
    /// Disarms the app-server watcher, ending its sessions.
    virtual void disarmAppServerWatcher(AppState&) {}
    virtual void shutdownChatWindowObserver(AppState&) {}
};

/// Software updates.
class UpdaterSteps {
public:
    virtual ~UpdaterSteps() = default;
    virtual void startIfKeyed() {}
};

} // namespace vidav
