#include "Vidav/Claudechat/AppCardChannel.h"

#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <algorithm>
#include <utility>

namespace vidav {

AppCardChannel::AppCardChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

bool AppCardChannel::isDesktopHostedSource(std::string_view source) {
    return std::ranges::find(desktopHostedSources, source) != desktopHostedSources.end();
}

std::optional<std::string> AppCardChannel::codexAppThreadId(const std::string& sessionId,
                                                            const SessionSnapshot& card) {
    if (card.source != "codex")
        return std::nullopt;
    const std::string_view prefix = StatusDriverRouting::codexAppSessionPrefix;
    if (sessionId.starts_with(prefix)) {
        if (sessionId.size() == prefix.size())
            return std::nullopt;
        return sessionId.substr(prefix.size());
    }
    if (card.isNativeAppMode() || PanelGrouping::isCodexManagedWorktree(card.cwd)) {
        if (card.providerSessionId && !card.providerSessionId->empty())
            return *card.providerSessionId;
        return sessionId;
    }
    return std::nullopt;
}

std::optional<std::string> AppCardChannel::appCardKey(const std::string& sessionId,
                                                      const SessionSnapshot& card) {
    if (isDesktopHostedSource(card.source))
        return sessionId;
    if (const auto thread = codexAppThreadId(sessionId, card))
        return std::string(StatusDriverRouting::codexAppSessionPrefix) + *thread;
    return std::nullopt;
}

std::optional<std::string> AppCardChannel::desktopHostBundleId(const SessionSnapshot& card) {
    if (!isDesktopHostedSource(card.source) || card.termApp ||
        (card.termBundleId && !card.termBundleId->empty()))
        return std::nullopt;
    const auto& table = TerminalActivator::sourceToNativeAppBundleId;
    const auto entry = std::ranges::find_if(
        table, [&](const auto& row) { return row.first == std::string_view(card.source); });
    if (entry == table.end())
        return std::nullopt;
    return std::string(entry->second);
}

bool AppCardChannel::appTurnEndEarnsCompletion(AgentActivity before, const SessionSnapshot& after) {
    return before != AgentActivity::finishedFlare && after.status == AgentActivity::finishedFlare &&
           !after.flareSuppressed;
}

std::optional<std::string> AppCardChannel::appCardKey(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card)
        return std::nullopt;
    return appCardKey(sessionId, *card);
}

std::map<std::string, std::string> AppCardChannel::panelCardOrderKeys() const {
    std::map<std::string, std::string> keys;
    for (const auto& [id, card] : store_.cards()) {
        if (auto key = appCardKey(id, card); key && *key != id)
            keys.emplace(id, std::move(*key));
    }
    return keys;
}

void AppCardChannel::noteRestored(const std::string& sessionId, TimePoint at) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || sessionId == virareMachineCardId || !isDesktopHostedSource(card->source))
        return;
    restoredAt_.insert_or_assign(sessionId, at);
}

bool AppCardChannel::restoreGraceHolds(const std::string& sessionId, TimePoint now, Duration window) const {
    const auto restored = restoredAt_.find(sessionId);
    return restored != restoredAt_.end() && now - restored->second < window;
}

void AppCardChannel::noteTurnEnded(const std::string& sessionId, AgentActivity before) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || !appTurnEndEarnsCompletion(before, *card))
        return;
    if (links_.hiddenSessionIds().contains(sessionId))
        return;
    links_.completions->enqueueCompletion(sessionId);
}

void AppCardChannel::autoOpenForAsk(const std::string& sessionId, PromptKind kind,
                                    const FrontmostTest& isTerminalFrontmost) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || card->status != AgentActivity::needsInput)
        return;
    const ZidizeSurface shown = links_.surface();
    if (shown.isPromptCard() || !links_.mayOpenSurface(shown))
        return;
    links_.setActiveSessionId(sessionId);
    const bool mayOpen = kind == PromptKind::permission
                             ? links_.mayAutoOpenPermission(sessionId, isTerminalFrontmost)
                             : links_.mayAutoOpenQuestion(sessionId, isTerminalFrontmost);
    if (!mayOpen || links_.surface().kind() == ZidizeSurface::Kind::sessionList)
        return;
    links_.completions->cancelCompletionQueue();
    links_.setSurface(ZidizeSurface::sessionList(), NotchAnimation::open);
}

} // namespace vidav
