#include "Vidav/Panel/PanelWindowController.h"

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Panel/PanelChromeCharge.h"
#include "Vidav/Panel/ScreenDetector.h"
#include "Vidav/Panel/SessionObservationDriver.h"
#include "Vidav/Panel/UsageBridgeOfferRow.h"
#include "Vidav/Settings/SettingsManager.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/Log.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vidav {

namespace {

const Logger& hoverLog() {
    static const Logger log("Hover");
    return log;
}

std::string displayChoiceNow() {
    auto choice = SettingsManager::shared().displayChoice();
    return choice.empty() ? std::string("auto") : choice;
}

std::string notchHeightModeNow() {
    return std::string(rawValue(SettingsManager::shared().notchHeightMode()));
}

PanelRect raised(PanelRect frame, double by) {
    frame.y -= by;
    return frame;
}

} // namespace

PanelWindowController::PanelWindowController(PanelCardReads& reads, PanelArrangement& arrangement,
                                             const PanelCardActions& actions, PanelWindowBackend& backend,
                                             MainQueue& mainQueue, ContinuousClock clock,
                                             PanelAnimationGate gate)
    : reads_(reads), arrangement_(arrangement), actions_(actions), backend_(backend), mainQueue_(mainQueue),
      clock_(std::move(clock)), gate_(std::move(gate)) {}

PanelWindowController::~PanelWindowController() {
    if (observedStore_ != nullptr)
        for (const auto id : settingsObservers_)
            observedStore_->removeKeyObserver(id);
    if (sessionObserver_)
        sessionObserver_->stop();
    autoScreenPoller_.cancel();
    fullscreenPoller_.cancel();
}

void PanelWindowController::later(std::function<void()> task, Duration delay) {
    std::weak_ptr<bool> alive = alive_;
    auto guarded = [alive, task = std::move(task)] {
        if (!alive.expired())
            task();
    };
    if (delay > Duration::zero())
        (void)mainQueue_.postAfter(delay, std::move(guarded));
    else
        mainQueue_.post(std::move(guarded));
}

std::optional<PanelScreen> PanelWindowController::chosenScreen() const {
    const auto screens = backend_.screens();
    const auto index = PanelGeometry::chosenScreen(screens, displayChoiceNow(), backend_.preferredScreen());
    if (!index)
        return std::nullopt;
    return screens[*index];
}

std::optional<PanelScreen> PanelWindowController::placementScreen() const {
    const auto screens = backend_.screens();
    if (const auto index = ScreenDetector::screenMatching(lastChosenScreenSignature_, screens))
        return screens[*index];
    return chosenScreen();
}

PanelSize PanelWindowController::panelSize(const PanelScreen& screen) const {
    return PanelGeometry::panelSize(screen, SettingsManager::shared().maxVisibleSessions(),
                                    chromeCharge(screen));
}

double PanelWindowController::chromeCharge(const PanelScreen& screen) const {
    // The window system lists its primary screen first; its band stands in for a screen without one, as in
    // the view's own top band.
    const auto screens = backend_.screens();
    const auto mainScreen = screens.empty() ? std::nullopt : std::optional<PanelScreen>(screens.front());
    const std::vector<AccountMeter>& meters = reads_.accountMeters();
    const bool claudeEnabled = ConfigInstaller::isEnabled("claude", SettingsStore::defaults());
    return PanelChromeCharge::current(
        ScreenDetector::topBarHeight(screen, {}, mainScreen),
        {meters, actions_.archiveUndoOffer(), UsageBridgeOfferRow::showsNow(meters, claudeEnabled)},
        SettingsManager::shared().showUsageStats(), reads_.now());
}

PanelRect PanelWindowController::panelFrame(const PanelScreen& screen) const {
    return PanelGeometry::panelFrame(screen, panelSize(screen), PanelPlacement::fromSettings());
}

void PanelWindowController::placePanel() {
    if (const auto screen = placementScreen())
        backend_.setFrame(panelFrame(*screen));
}

// MARK: - Show and observers

