#include "Vidav/Panel/MorphTextState.h"

#include <algorithm>

namespace vidav {

AnimationCurve MorphTextState::blurOutCurve() {
    return AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.1);
}

AnimationCurve MorphTextState::blurInCurve() {
    return AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.15);
}

MorphTextState::MorphTextState(MainQueue& queue, VidavClock clock, std::string text,
                               std::function<bool()> reduceMotion)
    : queue_(queue), clock_(std::move(clock)), reduceMotion_(std::move(reduceMotion)),
      displayed_(std::move(text)) {}

MorphTextState::~MorphTextState() {
    pendingSwap_.cancel();
}

double MorphTextState::blurAt(TimePoint now) const {
    if (!blur_.curve || blur_.curve->durationSeconds <= 0)
        return blur_.to;
    const double elapsed = std::chrono::duration<double>(now - blur_.start).count();
    const double progress = std::clamp(elapsed / blur_.curve->durationSeconds, 0.0, 1.0);
    return blur_.from + (blur_.to - blur_.from) * blur_.curve->eased(progress);
}

void MorphTextState::moveBlur(double to, std::optional<AnimationCurve> curve) {
    const TimePoint now = clock_();
    blur_ = {.from = blurAt(now), .to = to, .start = now, .curve = curve};
}

void MorphTextState::cancelSwap() {
    pendingSwap_.cancel();
    pendingSwap_ = {};
}

void MorphTextState::textChanged(const std::string& text) {
    const bool swapPending = pendingSwap_.isValid() && !pendingSwap_.isCancelled();
    if (text == displayed_) {
        // Back to the string on screen before a pending swap ran: drop that swap, or the string left behind
        // would replace the current one.
        if (swapPending) {
            ++generation_;
            cancelSwap();
            moveBlur(0, blurInCurve());
            told(blurInCurve());
        }
        return;
    }
    const int generation = ++generation_;
    if (reduceMotion_()) {
        cancelSwap();
        moveBlur(0, std::nullopt);
        displayed_ = text;
        told(std::nullopt);
        return;
    }
    // A change while the old string is still going out keeps it going: one blur out, one swap, one blur in.
    if (blur_.to != 1) {
        moveBlur(1, blurOutCurve());
        told(blurOutCurve());
    }
    std::weak_ptr<MorphTextState*> weak = self_;
    cancelSwap();
    pendingSwap_ = queue_.postAfter(swapDelay, [weak, generation, text] {
        const auto alive = weak.lock();
        if (!alive)
            return;
        MorphTextState& state = **alive;
        if (state.generation_ != generation)
            return;
        state.pendingSwap_ = {};
        state.displayed_ = text;
        state.told(std::nullopt);
        state.moveBlur(0, blurInCurve());
        state.told(blurInCurve());
    });
}

void MorphTextState::told(std::optional<AnimationCurve> curve) {
    if (changed_)
        changed_(std::move(curve));
}

} // namespace vidav
