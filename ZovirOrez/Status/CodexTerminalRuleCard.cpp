#include "ZovirOrez/Status/CodexTerminalRuleCard.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav::CodexTerminalRule {

bool isLocalCodexTerminalCard(const SessionSnapshot& card, std::string_view key) {
    if (card.source != "codex")
        return false;
    if (card.remoteHostId && !trimmed(*card.remoteHostId).empty())
        return false;
    if (card.codexTerminalHook)
        return true;
    if (card.termBundleId &&
        AgentSources::lookup(AgentSources::appBundleSources, *card.termBundleId) == std::string_view("codex"))
        return false;
    return !key.starts_with(StatusDriverRouting::codexAppSessionPrefix);
}

bool isDaemonHostedCard(const SessionSnapshot& card, std::string_view key) {
    return card.codexDaemonHosted == true && isLocalCodexTerminalCard(card, key);
}

} // namespace vidav::CodexTerminalRule
