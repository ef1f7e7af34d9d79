#include "Vidav/Discovery/DiscoveryMergeRules.h"

#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <algorithm>

namespace vidav::DiscoveryMergeRules {
namespace {

bool sameLine(const ChatMessage& left, const ChatMessage& right) {
    return left.isUser == right.isUser && left.text == right.text;
}

bool normalizesToCodex(std::string_view source) {
    return SessionSnapshot::normalizedSupportedSource(source) == "codex";
}

} // namespace

std::optional<std::vector<ChatMessage>> reconcileRecentMessages(const std::vector<ChatMessage>& live,
                                                                const std::vector<ChatMessage>& read) {
    if (read.empty())
        return std::nullopt;
    if (std::ranges::equal(live, read, sameLine))
        return std::nullopt;
    if (live.empty())
        return read;
    const ChatMessage& lastRead = read.back();
    const bool found =
        std::ranges::any_of(live, [&](const ChatMessage& line) { return sameLine(line, lastRead); });
    // The store shows a conversation the card does not have.
    if (!found)
        return read;
    if (sameLine(live.back(), lastRead) && read.size() > live.size())
        return read;
    return std::nullopt;
}

bool mayAdoptDiscoveredProcess(const SessionSnapshot& card, std::string_view key,
                               bool discoveredProcessIsCodexApp) {
    if (CodexTerminalRule::isLocalCodexTerminalCard(card, key))
        return false;
    if (!discoveredProcessIsCodexApp || card.source != "codex")
        return true;
    if (key.starts_with(StatusDriverRouting::codexAppSessionPrefix))
        return true;
    // A bundle only guessed from the process is no proof the app hosts the card.
    return card.termBundleId == codexAppBundleId && !card.codexAppBundleIsProcessGuess;
}

bool mayFoldDiscoveredIntoNativeAppCard(std::string_view existingSource,
                                        const std::optional<std::string>& existingProviderSessionId,
                                        std::string_view discoveredSessionId) {
    if (!normalizesToCodex(existingSource) || !existingProviderSessionId)
        return true;
    return *existingProviderSessionId == discoveredSessionId;
}

std::optional<std::string> codexParentThread(const DiscoveredSession& find) {
    if (!normalizesToCodex(find.source))
        return std::nullopt;
    const std::optional<std::string>& parent =
        find.codexRootThreadId ? find.codexRootThreadId : find.parentSessionId;
    if (!parent || parent->empty() || *parent == find.sessionId)
        return std::nullopt;
    return parent;
}

std::optional<std::string> codexAppCardKey(const SessionMap& cards, const DiscoveredSession& find) {
    if (!normalizesToCodex(find.source))
        return std::nullopt;
    std::string key = std::string(StatusDriverRouting::codexAppSessionPrefix);
    key += find.sessionId;
    const auto card = cards.find(key);
    if (card == cards.end() || card->second.providerSessionId != find.sessionId)
        return std::nullopt;
    return key;
}

bool mayTakeOver(const SessionSnapshot& card, const DiscoveredSession& find,
                 const std::set<std::string>& runningBundleIds) {
    if (card.source != find.source || card.cwd != find.cwd)
        return false;
    if (card.claudeAgentListIdentity)
        return false;
    if (card.isNativeAppMode()) {
        if (card.termBundleId && !runningBundleIds.contains(*card.termBundleId))
            return false;
        if (!mayFoldDiscoveredIntoNativeAppCard(card.source, card.providerSessionId, find.sessionId))
            return false;
    }
    if (!find.pid || !card.cliPid || *find.pid == *card.cliPid)
        return true;
    // A card whose own process still runs is not taken over by another process.
    return !ProcessIdentity{*card.cliPid, card.cliStartTime}.isLive();
}

} // namespace vidav::DiscoveryMergeRules
