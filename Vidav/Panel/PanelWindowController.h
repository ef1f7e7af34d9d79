// The one panel window hanging from the top of the chosen screen: where it sits, when it is hidden by rule,
// how it hops between screens, the sideways drag, moves undone and outside clicks.
//
// The controller decides and the window backend acts. The window system's news (screens changed, desktop or
// active window changed, settings written, the animation gate waking, pointer presses) arrive through the
// public entry points; each one that the window system reports does its work on a later turn of the main
// queue, so it never runs inside the callback that brought it.
#pragma once

#include "Vidav/Panel/PanelGeometry.h"
#include "Vidav/Panel/PanelScreen.h"
#include "Vidav/Panel/PanelScreenKey.h"
#include "Vidav/Panel/PanelWindowBackend.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class PanelArrangement;
class PanelCardActions;
class PanelCardReads;
class SettingsBackend;
class SessionObservationDriver;

/// The shared animation gate as the panel sees it: whether displays are awake, and whether the panel can be
/// seen (a change from hidden to shown starts a new epoch; the gate counts it).
struct PanelAnimationGate {
    std::function<bool()> isAwake = [] { return true; };
    std::function<bool()> isPanelVisible = [] { return true; };
    std::function<void(bool)> setPanelVisible = [](bool) {};
};

/// The screen hop's motion: points risen on the old screen, points above the final place on the new one, and
/// the seconds of the fade-out, the pause and the fade-in.
struct PanelScreenHopMotion {
    double outgoingOffset = 18;
    double incomingOffset = 30;
    double fadeOutDuration = 0.14;
    double incomingPauseDuration = 0.06;
    double fadeInDuration = 0.34;
};

class PanelWindowController {
public:
    using ContinuousClock = std::function<Duration()>;

    static constexpr Duration autoScreenPollInterval = std::chrono::seconds(5);
    static constexpr Duration fullscreenPollInterval = std::chrono::milliseconds(1500);
    /// The screen-parameters handling looks again this long after the news, for screens that settle late.
    static constexpr Duration screenSettleDelay = std::chrono::milliseconds(500);
    /// A drag starts once the pointer moved farther than this.
    static constexpr double dragThreshold = 5;

    /// Creates no window. `reads`, `arrangement`, `actions` (whose archive-undo offer the height counts),
    /// `backend` and `mainQueue` outlive the controller.
    PanelWindowController(PanelCardReads& reads, PanelArrangement& arrangement,
                          const PanelCardActions& actions, PanelWindowBackend& backend, MainQueue& mainQueue,
                          ContinuousClock clock, PanelAnimationGate gate = {});
    ~PanelWindowController();
    PanelWindowController(const PanelWindowController&) = delete;
    PanelWindowController& operator=(const PanelWindowController&) = delete;

    /// Creates and shows the panel on the chosen screen and starts observing. Once; later calls do nothing.
    void showPanel();

    // The window system's news.
    void screenParametersDidChange();
    /// The current desktop changed, or the active window entered or left full screen.
    void activeSpaceDidChange();
    /// Another process's window became the active one.
    void applicationDidActivate();
    void animationGateDidChange(bool awake);
    /// The window system moved the panel.
    void windowDidMove();
    /// A press in another window.
    void outsideClick();

    // The left button over the panel's own window, synchronous. `pointerX` is where the event happened, in
    // screen coordinates: the pointer may have gone on by the time the event is read.
    void mouseDown(bool onPanel, double pointerX);
    void mouseDragged(double pointerX);
    void mouseUp();

    // Read by the tests and the window side.
    bool hasPanel() const { return created_; }
    bool hiddenByRule() const { return hiddenByRule_; }
    bool fullscreenLatch() const { return fullscreenLatch_; }
    bool isAnimatingScreenHop() const { return isAnimatingScreenHop_; }
    bool isDraggingPanel() const { return isDraggingPanel_; }
    bool autoScreenPollRunning() const { return autoScreenPoller_.isValid(); }
    bool fullscreenPollRunning() const { return fullscreenPoller_.isValid(); }
    const std::string& lastChosenScreenSignature() const { return lastChosenScreenSignature_; }

private:
    std::optional<PanelScreen> chosenScreen() const;
    /// The screen the panel was last placed on, else the chosen one.
    std::optional<PanelScreen> placementScreen() const;
    PanelSize panelSize(const PanelScreen& screen) const;
    /// The height of the chrome on show on `screen`: its top band, the account meters' rows, the archive's
    /// undo notice and the usage-bridge offer row.
    double chromeCharge(const PanelScreen& screen) const;
    PanelRect panelFrame(const PanelScreen& screen) const;
    void placePanel();

    void refreshFrameIfChanged();
    void screenHopCheck();
    void rebuildForCurrentScreen(const PanelScreen& screen);
    bool rebuildIfScreenKeyChanged();
    void animateScreenHop(const PanelScreen& destination, const std::string& signature);
    void hopArrive(const std::string& signature, PanelRect outgoingFrom);

    void applyRuleHiding(bool hidden);
    void updateVisibility();
    void startFullscreenExitPoller();
    void scheduleFullscreenTick();
    bool fullscreenExitCheck();
    void gateDidChange(bool awake);
    bool healGhostPanelIfNeeded();

    void configureAutoScreenPolling();
    void scheduleAutoScreenTick();
    /// The settings whose writes reach the controller: those that place, size or hide the panel.
    static const std::vector<std::string>& observedSettings();
    void recordSettings();
    void observeSettingsChanges();
    void handleSettingsChange();
    void handleScreenParameters();
    void stopTimer(CancelHandle& timer);

    /// Posts `task` to run later unless the controller is gone by then.
    void later(std::function<void()> task, Duration delay = Duration::zero());

    PanelCardReads& reads_;
    PanelArrangement& arrangement_;
    const PanelCardActions& actions_;
    PanelWindowBackend& backend_;
    MainQueue& mainQueue_;
    ContinuousClock clock_;
    PanelAnimationGate gate_;
    PanelScreenHopMotion hopMotion_;

    bool created_ = false;
    bool hiddenByRule_ = false;
    CancelHandle autoScreenPoller_;
    CancelHandle fullscreenPoller_;
    bool gateWasAwake_ = true;
    std::shared_ptr<SessionObservationDriver> sessionObserver_;
    bool fullscreenLatch_ = false;
    std::string lastChosenScreenSignature_;
    std::optional<PanelScreenKey> lastBuiltScreenKey_;
    bool isAnimatingScreenHop_ = false;
    std::optional<double> dragStartMouseX_;
    std::optional<double> dragStartPanelX_;
    bool isDraggingPanel_ = false;
    /// The store the settings observers were added to, and their tokens.
    SettingsBackend* observedStore_ = nullptr;
    std::vector<std::uint64_t> settingsObservers_;
    std::string lastDisplayChoice_;
    std::string lastNotchHeightMode_;
    double lastCustomNotchHeight_ = 0;
    /// Released with the controller, so work posted earlier finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vidav
