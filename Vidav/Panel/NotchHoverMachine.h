// When the zidize grows into the session list under a resting pointer and when it shrinks back: raw pointer
// crossings (the view's own hover tracking and the window's exit) become one enter or one leave, debounced by
// one pending timer on the main queue, with cards, the completion card and open popovers taken into account.
// Every decision is recorded in the application state's hover log.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/Panel/NotchHoverPhase.h"
#include "Vidav/Panel/PanelHost.h"
#include "Vidav/Panel/PanelTooltipCenter.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Support/EnumText.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

class ConversationPreviewCenter;

/// Whether the pointer counts as inside the zidize. `cardClosedUnder`: a card closed while the pointer was
/// inside, so it now rests below a compact zidize it never entered.
enum class NotchHoverStay { away, arrived, cardClosedUnder };

class NotchHoverMachine {
public:
    struct Setup {
        /// Height of the top band: a pointer resting where a closed card was lies at or below it.
        double notchHeight = 0;
        /// Asked whether the pointer is over the panel when the last popover closes; may be absent.
        std::weak_ptr<const PanelHost> panelHost;
        /// Whether the application is active, for the log; false when not given.
        std::function<bool()> applicationIsActive;
    };

    static constexpr Duration expandDelay = std::chrono::milliseconds{500};
    static constexpr Duration collapseDelay = std::chrono::milliseconds{500};
    static constexpr Duration idleLingerDelay = std::chrono::milliseconds{300};
    /// The name of the view's own hover tracking in the hover log.
    static constexpr const char* trackingSource = "tracking";
    static constexpr const char* windowExitSource = "appkit-exit";

    /// Observes `reads` and `arrangement` for surface and popover changes until destroyed; settings are read
    /// afresh.
    NotchHoverMachine(PanelCardReads& reads, PanelArrangement& arrangement, MainQueue& queue,
                      SettingsBackend& settings, PanelTooltipCenter& tooltips,
                      ConversationPreviewCenter& wells, Setup setup);
    ~NotchHoverMachine();
    NotchHoverMachine(const NotchHoverMachine&) = delete;
    NotchHoverMachine& operator=(const NotchHoverMachine&) = delete;

    // ---- Inputs ----

    /// The view's hover tracking: the pointer is over the zidize at vertical position `y`, measured down
    /// from the zidize's top edge.
    void hoverMoved(double y);
    /// The view's hover tracking: the pointer is no longer over the zidize.
    void hoverEnded();
    /// The hosting window saw the pointer leave.
    void windowExit();

    // ---- The machine ----

    void zidizeHoverGate(bool hovering, const std::string& source);
    void pointerLeftZidize(bool afterPopoverClosed);
    void armCollapseAfterExit();

    // ---- Handlers of the application state's changes (called by the observer; public for the view) ----

    void surfaceChanged(const ZidizeSurface& from, const ZidizeSurface& to);
    void popoversOpenChanged(bool open);

    // ---- View state ----

    NotchHoverPhase hoverPhase() const { return hoverPhase_; }
    NotchHoverStay hoverStay() const { return hoverStay_; }
    bool isHovered() const { return isHovered_; }
    bool idleHovered() const { return idleHovered_; }
    /// Called after every change of the view state, with the animation it is to be drawn with.
    void setChanged(std::function<void(std::optional<NotchAnimation>)> changed) {
        changed_ = std::move(changed);
    }

private:
    bool idle() const;
    bool settingOr(const char* key, bool fallback) const;
    void record(const std::string& decision, bool hovering, const std::string& detail = {});
    void cancelHoverTimer();
    void armHoverTimer(Duration delay, void (NotchHoverMachine::*fire)());
    void expandTimerFired();
    void collapseTimerFired();
    void idleLingerFired();
    void setPhase(NotchHoverPhase from, NotchHoverPhase to, std::optional<NotchAnimation> animation);
    void told(std::optional<NotchAnimation> animation);
    void stateChanged(AppStateField field);

    PanelCardReads& reads_;
    PanelArrangement& arrangement_;
    MainQueue& queue_;
    SettingsBackend& settings_;
    PanelTooltipCenter& tooltips_;
    ConversationPreviewCenter& wells_;
    Setup setup_;
    PanelCardReads::ObserverId observer_ = 0;
    ZidizeSurface lastSurface_;
    bool lastPopoversOpen_ = false;

    CancelHandle hoverTimer_;
    bool isHovered_ = false;
    NotchHoverStay hoverStay_ = NotchHoverStay::away;
    bool idleHovered_ = false;
    NotchHoverPhase hoverPhase_ = NotchHoverPhase::collapsed;
    std::function<void(std::optional<NotchAnimation>)> changed_;
};

} // namespace vidav
