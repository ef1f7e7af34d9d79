// Which ask the zidize presents next, when a surface may be replaced, and the asks the user dismissed or
// engaged with.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Claudechat/AppCardKeys.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstddef>

namespace vidav {

namespace {

template <typename Request> void moveToHead(std::vector<Request>& queue, std::size_t index) {
    if (index == 0 || index >= queue.size())
        return;
    std::rotate(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(index),
                queue.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

} // namespace

void AppState::dismissPermissionPrompt() {
    if (permissionQueue_.empty())
        return;
    dismissedPermissionSessionIds_.insert(
        PanelPromptAnswers::requestSessionId(permissionQueue_.front().event()));
    notify(AppStateField::dismissedPermissionSessionIds);
    if (!nextVisiblePermissionIndex()) {
        if (surface_.kind() == ZidizeSurface::Kind::approvalCard)
            setSurface(ZidizeSurface::collapsed(), NotchAnimation::close);
    } else {
        showNextPending();
    }
    refreshDerivedState(clock_());
}

bool AppState::showNextPending() {
    return showNextPending(defaultFrontmostTest());
}

bool AppState::showNextPending(const FrontmostTest& isTerminalFrontmost) {
    if (!mayOpenSurface(surface_))
        return true;
    const auto collapseOrphanedPromptCard = [this] {
        if (surface_.isPromptCard() && !visiblePromptId(surface_))
            setSurface(ZidizeSurface::collapsed());
    };
    if (const auto index = nextVisiblePermissionIndex()) {
        moveToHead(permissionQueue_, *index);
        notify(AppStateField::permissionQueue);
        const std::string sessionId = PanelPromptAnswers::requestSessionId(permissionQueue_.front().event());
        const bool autoOpen = surface_.kind() != ZidizeSurface::Kind::sessionList &&
                              shouldAutoOpenPendingSurface(sessionId, isTerminalFrontmost);
        bool replaced = false;
        if (mayOpenSurface(surface_)) {
            setActiveSessionId(sessionId);
            if (autoOpen) {
                setSurface(ZidizeSurface::approvalCard(sessionId));
                replaced = true;
            }
        }
        if (!replaced && surface_.kind() == ZidizeSurface::Kind::approvalCard) {
            // The card the user is looking at stays the head.
            if (const auto shown = visiblePromptId(surface_);
                shown && permissionQueue_.front().promptId() != *shown) {
                const auto found =
                    std::find_if(permissionQueue_.begin(), permissionQueue_.end(),
                                 [&](const auto& request) { return request.promptId() == *shown; });
                if (found != permissionQueue_.end()) {
                    moveToHead(permissionQueue_, static_cast<std::size_t>(found - permissionQueue_.begin()));
                    notify(AppStateField::permissionQueue);
                }
            }
        }
        collapseOrphanedPromptCard();
        return true;
    }
    if (const auto index = nextVisibleQuestionIndex()) {
        moveToHead(questionQueue_, *index);
        notify(AppStateField::questionQueue);
        const std::string sessionId = PanelPromptAnswers::requestSessionId(questionQueue_.front().event());
        const bool autoOpen = shouldAutoOpenQuestionSurface(sessionId, isTerminalFrontmost);
        if (mayOpenSurface(surface_)) {
            setActiveSessionId(sessionId);
            if (autoOpen)
                setSurface(ZidizeSurface::questionCard(sessionId));
        }
        collapseOrphanedPromptCard();
        return true;
    }
    if (completions_->completionQueue().empty()) {
        if (surface_.isPromptCard())
            setSurface(ZidizeSurface::collapsed());
        return false;
    }
    if (completions_->showQueuedCompletion())
        return true;
    collapseOrphanedPromptCard();
    return false;
}

std::optional<std::size_t> AppState::nextVisiblePermissionIndex() const {
    for (std::size_t index = 0; index < permissionQueue_.size(); ++index) {
        if (!dismissedPermissionSessionIds_.contains(
                PanelPromptAnswers::requestSessionId(permissionQueue_[index].event())))
            return index;
    }
    return std::nullopt;
}

std::optional<std::size_t> AppState::nextVisibleQuestionIndex() const {
    for (std::size_t index = 0; index < questionQueue_.size(); ++index) {
        if (!dismissedQuestionPromptIds_.contains(questionQueue_[index].promptId()))
            return index;
    }
    return std::nullopt;
}

void AppState::markPromptEngaged(const std::string& promptId) {
    setEngagedPromptId(promptId);
}

void AppState::restoreQuestionPresentationDismissal(const std::string& promptId) {
    const bool queued = std::any_of(questionQueue_.begin(), questionQueue_.end(),
                                    [&](const auto& question) { return question.promptId() == promptId; });
    if (!queued)
        return;
    dismissedQuestionPromptIds_.insert(promptId);
    notify(AppStateField::dismissedQuestionPromptIds);
}

std::optional<std::string> AppState::visiblePromptId(const ZidizeSurface& on) const {
    const std::string& sessionId = on.sessionId();
    if (on.kind() == ZidizeSurface::Kind::approvalCard) {
        if (dismissedPermissionSessionIds_.contains(sessionId))
            return std::nullopt;
        for (const auto& request : permissionQueue_) {
            if (PanelPromptAnswers::requestSessionId(request.event()) == sessionId)
                return request.promptId();
        }
        return std::nullopt;
    }
    if (on.kind() == ZidizeSurface::Kind::questionCard) {
        for (const auto& question : questionQueue_) {
            if (PanelPromptAnswers::requestSessionId(question.event()) == sessionId &&
                !dismissedQuestionPromptIds_.contains(question.promptId()))
                return question.promptId();
        }
    }
    return std::nullopt;
}

bool AppState::mayOpenSurface(const ZidizeSurface& replacing) const {
    const auto shown = visiblePromptId(replacing);
    if (!shown)
        return true;
    if (engagedPromptId_ == *shown)
        return false;
    if (const auto draft = promptDrafts_.draft(*shown))
        return draft->isEmpty();
    return true;
}

bool AppState::shouldAutoOpenPendingSurface(const std::string& sessionId,
                                            const FrontmostTest& isTerminalFrontmost) {
    if (settings_.boolean("smartSuppress") == false)
        return true;
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return true;
    if (const auto host = AppCardKeys::desktopHostBundleId(card->second)) {
        const auto frontmost = services_.terminals->frontmostApplicationId();
        return !frontmost || lowercased(*frontmost) != lowercased(*host);
    }
    if (!card->second.termApp && !card->second.termBundleId)
        return true;
    return !isTerminalFrontmost(card->second);
}

bool AppState::shouldAutoOpenQuestionSurface(const std::string& sessionId,
                                             const FrontmostTest& isTerminalFrontmost) {
    if (settings_.boolean("autoOpenOnQuestion") == false)
        return false;
    return shouldAutoOpenPendingSurface(sessionId, isTerminalFrontmost);
}

} // namespace vidav
