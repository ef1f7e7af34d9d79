#include "Vidav/Panel/MorphTextState.h"

namespace vidav {

MorphTextState::MorphTextState(MainQueue& queue, std::string text, std::function<bool()> reduceMotion)
    : queue_(queue), reduceMotion_(std::move(reduceMotion)), displayed_(std::move(text)) {}

MorphTextState::~MorphTextState() {
    pendingSwap_.cancel();
}

void MorphTextState::textChanged(const std::string& text) {
    const bool swapPending = pendingSwap_.isValid() && !pendingSwap_.isCancelled();
    if (text == displayed_) {
        // Back to the string on screen before a pending swap ran: drop that swap, or the older string would
        // replace the current one.
        if (swapPending) {
            ++generation_;
            pendingSwap_.cancel();
            pendingSwap_ = {};
            blur_ = 0;
            told(AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.15));
        }
        return;
    }
    const int generation = ++generation_;
    if (reduceMotion_()) {
        pendingSwap_.cancel();
        pendingSwap_ = {};
        blur_ = 0;
        displayed_ = text;
        told(std::nullopt);
        return;
    }
    blur_ = 1;
    told(AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.1));
    std::weak_ptr<MorphTextState*> weak = self_;
    pendingSwap_.cancel();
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
        state.blur_ = 0;
        state.told(AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.15));
    });
}

void MorphTextState::told(std::optional<AnimationCurve> curve) {
    if (changed_)
        changed_(std::move(curve));
}

} // namespace vidav
