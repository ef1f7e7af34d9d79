#include "Vidav/Visibility/CompletionChannel.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/RepeatingTask.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace vidav {

namespace {

/// "rotationInterval" as registered, for a store where it was never registered.
constexpr long long defaultRotationIntervalSeconds = 5;

/// Ranks cards for the zidize's focus and the rotation: a card that needs the user first, then working ones;
/// finished and idle cards rank alike.
int focusWeight(AgentActivity activity) {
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

CompletionChannel::CompletionChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

void CompletionChannel::stopTimers() {
    for (const auto* timer : {&autoCollapseTask_, &glanceDismissTask_, &rotationTimer_})
        if (*timer)
            (*timer)->cancel();
}

CompletionChannel::CompletionStyle CompletionChannel::completionStyle(const SettingsBackend& settings) {
    if (const auto stored = settings.string("completionNotificationStyle"))
        if (const auto style = enumFromRaw<CompletionStyle>(*stored))
            return *style;
    return settings.boolean("autoExpandOnCompletion").value_or(true) ? CompletionStyle::expand
                                                                     : CompletionStyle::off;
}

void CompletionChannel::setCompletionHasBeenEntered(bool entered) {
    store_.publish(AppStateField::completionHasBeenEntered, completionHasBeenEntered_, entered);
}

void CompletionChannel::setDeferCollapseOnMouseLeave(bool defer) {
    store_.publish(AppStateField::deferCollapseOnMouseLeave, deferCollapseOnMouseLeave_, defer);
}

void CompletionChannel::enqueueCompletion(const std::string& sessionId) {
    switch (completionStyle()) {
    case CompletionStyle::glance:
        flashGlanceCompletionIndicator();
        return;
    case CompletionStyle::off:
        return;
    case CompletionStyle::expand:
        break;
    }
    if (std::ranges::find(completionQueue_, sessionId) != completionQueue_.end())
        return;
    const ZidizeSurface& surface = links_.surface->surface();
    if (surface == ZidizeSurface::completionCard(sessionId))
        return;
    if (surface.kind() == ZidizeSurface::Kind::collapsed ||
        surface.kind() == ZidizeSurface::Kind::sessionList) {
        showCompletion(sessionId);
        return;
    }
    completionQueue_.push_back(sessionId);
    store_.notice(AppStateField::completionQueue);
}

void CompletionChannel::showCompletion(const std::string& sessionId) {
    showCompletion(sessionId, links_.chores->defaultFrontmostTest());
}

void CompletionChannel::showCompletion(const std::string& sessionId,
                                       const FrontmostTest& isTerminalFrontmost) {
    if (links_.surface->shouldAutoOpenPendingSurface(sessionId, isTerminalFrontmost)) {
        doShowCompletion(sessionId);
        return;
    }
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr || links_.desktopHosted(*card))
        return;
    // The terminal is in front, but the card's own tab may be hidden behind another one: ask off the main
    // thread (the answer may wait on another program), then decide afresh on the state as it is by then.
    auto probe = [copy = *card, tabVisible = links_.tabVisible] { return tabVisible(copy); };
    auto decide = [this, alive = std::weak_ptr(links_.alive), sessionId](bool visible) {
        const auto token = alive.lock();
        if (!token || !*token || !store_.contains(sessionId) || links_.surface->surface().isPromptCard() ||
            visible)
            return;
        doShowCompletion(sessionId);
        links_.surface->popSurface();
    };
    if (links_.runProbe) {
        links_.runProbe(std::move(probe), std::move(decide));
        return;
    }
    if (!tabChecks_)
        tabChecks_ = std::make_unique<SerialQueue>("tab-checks", SerialQueue::Threads::own);
    // A check still waiting when the application goes is skipped: the queue is drained as the channel goes.
    tabChecks_->async([mainQueue = links_.mainQueue, alive = std::weak_ptr(links_.alive),
                       probe = std::move(probe), decide = std::move(decide)]() mutable {
        if (const auto token = alive.lock(); !token || !*token)
            return;
        const bool visible = probe();
        mainQueue->post([decide = std::move(decide), visible] { decide(visible); });
    });
}

void CompletionChannel::waitForTabChecks() {
    if (tabChecks_)
        tabChecks_->waitUntilIdle();
}

void CompletionChannel::doShowCompletion(const std::string& sessionId) {
    if (!links_.surface->mayOpenSurface(links_.surface->surface()))
        return;
    links_.surface->setActiveSessionId(sessionId);
    links_.surface->setSurface(ZidizeSurface::completionCard(sessionId), std::nullopt);
    setCompletionHasBeenEntered(false);
    setDeferCollapseOnMouseLeave(false);
    cancelAutoCollapse();
    autoCollapseTask_ =
        links_.mainQueue->postAfter(completionCardLifetime, [this, alive = std::weak_ptr(links_.alive)] {
            const auto token = alive.lock();
            if (token && *token)
                showNextCompletionOrCollapse();
        });
    store_.notice(AppStateField::autoCollapseTask);
}

void CompletionChannel::showNextCompletionOrCollapse() {
    if (completionHasBeenEntered_) {
        // The pointer is on the card: the panel collapses it when the pointer leaves.
        setDeferCollapseOnMouseLeave(true);
        return;
    }
    if (!links_.surface->showNextPending())
        links_.surface->setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
}

bool CompletionChannel::showQueuedCompletion() {
    while (!completionQueue_.empty()) {
        const std::string sessionId = completionQueue_.front();
        completionQueue_.erase(completionQueue_.begin());
        store_.notice(AppStateField::completionQueue);
        if (store_.contains(sessionId)) {
            doShowCompletion(sessionId);
            links_.surface->popSurface();
            return true;
        }
    }
    return false;
}

void CompletionChannel::cancelCompletionQueue() {
    cancelAutoCollapse();
    completionQueue_.clear();
    store_.notice(AppStateField::completionQueue);
    setDeferCollapseOnMouseLeave(false);
}

void CompletionChannel::cancelAutoCollapse() {
    if (autoCollapseTask_)
        autoCollapseTask_->cancel();
}

void CompletionChannel::forget(const std::string& sessionId) {
    std::erase(completionQueue_, sessionId);
    store_.notice(AppStateField::completionQueue);
}

void CompletionChannel::flashGlanceCompletionIndicator() {
    if (links_.surface->surface().kind() != ZidizeSurface::Kind::collapsed)
        return;
    store_.publish(AppStateField::glanceCompletionActive, glanceCompletionActive_, true);
    if (glanceDismissTask_)
        glanceDismissTask_->cancel();
    glanceDismissTask_ =
        links_.mainQueue->postAfter(glanceIndicatorLifetime, [this, alive = std::weak_ptr(links_.alive)] {
            const auto token = alive.lock();
            if (token && *token)
                store_.publish(AppStateField::glanceCompletionActive, glanceCompletionActive_, false);
        });
}

void CompletionChannel::endGlance() {
    if (!glanceCompletionActive_)
        return;
    if (glanceDismissTask_)
        glanceDismissTask_->cancel();
    store_.publish(AppStateField::glanceCompletionActive, glanceCompletionActive_, false);
}

bool CompletionChannel::ActiveOrder::operator()(const ActiveKey& left, const ActiveKey& right) const {
    if (std::get<0>(left) != std::get<0>(right))
        return std::get<0>(left) > std::get<0>(right);
    if (std::get<1>(left) != std::get<1>(right))
        return std::get<1>(left) > std::get<1>(right);
    return std::get<2>(left) < std::get<2>(right);
}

void CompletionChannel::refreshActiveIds() {
    const auto hidden = links_.chores->hiddenSessionIds();
    const CardChanges changes = store_.changesFor(CardChangeTracker::Reader::activeOrder);
    // The list is made again only when the order of the ids moved: an event that leaves its card between
    // the same two neighbours (most of a turn's events: the card already first among its kind) costs the
    // lookups of the cards it changed, not a walk over every active one.
    bool moved = false;
    const auto neighbours = [&](std::set<ActiveKey, ActiveOrder>::const_iterator at) {
        const std::string* before = at == activeOrder_.begin() ? nullptr : &std::get<2>(*std::prev(at));
        const auto after = std::next(at);
        return std::pair(before ? *before : std::string(),
                         after == activeOrder_.end() ? std::string() : std::get<2>(*after));
    };
    const auto retake = [&](const std::string& id) {
        const SessionSnapshot* card = store_.card(id);
        std::optional<ActiveKey> key;
        if (card != nullptr && !hidden.contains(id) && isActive(card->status))
            key.emplace(focusWeight(card->status), card->lastActivity, id);
        const auto was = activeKeys_.find(id);
        if (was != activeKeys_.end() && key && was->second == *key)
            return;
        std::optional<std::pair<std::string, std::string>> stood;
        if (was != activeKeys_.end()) {
            const auto at = activeOrder_.find(was->second);
            stood = neighbours(at);
            activeOrder_.erase(at);
            activeKeys_.erase(was);
        }
        if (!key) {
            moved = moved || stood.has_value();
            return;
        }
        const auto at = activeOrder_.insert(*key).first;
        moved = moved || !stood || neighbours(at) != *stood;
        activeKeys_.emplace(id, std::move(*key));
    };
    if (changes.all()) {
        moved = true;
        activeOrder_.clear();
        activeKeys_.clear();
        for (const auto& [id, card] : store_.cards())
            retake(id);
    } else {
        for (const std::string& id : changes.keys())
            retake(id);
        // A card that came into or left the hidden set moves in or out of the order too.
        std::vector<std::string> shownOrHidden;
        std::set_symmetric_difference(hidden.begin(), hidden.end(), activeHidden_.begin(),
                                      activeHidden_.end(), std::back_inserter(shownOrHidden));
        for (const std::string& id : shownOrHidden)
            retake(id);
    }
    if (activeHidden_ != hidden)
        activeHidden_ = hidden;
    if (!moved && cachedActiveIds_.size() == activeOrder_.size())
        return;
    std::vector<std::string> ids;
    ids.reserve(activeOrder_.size());
    for (const ActiveKey& key : activeOrder_)
        ids.push_back(std::get<2>(key));
    store_.publish(AppStateField::cachedActiveIds, cachedActiveIds_, std::move(ids));
}

std::optional<std::string> CompletionChannel::mostActiveSessionId() const {
    const auto hidden = links_.chores->hiddenSessionIds();
    const SessionSnapshot* best = nullptr;
    std::optional<std::string> bestId;
    for (const auto& [id, card] : store_.cards()) {
        if (hidden.contains(id))
            continue;
        if (best == nullptr || focusWeight(card.status) > focusWeight(best->status) ||
            (focusWeight(card.status) == focusWeight(best->status) &&
             card.lastActivity > best->lastActivity)) {
            best = &card;
            bestId = id;
        }
    }
    return bestId;
}

void CompletionChannel::setRotatingSessionId(std::optional<std::string> id) {
    store_.publish(AppStateField::rotatingSessionId, rotatingSessionId_, std::move(id));
}

void CompletionChannel::startRotationIfNeeded() {
    refreshActiveIds();
    if (cachedActiveIds_.size() < 2) {
        if (rotationTimer_) {
            rotationTimer_->cancel();
            rotationTimer_.reset();
        }
        setRotatingSessionId(std::nullopt);
        if (cachedActiveIds_.size() == 1)
            links_.surface->setActiveSessionId(cachedActiveIds_.front());
        return;
    }
    const std::string& first = cachedActiveIds_.front();
    const AgentActivity firstStatus = store_.card(first)->status;
    std::optional<std::string> rotating = rotatingSessionId_;
    const SessionSnapshot* rotatingCard = rotating ? store_.card(*rotating) : nullptr;
    if (rotatingCard == nullptr) {
        rotating = isActive(firstStatus) ? std::optional<std::string>(first) : std::nullopt;
    } else if (*rotating != first && rotatingCard->status != AgentActivity::needsInput &&
               focusWeight(firstStatus) > focusWeight(rotatingCard->status)) {
        rotating = first;
    }
    if (!rotating || std::ranges::find(cachedActiveIds_, *rotating) == cachedActiveIds_.end())
        rotating = first;
    setRotatingSessionId(std::move(rotating));
    if (rotationTimer_)
        return;
    // Read once per timer: a changed interval applies from the next timer on.
    // A stored value past what a duration holds waits for ever instead of overflowing.
    const long long longest = std::chrono::duration_cast<std::chrono::seconds>(Duration::max()).count();
    const long long seconds = std::clamp<long long>(
        links_.settings->integer("rotationInterval").value_or(defaultRotationIntervalSeconds), 1LL, longest);
    rotationTimer_ = scheduleRepeating(*links_.mainQueue, std::chrono::seconds(seconds), links_.alive,
                                       [this] { rotateToNextSession(); });
}

void CompletionChannel::rotateToNextSession() {
    if (cachedActiveIds_.size() < 2) {
        setRotatingSessionId(std::nullopt);
        return;
    }
    std::string next = cachedActiveIds_.front();
    if (rotatingSessionId_) {
        const auto found = std::ranges::find(cachedActiveIds_, *rotatingSessionId_);
        if (found != cachedActiveIds_.end())
            next = cachedActiveIds_[static_cast<std::size_t>(found - cachedActiveIds_.begin() + 1) %
                                    cachedActiveIds_.size()];
    }
    setRotatingSessionId(std::move(next));
}

void CompletionChannel::compactBarDidHideSession(const std::string& sessionId) {
    if (links_.surface->activeSessionId() == sessionId)
        links_.surface->setActiveSessionId(mostActiveSessionId());
    if (rotatingSessionId_ == sessionId)
        setRotatingSessionId(std::nullopt);
    startRotationIfNeeded();
}

} // namespace vidav
