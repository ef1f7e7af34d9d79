// The keys and rules of the cards a desktop app hosts rather than a terminal, pure functions of a card: which
// sources live inside the desktop chat app, the stable app-card key of a chat, Virare or Codex app card, the
// app hosting one, and when an app card's turn end earns a completion. The app cards' channel and the passes
// that treat app cards apart (the sweep, the surface, the panel's order) share them.
#pragma once

#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Support/Time.h"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::AppCardKeys {

/// The sources whose cards live inside the desktop chat app.
inline constexpr std::array<std::string_view, 2> desktopHostedSources{"virare", "claudechat"};
/// The card of the Virare virtual machine: never restored with a grace of its own.
inline constexpr std::string_view virareMachineCardId = "virare:vm";
/// The one window of the desktop chat app's cards: the store read's reach, their freshness, their retirement
/// and the grace after a restore.
inline constexpr Duration desktopWindow = std::chrono::seconds(1800);

bool isDesktopHostedSource(std::string_view source);
/// The Codex app thread behind a Codex card: the rest of a "codexapp:" id (none when empty), else for a card
/// in the Codex app's native mode or in a Codex-managed worktree its provider session id (the session id when
/// that is absent or empty); none for every other card.
std::optional<std::string> codexAppThreadId(const std::string& sessionId, const SessionSnapshot& card);
/// The card's own id for chat and Virare cards, "codexapp:" and the thread for Codex app cards, none for
/// terminal cards.
std::optional<std::string> appCardKey(const std::string& sessionId, const SessionSnapshot& card);
/// The app hosting a chat or Virare card that names no terminal of its own; none for every other card.
std::optional<std::string> desktopHostBundleId(const SessionSnapshot& card);
/// A turn end earns a completion when it lands the card in `finishedFlare` from another status with its flare
/// shown.
bool appTurnEndEarnsCompletion(AgentActivity before, const SessionSnapshot& after);

} // namespace vidav::AppCardKeys
