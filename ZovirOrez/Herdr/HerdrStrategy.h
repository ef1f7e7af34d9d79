// Which herdr pane a card's session runs in, and focusing it through herdr's socket. The evidence, in order:
// herdr's agent list (a pane tied to the session's id), the pane id in the agent's captured environment, and,
// for a pane whose agent names no session, its title line and folder against the card's. Every way ends in a
// `JumpOutcome`: `notApplicable` when nothing ties the card to herdr, so the jump goes on without a herdr
// message. Runs on the caller's thread; each request blocks for at most the transport's time-out.
#pragma once

#include "ZovirOrez/Herdr/HerdrClient.h"
#include "ZovirOrez/Herdr/HerdrRoster.h"
#include "ZovirOrez/Herdr/HerdrRosterCache.h"
#include "ZovirOrez/Herdr/HerdrServerInfo.h"
#include "ZovirOrez/Herdr/HerdrUnjoinableOccupant.h"
#include "ZovirOrez/Jump/JumpOutcome.h"
#include "ZovirOrez/Support/ProcessEnvironment.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// herdr's answer to a jump, with the server of the roster it decided on (none when no roster was had): the
/// route raises the herdr client's window by whether that server runs detached.
struct HerdrJumpResult {
    JumpOutcome outcome = JumpOutcome::notApplicable();
    std::optional<HerdrServerInfo> server;

    bool operator==(const HerdrJumpResult&) const = default;
};

namespace HerdrStrategy {

inline constexpr std::array<std::string_view, 2> herdrPaneMarkers{"HERDR_ENV", "HERDR_PANE_ID"};
inline constexpr std::array<std::string_view, 6> multiplexerMarkers{
    "HERDR_ENV", "HERDR_PANE_ID", "TMUX", "TMUX_PANE", "STY", "ZELLIJ_PANE_ID"};

/// Whether the environment says its process runs in a herdr pane: either herdr key, whatever its value.
bool environmentProvesHerdr(const EnvironmentVariables& environment);
/// Whether an environment's terminal facts may be believed: false when a multiplexer stands between the
/// process and the terminal. True for an empty environment.
bool envIsTrustworthy(const EnvironmentVariables& environment);

/// Whether a pane whose agent names no session shows the card's session: the same folder (both normalised),
/// and a title line that is the card's title, or, cut short, the start of "<title> | <folder leaf>". The
/// agent's kind plays no part; a card without a title never matches.
bool idLessOccupantIsSameAgent(const HerdrUnjoinableOccupant& occupant,
                               const std::optional<std::string>& cardCWD,
                               const std::optional<std::string>& cardTitle);

/// The panes that may hold a Codex card herdr cannot name: every listed pane (the agents, then the id-less
/// occupants) whose id no other entry repeats and whose agent kind is exactly "codex", in that order.
std::vector<HerdrUnjoinableOccupant> codexPaneEvidence(const HerdrRoster& roster);

/// Finds and focuses the pane of an ordinary card. `sessionID` is the id herdr knows the session by (may be
/// empty), `env` the card's environment; no `client` when no usable socket was found. A roster stays in
/// `cache` for its next user; a failed focus empties it. `liveSessionIDs` are the cards live in the panel;
/// `paneIsWitnessed` says the pane id comes from the agent's own captured environment, whose word beats a
/// title line that disagrees. Successes: "herdr" (found in the agent list), "herdr-env" (the environment's
/// pane).
HerdrJumpResult resolve(const std::string& sessionID, const EnvironmentVariables& env,
                        const HerdrClient* client, HerdrRosterCache* cache,
                        const std::optional<std::set<std::string>>& liveSessionIDs,
                        const std::optional<std::string>& cardCWD,
                        const std::optional<std::string>& cardTitle, bool paneIsWitnessed);

/// Finds and focuses the pane of a Codex card whose agent runs under a detached Codex daemon, by title and
/// folder alone, from a roster asked afresh: exactly one matching pane is focused ("herdr-codex-title").
HerdrJumpResult resolveDaemonHostedCodex(const HerdrClient* client, HerdrRosterCache* cache,
                                         const std::optional<std::string>& cardCWD,
                                         const std::optional<std::string>& cardTitle);

} // namespace HerdrStrategy

} // namespace vidav
