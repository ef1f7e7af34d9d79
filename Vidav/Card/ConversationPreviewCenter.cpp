#include "Vidav/Card/ConversationPreviewCenter.h"

#include <algorithm>
#include <cmath>

namespace vidav {

double ConversationPreviewCenter::revealFraction(double seconds) {
    if (!(seconds > 0))
        return 0;
    const double wt = revealOmega * seconds;
    return 1 - (1 + wt) * std::exp(-wt);
}

double ConversationPreviewCenter::RevealRun::value(TimePoint at) const {
    const double seconds = std::chrono::duration<double>(at - start).count();
    return from + (to - from) * revealFraction(seconds);
}

ConversationPreviewCenter::ConversationPreviewCenter(Services services) : services_(std::move(services)) {}

ConversationPreviewCenter::~ConversationPreviewCenter() {
    *alive_ = false;
    cancel(pending_);
    cancel(pendingClose_);
    cancel(settleWork_);
}

int ConversationPreviewCenter::addObserver(std::function<void()> observer) {
    observers_.emplace(++nextObserver_, std::move(observer));
    return nextObserver_;
}

void ConversationPreviewCenter::removeObserver(int id) {
    observers_.erase(id);
}

void ConversationPreviewCenter::changed() {
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

void ConversationPreviewCenter::cancel(CancelHandle& handle) {
    handle.cancel();
    handle = {};
}

double ConversationPreviewCenter::reveal(const std::string& sessionId, std::optional<TimePoint> at) const {
    if (const auto run = runs_.find(sessionId); run != runs_.end())
        return std::clamp(run->second.value(at ? *at : services_.clock()), 0.0, 1.0);
    return openSessionId_ == sessionId ? 1 : 0;
}

bool ConversationPreviewCenter::isCharged(const std::string& sessionId) const {
    return openSessionId_ == sessionId || closingSessionId_ == sessionId || runs_.contains(sessionId);
}

bool ConversationPreviewCenter::pointerIsStill() const {
    if (!pointerAtOpen_ || !services_.pointerLocation)
        return false;
    const Point now = services_.pointerLocation();
    return std::abs(now.x - pointerAtOpen_->x) < stillTolerance &&
           std::abs(now.y - pointerAtOpen_->y) < stillTolerance;
}

int ConversationPreviewCenter::mountedCount(const std::string& card) const {
    const auto found = mountCount_.find(card);
    return found == mountCount_.end() ? 1 : found->second;
}

Duration ConversationPreviewCenter::dwell() const {
    const auto seconds = services_.settings.number("conversationWellDwell");
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return defaultDwell;
    // A stored dwell past a day is as good as never; it must not overflow the conversion.
    return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::min(*seconds, 86'400.0)));
}

void ConversationPreviewCenter::setOpen(std::optional<std::string> id, bool byHover) {
    if (id == openSessionId_)
        return;
    cancel(settleWork_);
    const bool animates = !services_.animatesReveal || services_.animatesReveal();
    const std::optional<std::string> old = openSessionId_;
    closingSessionId_ = animates ? old : std::nullopt;
    openSessionId_ = id;
    if (!animates) {
        runs_.clear();
    } else {
        const TimePoint now = services_.clock();
        const auto currentValue = [&](const std::string& key, double fallback) {
            const auto run = runs_.find(key);
            return run == runs_.end() ? fallback : run->second.value(now);
        };
        std::map<std::string, RevealRun> next;
        for (const auto& [key, run] : runs_)
            if (run.to == 0 && key != id && run.value(now) > 0.001)
                next.emplace(key, run);
        if (old)
            next[*old] = RevealRun{now, currentValue(*old, 1), 0};
        if (id)
            next[*id] = RevealRun{now, currentValue(*id, 0), 1};
        runs_ = std::move(next);
    }
    openedByHover_ = id.has_value() && byHover;
    if (!id)
        pointerAtOpen_.reset();
    settling_ = animates;
    if (animates) {
        settleWork_ = services_.queue.postAfter(settleDelay, [this, alive = std::weak_ptr<bool>(alive_)] {
            const auto live = alive.lock();
            if (!live || !*live)
                return;
            closingSessionId_.reset();
            runs_.clear();
            settling_ = false;
            settleWork_ = {};
            changed();
        });
    }
    changed();
}

void ConversationPreviewCenter::hover(const std::string& card, bool entered, bool eligible) {
    if (!entered) {
        if (hoveredCard_ != card)
            return;
        if (openSessionId_ == card && pointerIsStill())
            return;
        hoveredCard_.reset();
        cancel(pending_);
        if (openSessionId_ == card && openedByHover_)
            setOpen(std::nullopt, false);
        if (handDismissed_ == card)
            handDismissed_.reset();
        return;
    }

    const bool otherOpen = openSessionId_ && *openSessionId_ != card;
    if (pointerAtOpen_ && otherOpen && pointerIsStill())
        return;
    cancel(pending_);
    if (otherOpen)
        setOpen(std::nullopt, false);
    if (handDismissed_ && *handDismissed_ != card)
        handDismissed_.reset();
    if (!eligible) {
        hoveredCard_.reset();
        return;
    }
    hoveredCard_ = card;
    if (const auto count = mountCount_.find(card); count != mountCount_.end() && count->second < 1)
        count->second = 1;
    if (handDismissed_ == card || openSessionId_ == card)
        return;
    pending_ = services_.queue.postAfter(dwell(), [this, card, alive = std::weak_ptr<bool>(alive_)] {
        const auto live = alive.lock();
        if (!live || !*live || hoveredCard_ != card)
            return;
        pending_ = {};
        if (mountedCount(card) < 1) {
            hoveredCard_.reset();
            return;
        }
        if (services_.pointerLocation)
            pointerAtOpen_ = services_.pointerLocation();
        setOpen(card, true);
    });
}

void ConversationPreviewCenter::toggle(const std::string& card) {
    cancel(pending_);
    cancel(pendingClose_);
    handDismissed_.reset();
    if (openSessionId_ == card) {
        setOpen(std::nullopt, false);
        return;
    }
    if (services_.pointerLocation)
        pointerAtOpen_ = services_.pointerLocation();
    setOpen(card, false);
    if (const auto count = mountCount_.find(card); count != mountCount_.end() && count->second <= 0)
        count->second = 1;
}

void ConversationPreviewCenter::cardAppeared(const std::string& card) {
    ++mountCount_[card];
    if (openSessionId_ == card)
        cancel(pendingClose_);
}

void ConversationPreviewCenter::cardDisappeared(const std::string& card) {
    const auto [count, inserted] = mountCount_.try_emplace(card, 1);
    --count->second;
    if (openSessionId_ != card)
        return;
    cancel(pendingClose_);
    pendingClose_ = services_.queue.postAfter(vanishGrace, [this, card, alive = std::weak_ptr<bool>(alive_)] {
        const auto live = alive.lock();
        if (!live || !*live)
            return;
        pendingClose_ = {};
        const auto found = mountCount_.find(card);
        if (openSessionId_ != card || found == mountCount_.end() || found->second > 0)
            return;
        setOpen(std::nullopt, false);
        hoveredCard_.reset();
    });
}

void ConversationPreviewCenter::pointerLeftTheCards() {
    if (openSessionId_ && !openedByHover_)
        return;
    if (pointerAtOpen_ && pointerIsStill())
        return;
    hoveredCard_.reset();
    cancel(pending_);
    setOpen(std::nullopt, false);
    handDismissed_.reset();
}

void ConversationPreviewCenter::dismissHoverWell() {
    if (openedByHover_) {
        dismiss();
        return;
    }
    hoveredCard_.reset();
    cancel(pending_);
}

void ConversationPreviewCenter::dismiss() {
    hoveredCard_.reset();
    cancel(pending_);
    cancel(pendingClose_);
    setOpen(std::nullopt, false);
    openedByHover_ = false;
    handDismissed_.reset();
}

void ConversationPreviewCenter::handDismiss() {
    if (!openSessionId_)
        return;
    handDismissed_ = openSessionId_;
    cancel(pending_);
    setOpen(std::nullopt, false);
}

} // namespace vidav
