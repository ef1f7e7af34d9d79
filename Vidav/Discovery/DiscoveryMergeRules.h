// The small decisions the merge of discovered sessions into cards leans on: whether a card may take a find
// or adopt its process, how a card's conversation lines and a store's are reconciled, and which Codex parent
// thread a find names. Pure functions of their arguments, but for the process liveness the takeover test
// asks the kernel.
#pragma once

#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Session/SessionSnapshot.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav::DiscoveryMergeRules {

/// The Codex desktop app's bundle identifier.
inline constexpr std::string_view codexAppBundleId = "com.openai.codex";

/// The lines to store on a card whose lines are `live` after the store showed `read`; absent when the card
/// keeps its own (it is at least as far as the store). Lines are the same when their `isUser` and `text`
/// are; their ids are not compared.
std::optional<std::vector<ChatMessage>> reconcileRecentMessages(const std::vector<ChatMessage>& live,
                                                                const std::vector<ChatMessage>& read);

/// Whether the card under `key` may take a discovered process as its own. A local Codex terminal card never
/// does; the Codex desktop app's own process goes only to a desktop-app card of Codex.
bool mayAdoptDiscoveredProcess(const SessionSnapshot& card, std::string_view key,
                               bool discoveredProcessIsCodexApp);

/// Whether a card in its agent's desktop app may take a find: always for other agents than Codex, and for a
/// Codex card without a provider session id or with the find's.
bool mayFoldDiscoveredIntoNativeAppCard(std::string_view existingSource,
                                        const std::optional<std::string>& existingProviderSessionId,
                                        std::string_view discoveredSessionId);

/// The Codex parent thread a find names: its root thread, else its parent session, when not empty and not
/// the find itself; absent for other sources.
std::optional<std::string> codexParentThread(const DiscoveredSession& find);

/// The key of the Codex desktop-app card that already shows the find; absent when none does.
std::optional<std::string> codexAppCardKey(const SessionMap& cards, const DiscoveredSession& find);

/// Whether the card, of the find's source and folder, may take the find over. A census card never does; a
/// desktop-app card only while its app runs (`runningBundleIds`); a card whose own live process differs
/// from the find's keeps it.
bool mayTakeOver(const SessionSnapshot& card, const DiscoveredSession& find,
                 const std::set<std::string>& runningBundleIds);

} // namespace vidav::DiscoveryMergeRules