void PanelWindowController::showPanel() {
    if (created_)
        return;
    const auto screen = chosenScreen();
    if (!screen) {
        hoverLog().error("hover panel=show no-screen");
        return;
    }
    backend_.createPanel(panelSize(*screen), *screen);
    created_ = true;
    lastChosenScreenSignature_ = ScreenDetector::signature(screen->geometry);
    lastBuiltScreenKey_ = PanelScreenKey::current(backend_.screens());
    placePanel();
    backend_.orderFront();
    if (!gate_.isPanelVisible())
        gate_.setPanelVisible(true);
    gateWasAwake_ = gate_.isAwake();

    std::weak_ptr<bool> alive = alive_;
    sessionObserver_ =
        SessionObservationDriver::make(reads_, mainQueue_, clock_, SessionObservationDriver::panelCoalescing,
                                       SessionObservationDriver::panelFields(), [this, alive] {
                                           if (alive.expired())
                                               return;
                                           updateVisibility();
                                           refreshFrameIfChanged();
                                       });
    sessionObserver_->start();
    observeSettingsChanges();
    configureAutoScreenPolling();
}

const std::vector<std::string>& PanelWindowController::observedSettings() {
    static const std::vector<std::string> keys{
        "displayChoice",      "notchHeightMode",     "customNotchHeight",
        "maxVisibleSessions", "allowHorizontalDrag", "panelHorizontalOffset",
        "avoidMenuBarIcons",  "hideInFullscreen",    "hideWhenNoSession"};
    return keys;
}

void PanelWindowController::observeSettingsChanges() {
    recordSettings();
    observedStore_ = &SettingsStore::defaults();
    // A write may come from any thread (the store calls back on the writer's): the notice only posts, and
    // the posted work finds the controller gone when it is.
    std::weak_ptr<bool> alive = alive_;
    MainQueue& queue = mainQueue_;
    for (const auto& key : observedSettings())
        settingsObservers_.push_back(observedStore_->observeKey(key, [this, alive, &queue] {
            queue.post([this, alive] {
                if (!alive.expired())
                    handleSettingsChange();
            });
        }));
}

void PanelWindowController::screenParametersDidChange() {
    later([this] { handleScreenParameters(); });
}

void PanelWindowController::handleScreenParameters() {
    const bool atPost = rebuildIfScreenKeyChanged();
    later(
        [this, atPost] {
            const bool late = rebuildIfScreenKeyChanged();
            configureAutoScreenPolling();
            std::string ordering;
            if (!atPost && !late) {
                refreshFrameIfChanged();
                ordering = healGhostPanelIfNeeded() ? "ghost-healed" : "kept";
            } else {
                ordering = "reasserted";
                if (created_ && !isAnimatingScreenHop_) {
                    if (backend_.isOrderedIn())
                        backend_.orderOut();
                    updateVisibility();
                }
            }
            const auto flag = [](bool value) { return value ? std::string("1") : std::string("0"); };
            hoverLog().info("hover panel=screen-params rebuilt=" + flag(atPost || late) +
                            " atPost=" + flag(atPost) + " late=" + flag(late) + " ordering=" + ordering);
        },
        screenSettleDelay);
}

void PanelWindowController::recordSettings() {
    lastDisplayChoice_ = displayChoiceNow();
    lastNotchHeightMode_ = notchHeightModeNow();
    lastCustomNotchHeight_ = SettingsManager::shared().customNotchHeight();
}

void PanelWindowController::handleSettingsChange() {
    if (!created_)
        return;
    const auto displayChoice = displayChoiceNow();
    const auto mode = notchHeightModeNow();
    const double custom = SettingsManager::shared().customNotchHeight();
    if (displayChoice != lastDisplayChoice_) {
        lastDisplayChoice_ = displayChoice;
        if (!isAnimatingScreenHop_)
            if (const auto screen = chosenScreen())
                rebuildForCurrentScreen(*screen);
        configureAutoScreenPolling();
    } else if (mode != lastNotchHeightMode_ || std::abs(custom - lastCustomNotchHeight_) > 0.001) {
        lastNotchHeightMode_ = mode;
        lastCustomNotchHeight_ = custom;
        if (!isAnimatingScreenHop_)
            if (const auto screen = chosenScreen())
                rebuildForCurrentScreen(*screen);
    } else {
        updateVisibility();
        refreshFrameIfChanged();
    }
}

