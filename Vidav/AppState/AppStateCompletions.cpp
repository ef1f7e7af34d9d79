// How a finished card is announced on the zidize, and the compact zidize's rotation through active cards.
#include "Vidav/AppState/AppState.h"
#include "Vidav/SessionFacts/GitFactsChannel.h"

#include "Vidav/AppState/ReplaceIfChanged.h"

#include <algorithm>
#include <chrono>

namespace vidav {

namespace {

/// A completion card ends after this long.
constexpr Duration completionCardLifetime = std::chrono::seconds(5);
/// The glance indicator goes out after this long.
constexpr Duration glanceIndicatorLifetime = std::chrono::seconds(600);
/// "rotationInterval" as registered, for a store where it was never registered.
constexpr long long defaultRotationIntervalSeconds = 5;

/// Ranks cards for the zidize's focus and the rotation: a card that needs the user first, then working ones;
/// finished and idle cards rank alike.
int activityWeight(AgentActivity activity) {
    switch (activity) {
    case AgentActivity::needsInput:
        return 5;
    case AgentActivity::working:
    case AgentActivity::workingBackground:
        return 3;
    case AgentActivity::finishedFlare:
    case AgentActivity::idle:
        return 0;
    }
    return 0;
}

} // namespace

AppState::CompletionStyle AppState::completionStyle() const {
    if (const auto stored = settings_.string("completionNotificationStyle"))
        if (const auto style = enumFromRaw<CompletionStyle>(*stored))
            return *style;
    return settings_.boolean("autoExpandOnCompletion").value_or(true) ? CompletionStyle::expand
                                                                      : CompletionStyle::off;
}

void AppState::setCompletionHasBeenEntered(bool entered) {
    if (replaceIfChanged(completionHasBeenEntered_, entered))
        notify(AppStateField::completionHasBeenEntered);
}

void AppState::enqueueCompletion(const std::string& sessionId) {
    switch (completionStyle()) {
    case CompletionStyle::glance:
        flashGlanceCompletionIndicator();
        return;
    case CompletionStyle::off:
        return;
    case CompletionStyle::expand:
        break;
    }
    if (std::find(completionQueue_.begin(), completionQueue_.end(), sessionId) != completionQueue_.end())
        return;
    if (surface_ == ZidizeSurface::completionCard(sessionId))
        return;
    if (surface_.kind() == ZidizeSurface::Kind::collapsed ||
        surface_.kind() == ZidizeSurface::Kind::sessionList) {
        showCompletion(sessionId);
        return;
    }
    completionQueue_.push_back(sessionId);
    notify(AppStateField::completionQueue);
}

void AppState::showCompletion(const std::string& sessionId) {
    showCompletion(sessionId, defaultFrontmostTest());
}

void AppState::showCompletion(const std::string& sessionId, const FrontmostTest& isTerminalFrontmost) {
    if (shouldAutoOpenPendingSurface(sessionId, isTerminalFrontmost)) {
        doShowCompletion(sessionId);
        return;
    }
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || services_.desktopChat->desktopHostBundleId(card->second))
        return;
    // The terminal is in front, but the card's own tab may be hidden behind another one: ask, then decide
    // afresh on the state as it is by then.
    std::weak_ptr<bool> alive = alive_;
    mainQueue_.post([this, alive, sessionId, copy = card->second, terminals = services_.terminals] {
        const bool tabVisible = terminals->isSessionTabVisible(copy);
        const auto token = alive.lock();
        if (!token || !*token || !sessions_.contains(sessionId) || surface_.isPromptCard() || tabVisible)
            return;
        doShowCompletion(sessionId);
        surfaceAnimation_ = NotchAnimation::pop;
    });
}

void AppState::doShowCompletion(const std::string& sessionId) {
    if (!mayOpenSurface(surface_))
        return;
    setActiveSessionId(sessionId);
    setSurface(ZidizeSurface::completionCard(sessionId));
    setCompletionHasBeenEntered(false);
    setDeferCollapseOnMouseLeave(false);
    if (autoCollapseTask_)
        autoCollapseTask_->cancel();
    std::weak_ptr<bool> alive = alive_;
    autoCollapseTask_ = mainQueue_.postAfter(completionCardLifetime, [this, alive] {
        const auto token = alive.lock();
        if (token && *token)
            showNextCompletionOrCollapse();
    });
    notify(AppStateField::autoCollapseTask);
}

void AppState::showNextCompletionOrCollapse() {
    if (completionHasBeenEntered_) {
        // The pointer is on the card: the panel collapses it when the pointer leaves.
        setDeferCollapseOnMouseLeave(true);
        return;
    }
    if (!showNextPending())
        setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
}

void AppState::flashGlanceCompletionIndicator() {
    if (surface_.kind() != ZidizeSurface::Kind::collapsed)
        return;
    if (replaceIfChanged(glanceCompletionActive_, true))
        notify(AppStateField::glanceCompletionActive);
    if (glanceDismissTask_)
        glanceDismissTask_->cancel();
    std::weak_ptr<bool> alive = alive_;
    glanceDismissTask_ = mainQueue_.postAfter(glanceIndicatorLifetime, [this, alive] {
        const auto token = alive.lock();
        if (token && *token)
            if (replaceIfChanged(glanceCompletionActive_, false))
                notify(AppStateField::glanceCompletionActive);
    });
}

