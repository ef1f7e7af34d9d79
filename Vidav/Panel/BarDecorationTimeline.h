// The clock of the panel's small continuous decorations (the wing's writing caret, a card's typing
// indicator): it hands them a time, and stops when nothing can be seen.
#pragma once

#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/Creatures/MascotClock.h"

#include <functional>
#include <optional>

namespace vidav {

/// What a decoration draws: the pose at `time` (seconds since 2001-01-01 UTC), or its still pose.
struct BarDecorationSample {
    double time = 0;
    bool isStill = false;
    bool operator==(const BarDecorationSample&) const = default;
};

/// What the subtree around a decoration asks for.
struct BarDecorationEnvironment {
    /// Ambient animations of the subtree may run.
    bool ambientAnimationsActive = true;
    /// The subtree animates while the panel is hidden.
    bool animatesWhilePanelHidden = false;
    /// A fixed time for still renderings; wins over everything else.
    std::optional<double> frozenTime;
    /// Replaces the system's reduce-motion setting when set.
    std::optional<bool> reduceMotionOverride;
};

class BarDecorationTimeline {
public:
    /// On the cast clock's 50-ms grid, with the mascots of that interval.
    static constexpr std::int64_t intervalMs = 50;

    /// The gate's reduce-motion setting stands for the system's.
    BarDecorationTimeline(MascotClocks& clocks, MascotAnimationGate& gate,
                          BarDecorationEnvironment environment = {});
    ~BarDecorationTimeline();
    BarDecorationTimeline(const BarDecorationTimeline&) = delete;
    BarDecorationTimeline& operator=(const BarDecorationTimeline&) = delete;

    void setEnvironment(BarDecorationEnvironment environment);

    /// (Animating while hidden or the panel visible) and the displays awake and no reduce motion.
    bool gateSaysAnimate() const;
    bool stillForReduceMotion() const;
    /// The clock runs (ticks every 50 ms).
    bool isTicking() const { return subscription_ != 0; }
    /// What the decoration draws now.
    const BarDecorationSample& sample() const { return sample_; }
    /// Called after every change of the sample.
    void setChanged(std::function<void()> changed) { changed_ = std::move(changed); }

private:
    void refresh();
    void setSample(BarDecorationSample sample);
    void startTicking();
    void stopTicking();

    MascotClock& clock_;
    MascotAnimationGate& gate_;
    BarDecorationEnvironment environment_;
    int gateObserver_ = 0;
    int epoch_ = 0;
    BarDecorationSample sample_;
    std::function<void()> changed_;
    int subscription_ = 0;
};

} // namespace vidav
