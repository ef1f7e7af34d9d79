// What the mascot animation gate hears of the desktop: the lock, screen-saver and sleep notices of
// `ScreenLockNotices` and the reduce-motion setting, passed on as they come. Decides nothing.
#pragma once

#include "Vidav/Accessibility/ReduceMotionSetting.h"
#include "Vidav/Creatures/MascotAnimationGate.h"
#include "Vidav/Qt/Visibility/ScreenLockNotices.h"

namespace vidav {

class MascotGateSignals final : public ScreenNoticeListener {
public:
    MascotGateSignals(MascotGateNotices& notices, ReduceMotionSetting& reduceMotion);
    ~MascotGateSignals() override;
    MascotGateSignals(const MascotGateSignals&) = delete;
    MascotGateSignals& operator=(const MascotGateSignals&) = delete;

    /// One notice of `ScreenLockNotices`.
    void screenNotice(ScreenNotice notice) override;

    static MascotGateNotice gateNotice(ScreenNotice notice);

private:
    MascotGateNotices& notices_;
    ReduceMotionSetting& reduceMotion_;
    int reduceMotionObserver_ = 0;
};

} // namespace vidav
