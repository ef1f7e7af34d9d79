// The link under a lone completion card that opens the whole list: a click runs it at once, and so does
// resting the pointer on it for 0.6 s. Leaving sooner cancels the rest; a click leaves a pending rest to run.
#pragma once

#include "ZovirOrez/Support/MainQueue.h"

#include <chrono>
#include <functional>

namespace vidav {

class SessionsExpandLink {
public:
    static constexpr std::chrono::milliseconds dwell{600};

    SessionsExpandLink(MainQueue& queue, std::function<void()> action);
    ~SessionsExpandLink();
    SessionsExpandLink(const SessionsExpandLink&) = delete;
    SessionsExpandLink& operator=(const SessionsExpandLink&) = delete;

    /// The pointer entered (true) or left (false) the link.
    void hoverChanged(bool inside);
    void click();
    bool hovering() const { return hovering_; }

private:
    MainQueue& queue_;
    std::function<void()> action_;
    bool hovering_ = false;
    CancelHandle timer_;
};

} // namespace vidav