void PanelWindowController::stopTimer(CancelHandle& timer) {
    timer.cancel();
    timer = CancelHandle();
}

void PanelWindowController::configureAutoScreenPolling() {
    stopTimer(autoScreenPoller_);
    if (displayChoiceNow() != "auto" || !gate_.isAwake() || backend_.screens().size() <= 1)
        return;
    scheduleAutoScreenTick();
}

void PanelWindowController::scheduleAutoScreenTick() {
    std::weak_ptr<bool> alive = alive_;
    autoScreenPoller_ = mainQueue_.postAfter(autoScreenPollInterval, [this, alive] {
        if (alive.expired())
            return;
        scheduleAutoScreenTick();
        later([this] { screenHopCheck(); });
    });
}

void PanelWindowController::refreshFrameIfChanged() {
    if (!created_)
        return;
    const PanelFrameState state{backend_.frame(), isAnimatingScreenHop_, isDraggingPanel_,
                                lastChosenScreenSignature_};
    // The geometry finds the last screen by its signature; the controller records signatures.
    const auto screens = backend_.screens();
    std::vector<PanelScreen> named = screens;
    for (auto& screen : named)
        screen.name = ScreenDetector::signature(screen.geometry);
    const auto frame = PanelGeometry::refreshFrameIfChanged(
        state, named, displayChoiceNow(), backend_.preferredScreen(),
        [this](const PanelScreen& screen) { return panelFrame(screen); });
    if (frame)
        backend_.setFrame(*frame);
}

// MARK: - Rebuild and screen hop

void PanelWindowController::screenHopCheck() {
    if (!created_ || isAnimatingScreenHop_)
        return;
    const auto screen = chosenScreen();
    if (!screen)
        return;
    auto signature = ScreenDetector::signature(screen->geometry);
    if (signature != lastChosenScreenSignature_)
        animateScreenHop(*screen, signature);
}

void PanelWindowController::rebuildForCurrentScreen(const PanelScreen& screen) {
    if (!created_)
        return;
    backend_.rebuildContent(screen);
    hoverLog().info("hover panel=rebuilt in-place=true");
    lastChosenScreenSignature_ = ScreenDetector::signature(screen.geometry);
    lastBuiltScreenKey_ = PanelScreenKey::current(backend_.screens());
    placePanel();
}

bool PanelWindowController::rebuildIfScreenKeyChanged() {
    if (!created_ || isAnimatingScreenHop_)
        return false;
    const auto key = PanelScreenKey::current(backend_.screens());
    if (lastBuiltScreenKey_ && *lastBuiltScreenKey_ == key)
        return false;
    if (const auto screen = chosenScreen())
        rebuildForCurrentScreen(*screen);
    else
        lastBuiltScreenKey_ = key;
    return true;
}

void PanelWindowController::animateScreenHop(const PanelScreen& destination, const std::string& signature) {
    if (!created_)
        return;
    const bool visible = backend_.isOrderedIn();
    if (hiddenByRule_) {
        rebuildForCurrentScreen(destination);
        return;
    }
    if (backend_.reduceMotion() || !visible) {
        rebuildForCurrentScreen(destination);
        backend_.setAlpha(1);
        return;
    }
    isAnimatingScreenHop_ = true;
    const PanelRect outgoing = raised(backend_.frame(), hopMotion_.outgoingOffset);
    std::weak_ptr<bool> alive = alive_;
    backend_.animate({0, outgoing, hopMotion_.fadeOutDuration, PanelAnimationCurve::easeInOut},
                     [this, alive, signature] {
                         if (!alive.expired())
                             later([this, signature] { hopArrive(signature, {}); });
                     });
}