void AppState::refreshActiveIds() {
    const auto hidden = hiddenSessionIds();
    std::vector<std::pair<std::string, const SessionSnapshot*>> active;
    for (const auto& [id, card] : sessions_) {
        if (!hidden.contains(id) && isActive(card.status))
            active.emplace_back(id, &card);
    }
    std::stable_sort(active.begin(), active.end(), [](const auto& left, const auto& right) {
        const int leftWeight = activityWeight(left.second->status);
        const int rightWeight = activityWeight(right.second->status);
        if (leftWeight != rightWeight)
            return leftWeight > rightWeight;
        return left.second->lastActivity > right.second->lastActivity;
    });
    std::vector<std::string> ids;
    ids.reserve(active.size());
    for (const auto& entry : active)
        ids.push_back(entry.first);
    if (replaceIfChanged(cachedActiveIds_, std::move(ids)))
        notify(AppStateField::cachedActiveIds);
}

std::optional<std::string> AppState::mostActiveSessionId() const {
    const auto hidden = hiddenSessionIds();
    const SessionSnapshot* best = nullptr;
    std::optional<std::string> bestId;
    for (const auto& [id, card] : sessions_) {
        if (hidden.contains(id))
            continue;
        if (best == nullptr || activityWeight(card.status) > activityWeight(best->status) ||
            (activityWeight(card.status) == activityWeight(best->status) &&
             card.lastActivity > best->lastActivity)) {
            best = &card;
            bestId = id;
        }
    }
    return bestId;
}

void AppState::startRotationIfNeeded() {
    refreshActiveIds();
    if (cachedActiveIds_.size() < 2) {
        if (rotationTimer_) {
            rotationTimer_->cancel();
            rotationTimer_.reset();
        }
        if (replaceIfChanged(rotatingSessionId_, std::optional<std::string>()))
            notify(AppStateField::rotatingSessionId);
        if (cachedActiveIds_.size() == 1)
            setActiveSessionId(cachedActiveIds_.front());
        return;
    }
    const std::string& first = cachedActiveIds_.front();
    const AgentActivity firstStatus = sessions_.at(first).status;
    std::optional<std::string> rotating = rotatingSessionId_;
    const auto rotatingCard = rotating ? sessions_.find(*rotating) : sessions_.end();
    if (!rotating || rotatingCard == sessions_.end()) {
        rotating = isActive(firstStatus) ? std::optional<std::string>(first) : std::nullopt;
    } else if (*rotating != first && rotatingCard->second.status != AgentActivity::needsInput &&
               activityWeight(firstStatus) > activityWeight(rotatingCard->second.status)) {
        rotating = first;
    }
    if (!rotating ||
        std::find(cachedActiveIds_.begin(), cachedActiveIds_.end(), *rotating) == cachedActiveIds_.end())
        rotating = first;
    if (replaceIfChanged(rotatingSessionId_, std::move(rotating)))
        notify(AppStateField::rotatingSessionId);
    if (rotationTimer_)
        return;
    // Read once per timer: a changed interval applies from the next timer on.
    // A stored value past what a duration holds waits for ever instead of overflowing.
    const long long longest = std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count();
    const long long seconds = std::clamp<long long>(
        settings_.integer("rotationInterval").value_or(defaultRotationIntervalSeconds), 1LL, longest);
    rotationTimer_ = scheduleRepeating(std::chrono::seconds(seconds), [this] { rotateToNextSession(); });
}

void AppState::rotateToNextSession() {
    if (cachedActiveIds_.size() < 2) {
        if (replaceIfChanged(rotatingSessionId_, std::optional<std::string>()))
            notify(AppStateField::rotatingSessionId);
        return;
    }
    std::string next = cachedActiveIds_.front();
    if (rotatingSessionId_) {
        const auto found = std::find(cachedActiveIds_.begin(), cachedActiveIds_.end(), *rotatingSessionId_);
        if (found != cachedActiveIds_.end())
            next = cachedActiveIds_[static_cast<std::size_t>(found - cachedActiveIds_.begin() + 1) %
                                    cachedActiveIds_.size()];
    }
    if (replaceIfChanged(rotatingSessionId_, std::optional<std::string>(std::move(next))))
        notify(AppStateField::rotatingSessionId);
}

void AppState::forgetGitProbeCompletion(const std::string& sessionId) {
    gitFacts_->forgetCompletion(sessionId);
}

CancelHandle AppState::scheduleRepeating(Duration interval, std::function<void()> tick) {
    const CancelHandle handle(std::make_shared<std::atomic<bool>>(false));
    // The task re-posts itself; the shared handle stops the whole chain.
    auto task = std::make_shared<std::function<void()>>();
    std::weak_ptr<bool> alive = alive_;
    std::weak_ptr<std::function<void()>> weakTask = task;
    *task = [this, alive, handle, interval, tick = std::move(tick), weakTask] {
        const auto token = alive.lock();
        if (!token || !*token || handle.isCancelled())
            return;
        tick();
        if (const auto again = weakTask.lock(); again && !handle.isCancelled())
            mainQueue_.postAfter(interval, [again] { (*again)(); });
    };
    mainQueue_.postAfter(interval, [task] { (*task)(); });
    return handle;
}

} // namespace vidav
