#include "Vidav/Panel/NotchPanelViewState.h"

namespace vidav {

NotchPanelViewState::NotchPanelViewState(MainQueue& queue, double notchHeight,
                                         std::function<PillDisplay()> pill,
                                         std::function<bool()> reduceMotion)
    : queue_(queue), notchHeight_(notchHeight), pill_(std::move(pill)),
      reduceMotion_(std::move(reduceMotion)) {}

NotchPanelViewState::~NotchPanelViewState() {
    pillRelaxWork_.cancel();
}

void NotchPanelViewState::rootAppeared() {
    const PillDisplay pill = pill_();
    const bool needsYou = pill.tone == PillTone::needsYou;
    pillAmberLit_ = needsYou;
    pillWidthLit_ = needsYou;
    if (needsYou)
        pillFarewellText_ = pill.text;
    told(std::nullopt);
}

void NotchPanelViewState::toneChanged(bool needsYou) {
    if (reduceMotion_()) {
        cancelRelax();
        pillAmberLit_ = needsYou;
        pillWidthLit_ = needsYou;
        told(std::nullopt);
        return;
    }
    if (needsYou) {
        cancelRelax();
        pillFarewellText_ = pill_().text;
        pillAmberLit_ = true;
        pillWidthLit_ = true;
        told(std::nullopt);
        return;
    }
    // The glow fades first; the width relaxes a moment later, unless the tone comes back meanwhile.
    pillAmberLit_ = false;
    told(AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.2));
    cancelRelax();
    std::weak_ptr<NotchPanelViewState*> weak = self_;
    pillRelaxWork_ = queue_.postAfter(pillRelaxDelay, [weak] {
        const auto alive = weak.lock();
        if (!alive)
            return;
        NotchPanelViewState& state = **alive;
        state.pillRelaxWork_ = {};
        state.pillWidthLit_ = false;
        state.told(NotchAnimationCurves::curve(NotchAnimation::pillWidthRelax));
    });
}

void NotchPanelViewState::pillTextChanged(const std::optional<std::string>& text, bool toneNeedsYou) {
    if (toneNeedsYou && text) {
        pillFarewellText_ = text;
        told(std::nullopt);
    }
}

void NotchPanelViewState::columnAppeared(bool showToolStatus) {
    displayedToolStatus_ = showToolStatus;
    told(std::nullopt);
}

void NotchPanelViewState::toolStatusChanged(bool value) {
    // Each change runs its own sequence; a second change does not cancel the first one's steps.
    if (!reduceMotion_()) {
        curtainOffset_ = -notchHeight_;
        curtainOpacity_ = 0;
        told(AnimationCurve::ofBezier(CubicBezierCurve::easeIn(), 0.2));
        later(curtainSwapDelay, [value](NotchPanelViewState& state) {
            state.displayedToolStatus_ = value;
            state.told(std::nullopt);
        });
        later(curtainReturnDelay, [](NotchPanelViewState& state) {
            state.curtainOffset_ = 0;
            state.curtainOpacity_ = 1;
            state.told(AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.25));
        });
        return;
    }
    curtainOpacity_ = 0;
    told(NotchAnimationCurves::curve(NotchAnimation::crossfade));
    later(reducedCurtainDelay, [value](NotchPanelViewState& state) {
        state.curtainOffset_ = 0;
        state.displayedToolStatus_ = value;
        state.told(std::nullopt);
        state.curtainOpacity_ = 1;
        state.told(NotchAnimationCurves::curve(NotchAnimation::crossfade));
    });
}

void NotchPanelViewState::cancelRelax() {
    pillRelaxWork_.cancel();
    pillRelaxWork_ = {};
}

void NotchPanelViewState::told(std::optional<AnimationCurve> curve) {
    if (changed_)
        changed_(std::move(curve));
}

void NotchPanelViewState::later(Duration delay, std::function<void(NotchPanelViewState&)> step) {
    std::weak_ptr<NotchPanelViewState*> weak = self_;
    queue_.postAfter(delay, [weak, step = std::move(step)] {
        if (const auto alive = weak.lock())
            step(**alive);
    });
}

} // namespace vidav
