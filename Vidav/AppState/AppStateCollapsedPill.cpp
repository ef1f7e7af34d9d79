// The small read models the zidize and the session list ask of the state: the collapsed pill and its clock,
// pending and parked cards, the prompt a surface shows, and a card's names.
#include "Vidav/AppState/AppState.h"

#include "Vidav/L10n/L10nPanelStrings.h"
#include "ZovirOrez/SessionList/SessionRest.h"

#include <algorithm>
#include <chrono>

namespace vidav {

namespace {

/// "pendingDecayHours" as registered, for a store where it was never registered.
constexpr long long defaultPendingDecayHours = 12;

std::optional<std::string> paneName(const std::map<std::string, std::string>& names, const std::string& id) {
    const auto found = names.find(id);
    return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
}

} // namespace

std::optional<TimePoint> AppState::oldestPinnedSince(const std::vector<std::string>& needsYou) {
    const std::uint64_t generation = panelFold_->needsYouGeneration();
    if (oldestPinned_ && oldestPinned_->first == generation)
        return oldestPinned_->second;
    std::optional<TimePoint> oldest;
    for (const auto& id : needsYou) {
        const auto card = sessions_.find(id);
        if (card == sessions_.end())
            continue;
        const TimePoint since = panelClockReference(card->second);
        if (!oldest || since < *oldest)
            oldest = since;
    }
    oldestPinned_.emplace(generation, oldest);
    return oldest;
}

PillDisplay AppState::collapsedPill(TimePoint now) {
    // The pill needs only the needs-you list: with the list closed the groups are not folded for it.
    const std::vector<std::string>& needsYou = needsYouIds(hiddenSessionIds());
    SessionSummary summary;
    summary.status = status_;
    summary.primarySource = primarySource_;
    summary.activeSessionCount = activeSessionCount_;
    summary.totalSessionCount = totalSessionCount_;
    return CollapsedPill::collapsedPillDisplay(summary, static_cast<int>(needsYou.size()),
                                               oldestPinnedSince(needsYou), now, L10nPanelStrings());
}

std::optional<TimePoint> AppState::nextPillClockTick(TimePoint now) {
    if (sessions_.empty())
        return std::nullopt;
    // Only the pill's "N NEED YOU · 3m" shows a time the state keeps, and it changes once a minute at most;
    // the open panel's cards and usage rows are the view's to redraw.
    const auto oldest = oldestPinnedSince(needsYouIds(hiddenSessionIds()));
    return oldest ? SessionRest::elapsedLabelChangesAt(*oldest, now) : std::nullopt;
}

void AppState::stopPillClock() {
    if (pillClockTimer_) {
        pillClockTimer_->cancel();
        pillClockTimer_.reset();
    }
}

void AppState::updatePillClock() {
    const TimePoint now = clock_();
    const auto due = nextPillClockTick(now);
    if (!due) {
        stopPillClock();
        return;
    }
    // An earlier tick stands: it looks again when it fires, so a stream of events cannot keep pushing it on.
    if (pillClockTimer_ && pillClockDue_ <= *due)
        return;
    stopPillClock();
    pillClockDue_ = *due;
    pillClockTimer_ = mainQueue_.postAfter(*due - now, [this, alive = alive_] {
        if (!*alive)
            return;
        pillClockTimer_.reset();
        ++pillClockTick_;
        notify(AppStateField::pillClockTick);
        updatePillClock();
    });
}

namespace {

/// "pendingDecayHours" as a duration: a stored value past what a duration holds never decays instead of
/// overflowing.
Duration pendingThreshold(SettingsBackend& settings) {
    const long long hours =
        std::min<long long>(settings.integer("pendingDecayHours").value_or(defaultPendingDecayHours),
                            std::chrono::duration_cast<std::chrono::hours>(Duration::max()).count());
    return hours > 0 ? Duration(std::chrono::hours(hours)) : Duration::zero();
}

} // namespace

std::set<std::string> AppState::pendingSessionIds(const std::set<std::string>& sealed, TimePoint now) const {
    const Duration threshold = pendingThreshold(settings_);
    std::set<std::string> pending;
    for (const auto& [id, card] : sessions_) {
        if (SessionRest::sessionRestPhase(card, sealed.contains(id), now, threshold) ==
            SessionRestPhase::pending)
            pending.insert(id);
    }
    return pending;
}

bool AppState::sessionIsPending(const std::string& sessionId, bool sealed, TimePoint now) const {
    const auto card = sessions_.find(sessionId);
    return card != sessions_.end() &&
           SessionRest::sessionRestPhase(card->second, sealed, now, pendingThreshold(settings_)) ==
               SessionRestPhase::pending;
}

std::set<std::string> AppState::markedOnPanelIds(const std::set<std::string>& hidden) const {
    std::set<std::string> marked;
    for (const auto& [id, card] : sessions_) {
        if (card.parked && !hidden.contains(id) && card.status != AgentActivity::needsInput && !card.archived)
            marked.insert(id);
    }
    return marked;
}

void AppState::vetoEvidenceSeal(const std::string& sessionId) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return;
    log("AppState", "\u21a9\ufe0e evidence seal vetoed session=" + sessionId);
    card->second.sealVetoed = true;
    card->second.exitSealed = false;
    notify(AppStateField::sessions);
    refreshDerivedState(clock_());
    scheduleSave();
}

const QuestionRequest* AppState::visibleQuestion(const std::string& sessionId) const {
    for (const auto& question : questionQueue_) {
        if (PanelPromptAnswers::requestSessionId(question.event()) == sessionId &&
            !dismissedQuestionPromptIds_.contains(question.promptId()))
            return &question;
    }
    return nullptr;
}

void AppState::openPromptSurface(const ZidizeSurface& surface, const std::string& sessionId, bool autoOpen,
                                 bool animated) {
    if (!mayOpenSurface(surface_))
        return;
    setActiveSessionId(sessionId);
    if (!autoOpen)
        return;
    setSurface(surface, animated ? std::optional<NotchAnimation>(NotchAnimation::open) : std::nullopt);
}

std::optional<std::string> AppState::resolvedSessionName(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return std::nullopt;
    auto resolved = card->second.resolvedCardTitle(paneName(herdr_->sessionPaneNames(), sessionId));
    if (resolved.rung == SessionSnapshot::SessionTitleRung::cwdLeaf &&
        (!card->second.cwd || card->second.cwd->empty()))
        return std::nullopt;
    return std::move(resolved.title);
}

std::optional<std::string> AppState::questionBarName(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return std::nullopt;
    auto resolved = card->second.resolvedCardTitle(paneName(herdr_->sessionPaneNames(), sessionId));
    if (resolved.rung == SessionSnapshot::SessionTitleRung::cwdLeaf)
        return std::nullopt;
    return std::move(resolved.title);
}

} // namespace vidav
