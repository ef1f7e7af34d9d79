#include "Vidav/Panel/BarDecorationTimeline.h"

namespace vidav {

BarDecorationTimeline::BarDecorationTimeline(MainQueue& queue, VidavClock clock, MascotAnimationGate& gate,
                                             BarDecorationEnvironment environment)
    : gate_(gate), environment_(std::move(environment)), epoch_(gate.epoch()),
      ticker_(queue, std::move(clock), interval, [this](double time) {
          setSample({time, false});
      }) {
    gateObserver_ = gate_.addObserver([this] { refresh(); });
    refresh();
}

BarDecorationTimeline::~BarDecorationTimeline() {
    gate_.removeObserver(gateObserver_);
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
        ticker_.stop();
        setSample({*environment_.frozenTime, false});
        return;
    }
    if (stillForReduceMotion()) {
        ticker_.stop();
        setSample({0, true});
        return;
    }
    if (environment_.ambientAnimationsActive && gateSaysAnimate()) {
        // A new epoch (the panel shown again) starts a fresh timeline.
        if (gate_.epoch() != epoch_) {
            epoch_ = gate_.epoch();
            ticker_.stop();
        }
        ticker_.start();
        return;
    }
    ticker_.stop();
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
