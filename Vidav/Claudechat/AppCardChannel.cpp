#include "Vidav/Claudechat/AppCardChannel.h"

#include <algorithm>
#include <utility>

namespace vidav {

AppCardChannel::AppCardChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

std::optional<std::string> AppCardChannel::appCardKey(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card)
        return std::nullopt;
    return AppCardKeys::appCardKey(sessionId, *card);
}

void AppCardChannel::noteRestored(const std::string& sessionId, TimePoint at) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || sessionId == AppCardKeys::virareMachineCardId ||
        !AppCardKeys::isDesktopHostedSource(card->source))
        return;
    restoredAt_.insert_or_assign(sessionId, at);
}

bool AppCardChannel::restoreGraceHolds(const std::string& sessionId, TimePoint now, Duration window) const {
    const auto restored = restoredAt_.find(sessionId);
    return restored != restoredAt_.end() && now - restored->second < window;
}

void AppCardChannel::noteTurnEnded(const std::string& sessionId, AgentActivity before) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || !AppCardKeys::appTurnEndEarnsCompletion(before, *card))
        return;
    if (links_.chores->hiddenSessionIds().contains(sessionId))
        return;
    links_.completions->enqueueCompletion(sessionId);
}

void AppCardChannel::autoOpenForAsk(const std::string& sessionId, PromptKind kind,
                                    const FrontmostTest& isTerminalFrontmost) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || card->status != AgentActivity::needsInput)
        return;
    const ZidizeSurface shown = links_.surface->surface();
    if (shown.isPromptCard() || !links_.surface->mayOpenSurface(shown))
        return;
    links_.surface->setActiveSessionId(sessionId);
    const bool mayOpen = kind == PromptKind::permission
                             ? links_.surface->shouldAutoOpenPendingSurface(sessionId, isTerminalFrontmost)
                             : links_.surface->shouldAutoOpenQuestionSurface(sessionId, isTerminalFrontmost);
    if (!mayOpen || links_.surface->surface().kind() == ZidizeSurface::Kind::sessionList)
        return;
    links_.completions->cancelCompletionQueue();
    links_.surface->setSurface(ZidizeSurface::sessionList(), NotchAnimation::open);
}

} // namespace vidav
