#include "Vidav/Panel/BarDecorationTimeline.h"

#include <utility>

namespace vidav {

BarDecorationTimeline::BarDecorationTimeline(MascotClocks& clocks, MascotAnimationGate& gate,
                                             BarDecorationEnvironment environment)
    : clock_(clocks.clock(intervalMs)), gate_(gate), environment_(std::move(environment)),
      epoch_(gate.epoch()) {
    gateObserver_ = gate_.addObserver([this] { refresh(); });
    refresh();
}

BarDecorationTimeline::~BarDecorationTimeline() {
    gate_.removeObserver(gateObserver_);
    stopTicking();
}

void BarDecorationTimeline::startTicking() {
    if (subscription_ == 0)
        subscription_ = clock_.subscribe([this](TimePoint instant) {
            setSample({secondsSinceReferenceDate(instant), false});
        });
}

void BarDecorationTimeline::stopTicking() {
    if (subscription_ != 0)
        clock_.unsubscribe(std::exchange(subscription_, 0));
}

void BarDecorationTimeline::setEnvironment(BarDecorationEnvironment environment) {
    environment_ = std::move(environment);
    refresh();
}

bool BarDecorationTimeline::gateSaysAnimate() const {
    return (environment_.animatesWhilePanelHidden || gate_.isPanelVisible()) && gate_.isAwake() &&
           !gate_.reduceMotion();
}

bool BarDecorationTimeline::stillForReduceMotion() const {
    return environment_.reduceMotionOverride.value_or(gate_.reduceMotion());
}

void BarDecorationTimeline::refresh() {
    if (environment_.frozenTime) {
        stopTicking();
        setSample({*environment_.frozenTime, false});
        return;
    }
    if (stillForReduceMotion()) {
        stopTicking();
        setSample({0, true});
        return;
    }
    if (environment_.ambientAnimationsActive && gateSaysAnimate()) {
        // A new epoch (the panel shown again) starts a fresh timeline.
        if (gate_.epoch() != epoch_) {
            epoch_ = gate_.epoch();
            stopTicking();
        }
        startTicking();
        return;
    }
    stopTicking();
    setSample({0, false});
}

void BarDecorationTimeline::setSample(BarDecorationSample sample) {
    if (sample_ == sample)
        return;
    sample_ = sample;
    if (changed_)
        changed_();
}

} // namespace vidav
