// The panel view's own state outside the hover machine, and the handlers that change it: the needs-you glow
// and the widened width of the collapsed pill, and the curtain over the zidize when the tool line is
// switched. None of the handlers runs for an initial value; the view calls them only for later changes.
#pragma once

#include "Vidav/Panel/NotchAnimationCurves.h"
#include "ZovirOrez/Status/CollapsedPill.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class NotchPanelViewState {
public:
    static constexpr Duration pillRelaxDelay = std::chrono::milliseconds{200};
    static constexpr Duration curtainSwapDelay = std::chrono::milliseconds{250};
    static constexpr Duration curtainReturnDelay = std::chrono::milliseconds{350};
    static constexpr Duration reducedCurtainDelay = std::chrono::milliseconds{200};

    /// `pill` gives the pill for the current time; `reduceMotion` the current reduce-motion setting.
    NotchPanelViewState(MainQueue& queue, double notchHeight, std::function<PillDisplay()> pill,
                        std::function<bool()> reduceMotion);
    ~NotchPanelViewState();
    NotchPanelViewState(const NotchPanelViewState&) = delete;
    NotchPanelViewState& operator=(const NotchPanelViewState&) = delete;

    /// The view appeared: the glow and width follow the pill as it is now.
    void rootAppeared();
    /// Whether the pill's tone is needs-you changed.
    void toneChanged(bool needsYou);
    /// The pill's text changed; `toneNeedsYou` is the tone the view saw when it attached the handler.
    void pillTextChanged(const std::optional<std::string>& text, bool toneNeedsYou);
    /// The column appeared with "showToolStatus" at `showToolStatus`.
    void columnAppeared(bool showToolStatus);
    /// "showToolStatus" changed to `value`: the column slides out, the width follows, the column returns.
    void toolStatusChanged(bool value);

    bool pillAmberLit() const { return pillAmberLit_; }
    bool pillWidthLit() const { return pillWidthLit_; }
    const std::optional<std::string>& pillFarewellText() const { return pillFarewellText_; }
    double curtainOffset() const { return curtainOffset_; }
    double curtainOpacity() const { return curtainOpacity_; }
    bool displayedToolStatus() const { return displayedToolStatus_; }

    /// Called after every change, with the curve the change is to be animated with (none: at once).
    void setChanged(std::function<void(std::optional<AnimationCurve>)> changed) {
        changed_ = std::move(changed);
    }

private:
    void cancelRelax();
    void told(std::optional<AnimationCurve> curve);
    /// Runs `step` after `delay` unless this state is gone by then.
    void later(Duration delay, std::function<void(NotchPanelViewState&)> step);

    MainQueue& queue_;
    double notchHeight_;
    std::function<PillDisplay()> pill_;
    std::function<bool()> reduceMotion_;
    std::function<void(std::optional<AnimationCurve>)> changed_;
    std::shared_ptr<NotchPanelViewState*> self_ = std::make_shared<NotchPanelViewState*>(this);

    bool pillAmberLit_ = false;
    bool pillWidthLit_ = false;
    std::optional<std::string> pillFarewellText_;
    CancelHandle pillRelaxWork_;
    double curtainOffset_ = 0;
    double curtainOpacity_ = 1;
    bool displayedToolStatus_ = true;
};

} // namespace vidav
