// How the panel is arranged and what it presents: the surface and its active card, the pins, groups, order
// and card homes, the limit filter and notices, the completion and hover gates, and the popovers open.
#pragma once

#include "Vidav/AppState/PanelPopover.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/SessionList/LimitNoticePlan.h"
#include "ZovirOrez/SessionList/PanelCardHomes.h"
#include "ZovirOrez/SessionList/PanelGroupOrder.h"
#include "ZovirOrez/SessionList/PanelGroups.h"
#include "ZovirOrez/SessionList/PanelPins.h"
#include "ZovirOrez/SessionList/ZidizeSurface.h"
#include "ZovirOrez/Support/Time.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class SettingsBackend;

/// Main thread only, like the state behind it.
class PanelArrangement {
public:
    // ---- The surface ----

    virtual const ZidizeSurface& surface() const = 0;
    virtual void setSurface(ZidizeSurface surface,
                            std::optional<NotchAnimation> animation = std::nullopt) = 0;
    virtual const std::optional<std::string>& activeSessionId() const = 0;
    virtual void setActiveSessionId(std::optional<std::string> id) = 0;
    /// The panel opened: the cards whose git facts are probed again.
    virtual std::vector<std::string> refreshGitFactsOnPanelExpand(TimePoint now) = 0;

    // ---- Pins, groups, order and homes ----

    virtual const PanelPins& panelPins() const = 0;
    virtual void setPanelPins(PanelPins pins) = 0;
    virtual std::optional<std::string> pinKey(const std::string& sessionId) const = 0;
    virtual std::string pinKey(const std::string& sessionId, const SessionSnapshot& session) const = 0;
    virtual const PanelCardHomes& panelCardHomes() const = 0;
    virtual const PanelGroups& panelGroups(const std::set<std::string>& hidden) = 0;
    virtual void setPanelGroupOrder(PanelGroupOrder order) = 0;
    /// A card drop: `seat` among `amongDrawn` (card ids in the target group), or last when absent.
    virtual void moveCard(const std::string& sessionId, const std::string& key, const std::string& from,
                          const std::string& to, std::optional<std::size_t> seat,
                          const std::vector<std::string>& amongDrawn, SettingsBackend& defaults) = 0;
    virtual void releaseCardHome(const std::string& sessionId, SettingsBackend& defaults) = 0;

    // ---- The limit filter and notices ----

    virtual bool limitFilterActive() const = 0;
    virtual void toggleLimitFilter() = 0;
    virtual const std::set<LimitNoticePlan::StallKey>& limitBoxDismissedStalls() const = 0;
    virtual void dismissLimitNotice(const LimitNoticePlan& plan) = 0;

    // ---- Completions, hover and popovers ----

    virtual void cancelCompletionQueue() = 0;
    virtual bool completionHasBeenEntered() const = 0;
    virtual void setCompletionHasBeenEntered(bool entered) = 0;
    virtual bool deferCollapseOnMouseLeave() const = 0;
    virtual void setDeferCollapseOnMouseLeave(bool defer) = 0;
    virtual void recordHoverGate(const std::string& decision, bool hovering, const std::string& detail) = 0;
    virtual const std::set<PanelPopover>& panelPopoversOpen() const = 0;
    virtual void panelPopoverDidOpen(PanelPopover popover) = 0;
    virtual void panelPopoverDidClose(const PanelPopover& popover) = 0;

protected:
    PanelArrangement() = default;
    PanelArrangement(const PanelArrangement&) = delete;
    PanelArrangement& operator=(const PanelArrangement&) = delete;
    ~PanelArrangement() = default;
};

} // namespace vidav