void PanelWindowController::hopArrive(const std::string& signature, PanelRect) {
    const auto screens = backend_.screens();
    std::optional<PanelScreen> target;
    if (const auto index = ScreenDetector::screenMatching(signature, screens))
        target = screens[*index];
    else
        target = chosenScreen();
    if (!target) {
        isAnimatingScreenHop_ = false;
        return;
    }
    rebuildForCurrentScreen(*target);
    const PanelRect final = panelFrame(*target);
    backend_.setAlpha(0);
    backend_.setFrame(raised(final, hopMotion_.incomingOffset));
    const auto pause =
        std::chrono::duration_cast<Duration>(std::chrono::duration<double>(hopMotion_.incomingPauseDuration));
    later(
        [this, signature, final] {
            std::weak_ptr<bool> alive = alive_;
            backend_.animate(
                {hiddenByRule_ ? 0.0 : 1.0, final, hopMotion_.fadeInDuration, PanelAnimationCurve::hopDrop},
                [this, alive, signature] {
                    if (alive.expired())
                        return;
                    later([this, signature] {
                        const double wanted = hiddenByRule_ ? 0.0 : 1.0;
                        if (backend_.alpha() != wanted)
                            backend_.setAlpha(wanted);
                        lastChosenScreenSignature_ = signature;
                        isAnimatingScreenHop_ = false;
                        refreshFrameIfChanged();
                    });
                });
        },
        pause);
}

// MARK: - Visibility rules

void PanelWindowController::applyRuleHiding(bool hidden) {
    const bool old = hiddenByRule_;
    hiddenByRule_ = hidden;
    if (hidden) {
        if (!(old && backend_.alpha() == 0))
            backend_.setAlpha(0);
        backend_.setHiddenByRule(true);
    } else if (old) {
        backend_.setAlpha(1);
        backend_.setHiddenByRule(false);
    }
    if (!backend_.isOrderedIn())
        backend_.orderFront();
}

void PanelWindowController::updateVisibility() {
    if (!created_)
        return;
    auto& settings = SettingsManager::shared();
    const bool hidden = (settings.hideInFullscreen() && fullscreenLatch_) ||
                        (settings.hideWhenNoSession() && reads_.activeSessionCount() == 0);
    applyRuleHiding(hidden);
    if (hidden) {
        if (gate_.isPanelVisible())
            gate_.setPanelVisible(false);
    } else if (!gate_.isPanelVisible()) {
        gate_.setPanelVisible(true);
    }
}

void PanelWindowController::activeSpaceDidChange() {
    later([this] {
        if (!created_)
            return;
        screenHopCheck();
        const auto screen = placementScreen();
        if (!screen || !backend_.isActiveSpaceFullscreen(*screen)) {
            if (fullscreenLatch_) {
                fullscreenLatch_ = false;
                stopTimer(fullscreenPoller_);
            }
            updateVisibility();
            (void)healGhostPanelIfNeeded();
        } else {
            fullscreenLatch_ = true;
            updateVisibility();
            startFullscreenExitPoller();
        }
    });
}

void PanelWindowController::applicationDidActivate() {
    later([this] {
        if (!created_)
            return;
        screenHopCheck();
        if (!fullscreenLatch_)
            updateVisibility();
    });
}

void PanelWindowController::startFullscreenExitPoller() {
    stopTimer(fullscreenPoller_);
    if (!gate_.isAwake())
        return;
    scheduleFullscreenTick();
}

void PanelWindowController::scheduleFullscreenTick() {
    std::weak_ptr<bool> alive = alive_;
    fullscreenPoller_ = mainQueue_.postAfter(fullscreenPollInterval, [this, alive] {
        if (alive.expired())
            return;
        scheduleFullscreenTick();
        later([this] { (void)fullscreenExitCheck(); });
    });
}

bool PanelWindowController::fullscreenExitCheck() {
    const auto screen = placementScreen();
    if (screen && backend_.isActiveSpaceFullscreen(*screen))
        return false;
    fullscreenLatch_ = false;
    updateVisibility();
    stopTimer(fullscreenPoller_);
    return true;
}

