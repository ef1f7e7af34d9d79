// A text that, when its string changes, blurs out, swaps the string and blurs back in instead of jumping.
#pragma once

#include "Vidav/Panel/NotchAnimationCurves.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class MorphTextState {
public:
    /// How long after a change the string is swapped, the old one by then (almost) blurred out.
    static constexpr Duration swapDelay = std::chrono::milliseconds{60};
    /// The blur out (to 1) and back in (to 0).
    static AnimationCurve blurOutCurve();
    static AnimationCurve blurInCurve();

    MorphTextState(MainQueue& queue, VidavClock clock, std::string text, std::function<bool()> reduceMotion);
    ~MorphTextState();
    MorphTextState(const MorphTextState&) = delete;
    MorphTextState& operator=(const MorphTextState&) = delete;

    /// The input string changed (not called for the first one).
    void textChanged(const std::string& text);

    const std::string& displayed() const { return displayed_; }
    /// Where the blur is headed: 0 sharp, 1 fully morphed out; drawn as a blur of radius blur × 4 at opacity
    /// 1 − 0.15 × blur.
    double blur() const { return blur_.to; }
    /// The blur as drawn at `now`, along the move under way.
    double blurAt(TimePoint now) const;
    int generation() const { return generation_; }

    /// Called after every change, with the curve the change is to be animated with (none: at once).
    void setChanged(std::function<void(std::optional<AnimationCurve>)> changed) {
        changed_ = std::move(changed);
    }

private:
    /// The blur moving from where it is drawn now to `to`, over `curve` (at once without one).
    void moveBlur(double to, std::optional<AnimationCurve> curve);
    void cancelSwap();
    void told(std::optional<AnimationCurve> curve);

    struct BlurMove {
        double from = 0;
        double to = 0;
        TimePoint start{};
        std::optional<AnimationCurve> curve;
    };

    MainQueue& queue_;
    VidavClock clock_;
    std::function<bool()> reduceMotion_;
    std::string displayed_;
    BlurMove blur_;
    int generation_ = 0;
    CancelHandle pendingSwap_;
    std::function<void(std::optional<AnimationCurve>)> changed_;
    std::shared_ptr<MorphTextState*> self_ = std::make_shared<MorphTextState*>(this);
};

} // namespace vidav
