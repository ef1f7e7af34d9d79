#include "Vidav/Claudechat/AppCardKeys.h"

#include "Vidav/Jump/TerminalRouteChoice.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <algorithm>

namespace vidav::AppCardKeys {

bool isDesktopHostedSource(std::string_view source) {
    return std::ranges::find(desktopHostedSources, source) != desktopHostedSources.end();
}

std::optional<std::string> codexAppThreadId(const std::string& sessionId, const SessionSnapshot& card) {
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

std::optional<std::string> appCardKey(const std::string& sessionId, const SessionSnapshot& card) {
    if (isDesktopHostedSource(card.source))
        return sessionId;
    if (const auto thread = codexAppThreadId(sessionId, card))
        return std::string(StatusDriverRouting::codexAppSessionPrefix) + *thread;
    return std::nullopt;
}

std::optional<std::string> desktopHostBundleId(const SessionSnapshot& card) {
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

bool appTurnEndEarnsCompletion(AgentActivity before, const SessionSnapshot& after) {
    return before != AgentActivity::finishedFlare && after.status == AgentActivity::finishedFlare &&
           !after.flareSuppressed;
}

} // namespace vidav::AppCardKeys
