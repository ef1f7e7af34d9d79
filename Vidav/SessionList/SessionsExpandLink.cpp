#include "Vidav/SessionList/SessionsExpandLink.h"

#include <utility>

namespace vidav {

SessionsExpandLink::SessionsExpandLink(MainQueue& queue, std::function<void()> action)
    : queue_(queue), action_(std::move(action)) {}

SessionsExpandLink::~SessionsExpandLink() {
    timer_.cancel();
}

void SessionsExpandLink::hoverChanged(bool inside) {
    hovering_ = inside;
    timer_.cancel();
    timer_ = {};
    if (inside)
        timer_ = queue_.postAfter(dwell, [this] {
            timer_ = {};
            click();
        });
}

void SessionsExpandLink::click() {
    if (action_)
        action_();
}

} // namespace vidav