void PanelWindowController::animationGateDidChange(bool awake) {
    later([this, awake] { gateDidChange(awake); });
}

void PanelWindowController::gateDidChange(bool awake) {
    if (gateWasAwake_ && !awake) {
        gateWasAwake_ = false;
        stopTimer(autoScreenPoller_);
        stopTimer(fullscreenPoller_);
    } else if (!gateWasAwake_ && awake) {
        gateWasAwake_ = true;
        configureAutoScreenPolling();
        if (fullscreenLatch_ && !fullscreenExitCheck())
            startFullscreenExitPoller();
    } else {
        gateWasAwake_ = awake;
    }
}

bool PanelWindowController::healGhostPanelIfNeeded() {
    if (!created_ || !backend_.isOrderedIn() || isAnimatingScreenHop_)
        return false;
    if (backend_.isViewable())
        return false;
    backend_.orderOut();
    updateVisibility();
    return true;
}

// MARK: - Drag, moves and outside clicks

void PanelWindowController::mouseDown(bool onPanel, double pointerX) {
    if (!created_ || !SettingsManager::shared().allowHorizontalDrag() || !onPanel)
        return;
    dragStartMouseX_ = pointerX;
    dragStartPanelX_ = backend_.frame().x;
    isDraggingPanel_ = false;
}

void PanelWindowController::mouseDragged(double pointerX) {
    if (!created_ || !SettingsManager::shared().allowHorizontalDrag() || !dragStartMouseX_ ||
        !dragStartPanelX_)
        return;
    const double dx = pointerX - *dragStartMouseX_;
    if (!isDraggingPanel_ && std::abs(dx) <= dragThreshold)
        return;
    isDraggingPanel_ = true;
    const auto screen = placementScreen();
    if (!screen)
        return;
    auto frame = backend_.frame();
    double x = *dragStartPanelX_ + dx;
    if (x <= screen->geometry.left())
        x = screen->geometry.left();
    if (screen->geometry.right() - frame.width < x)
        x = screen->geometry.right() - frame.width;
    frame.x = x;
    frame.y = screen->geometry.top();
    backend_.setFrame(frame);
}

void PanelWindowController::mouseUp() {
    if (!created_ || !SettingsManager::shared().allowHorizontalDrag())
        return;
    if (isDraggingPanel_) {
        if (const auto screen = placementScreen()) {
            const auto frame = backend_.frame();
            const double centred = screen->geometry.x + screen->geometry.width / 2 - frame.width / 2;
            // The store tells the controller of its own write, as of anyone's.
            SettingsManager::shared().setPanelHorizontalOffset(frame.x - centred);
        }
    }
    dragStartMouseX_.reset();
    dragStartPanelX_.reset();
    isDraggingPanel_ = false;
}

void PanelWindowController::windowDidMove() {
    if (!created_ || isDraggingPanel_ || isAnimatingScreenHop_)
        return;
    const auto screen = placementScreen();
    if (!screen || std::abs(backend_.frame().y - screen->geometry.top()) <= 0.5)
        return;
    later([this] {
        if (isDraggingPanel_ || isAnimatingScreenHop_ || !created_)
            return;
        placePanel();
    });
}

void PanelWindowController::outsideClick() {
    later([this] {
        const auto& surface = arrangement_.surface();
        if (surface.kind() == ZidizeSurface::Kind::collapsed)
            return;
        if (!SettingsStore::defaults().boolean("dismissOnOutsideClick").value_or(true))
            return;
        if (surface.isPromptCard())
            return;
        if (created_) {
            const auto frame = backend_.frame();
            const auto at = backend_.pointer();
            if (at.x >= frame.left() && at.x < frame.right() && at.y >= frame.top() && at.y < frame.bottom())
                return;
        }
        arrangement_.setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
        arrangement_.cancelCompletionQueue();
    });
}

} // namespace vidav
