// The panel's one tooltip: which site's bubble shows, after the pointer rested on the site half a second.
#pragma once

#include "Vidav/Panel/PanelScreen.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vidav {

struct PanelPoint {
    double x = 0, y = 0;
    bool operator==(const PanelPoint&) const = default;
};

struct PanelTooltip {
    std::string text;
    PanelRect anchor;
    bool operator==(const PanelTooltip&) const = default;
};

class PanelTooltipCenter {
public:
    /// Schedules `task` after `delay` and returns its handle.
    using Schedule = std::function<CancelHandle(MainQueue::Task task, Duration delay)>;
    static constexpr Duration showDelay = std::chrono::milliseconds{500};
    /// The panel's named coordinate space the anchors are given in.
    static constexpr const char* coordinateSpace = "vidavPanel";

    /// Shows on `queue` after the delay.
    explicit PanelTooltipCenter(MainQueue& queue);
    explicit PanelTooltipCenter(Schedule schedule);
    ~PanelTooltipCenter();
    PanelTooltipCenter(const PanelTooltipCenter&) = delete;
    PanelTooltipCenter& operator=(const PanelTooltipCenter&) = delete;

    /// The pointer entered (`entered`) or left the site `site`. An entry schedules the site's bubble; a text
    /// of only blanks and newlines clears the bubble instead. A leave dismisses only the site's own bubble.
    void hover(const std::string& site, const std::string& text, PanelRect anchor, bool entered);
    /// No bubble and nothing pending.
    void dismiss();

    const std::optional<PanelTooltip>& current() const { return current_; }
    const std::optional<std::string>& hoveredSite() const { return hoveredSite_; }
    /// Called after every change of `current()`.
    void setCurrentChanged(std::function<void()> changed) { currentChanged_ = std::move(changed); }

    /// Where the bubble's centre goes: above the anchor with a 6-point gap when it fits below the panel's
    /// top margin, else below it; horizontally over the anchor, kept 6 points inside the panel, or centred
    /// when wider than the panel less both margins; never past the bottom margin.
    static PanelPoint bubbleCenter(PanelRect anchor, PanelSize bubble, PanelSize container);

private:
    void setCurrent(std::optional<PanelTooltip> tooltip);

    Schedule schedule_;
    std::optional<PanelTooltip> current_;
    std::optional<std::string> hoveredSite_;
    CancelHandle pending_;
    std::function<void()> currentChanged_;
    /// Lets a scheduled showing tell that the centre is gone.
    std::shared_ptr<PanelTooltipCenter*> self_ = std::make_shared<PanelTooltipCenter*>(this);
};

} // namespace vidav
