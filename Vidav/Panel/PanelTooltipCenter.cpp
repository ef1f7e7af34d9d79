#include "Vidav/Panel/PanelTooltipCenter.h"

#include "ZovirOrez/Support/Text.h"

#include <algorithm>

namespace vidav {

namespace {

constexpr double bubbleMargin = 6;

} // namespace

PanelTooltipCenter::PanelTooltipCenter(MainQueue& queue)
    : PanelTooltipCenter([&queue](MainQueue::Task task, Duration delay) {
          return queue.postAfter(delay, std::move(task));
      }) {}

PanelTooltipCenter::PanelTooltipCenter(Schedule schedule) : schedule_(std::move(schedule)) {}

PanelTooltipCenter::~PanelTooltipCenter() {
    pending_.cancel();
}

void PanelTooltipCenter::hover(const std::string& site, const std::string& text, PanelRect anchor,
                               bool entered) {
    if (!entered) {
        if (hoveredSite_ == site)
            dismiss();
        return;
    }
    pending_.cancel();
    pending_ = {};
    if (!trimmedNonEmpty(text)) {
        hoveredSite_.reset();
        setCurrent(std::nullopt);
        return;
    }
    hoveredSite_ = site;
    std::weak_ptr<PanelTooltipCenter*> weak = self_;
    pending_ = schedule_(
        [weak, site, text, anchor] {
            const auto alive = weak.lock();
            if (!alive)
                return;
            PanelTooltipCenter& center = **alive;
            if (center.hoveredSite_ != site)
                return;
            center.pending_ = {};
            center.setCurrent(PanelTooltip{text, anchor});
        },
        showDelay);
}

void PanelTooltipCenter::dismiss() {
    hoveredSite_.reset();
    pending_.cancel();
    pending_ = {};
    setCurrent(std::nullopt);
}

void PanelTooltipCenter::setCurrent(std::optional<PanelTooltip> tooltip) {
    if (current_ == tooltip)
        return;
    current_ = std::move(tooltip);
    if (currentChanged_)
        currentChanged_();
}

PanelPoint PanelTooltipCenter::bubbleCenter(PanelRect anchor, PanelSize bubble, PanelSize container) {
    const double w = bubble.width, h = bubble.height, W = container.width, H = container.height;
    PanelPoint center;
    if (anchor.top() - bubbleMargin - h >= bubbleMargin)
        center.y = anchor.top() - bubbleMargin - h / 2;
    else
        center.y = anchor.bottom() + bubbleMargin + h / 2;
    const double lowest = w / 2 + bubbleMargin;
    const double highest = W - w / 2 - bubbleMargin;
    center.x = lowest > highest ? W / 2 : std::clamp(anchor.centerX(), lowest, highest);
    if (center.y > H - bubbleMargin - h / 2)
        center.y = std::max(h / 2 + bubbleMargin, H - bubbleMargin - h / 2);
    return center;
}

} // namespace vidav
