// A text that, when its string changes, blurs out, swaps the string and blurs back in instead of jumping.
#pragma once

#include "Vidav/Panel/NotchAnimationCurves.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class MorphTextState {
public:
    static constexpr Duration swapDelay = std::chrono::milliseconds{60};

    MorphTextState(MainQueue& queue, std::string text, std::function<bool()> reduceMotion);
    ~MorphTextState();
    MorphTextState(const MorphTextState&) = delete;
    MorphTextState& operator=(const MorphTextState&) = delete;

    /// The input string changed (not called for the first one).
    void textChanged(const std::string& text);

    const std::string& displayed() const { return displayed_; }
    /// 0 sharp, 1 fully morphed out; drawn as a blur of radius blur × 4 at opacity 1 − 0.15 × blur.
    double blur() const { return blur_; }
    int generation() const { return generation_; }

    /// Called after every change, with the curve the change is to be animated with (none: at once).
    void setChanged(std::function<void(std::optional<AnimationCurve>)> changed) {
        changed_ = std::move(changed);
    }

private:
    void told(std::optional<AnimationCurve> curve);

    MainQueue& queue_;
    std::function<bool()> reduceMotion_;
    std::string displayed_;
    double blur_ = 0;
    int generation_ = 0;
    CancelHandle pendingSwap_;
    std::function<void(std::optional<AnimationCurve>)> changed_;
    std::shared_ptr<MorphTextState*> self_ = std::make_shared<MorphTextState*>(this);
};

} // namespace vidav
