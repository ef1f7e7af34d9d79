// Three small rule sets that decide about a Codex session from indirect evidence. Pure functions of their
// arguments: no state, no input or output of their own, any thread.
//
// - `CodexPaneSeat`: which Codex cards sit in which herdr panes when herdr sees Codex in a pane but cannot
//   name its session. Only one-to-one matches count.
// - `CodexLiveThreadEvidence`: the Codex threads the running processes show, and what each kind proves.
// - `CodexExecLauncher`: for a child of `codex exec`, the threads that launched it and the Codex host above
// it.
#pragma once

#include "ZovirOrez/Herdr/HerdrUnjoinableOccupant.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vidav {

namespace CodexPaneSeat {

/// One card that may sit in a pane.
struct Card {
    std::string key;
    std::optional<std::string> cwd;
    std::optional<std::string> title;

    bool operator==(const Card&) const = default;
};

/// Card key → pane id, for the cards whose seat is proven: exactly one Codex pane (a pane id no other row
/// repeats, agent "codex", not in `unavailablePanes`) matches the card by folder and title, and no other card
/// matches that pane. Folders are compared normalised; a card without a title matches by folder alone.
std::map<std::string, std::string> provenSeats(const std::vector<Card>& cards,
                                               const std::vector<HerdrUnjoinableOccupant>& rows,
                                               const std::set<std::string>& unavailablePanes);

} // namespace CodexPaneSeat

struct CodexLiveThreadEvidence {
    /// Threads a running Codex command line was started to resume.
    std::set<std::string> resumed;
    /// Threads whose writer lock a running Codex process of the user's own holds open.
    std::set<std::string> ownHeld;
    /// Threads whose writer lock a managed Codex daemon holds open.
    std::set<std::string> daemonHeld;

    /// The thread certainly runs: only a lock of the user's own Codex proves it.
    bool provesLive(const std::string& threadId) const { return ownHeld.contains(threadId); }
    /// The thread may run and is worth a tentative card.
    bool warrantsTrial(const std::string& threadId) const {
        return resumed.contains(threadId) || daemonHeld.contains(threadId);
    }

    bool operator==(const CodexLiveThreadEvidence&) const = default;
};

namespace CodexExecLauncher {

/// The variables through which Codex tells a child process which thread started it.
inline constexpr std::string_view threadKey = "CODEX_THREAD_ID";
inline constexpr std::string_view sessionKey = "CODEX_SESSION_ID";
/// Most ancestors looked at for the host.
inline constexpr int ancestorLimit = 64;

/// The process queries the walk makes; the caller's, run on the caller's thread.
struct ProcessFacts {
    std::function<std::optional<std::int32_t>(std::int32_t)> parentOf;
    std::function<std::optional<std::vector<std::string>>(std::int32_t)> arguments;
};

/// The launcher threads named by `threadKey`, then `sessionKey`: trimmed UUIDs, their case kept, never the
/// child's own thread nor one already listed (letter case ignored in both tests).
std::vector<std::string> launchingThreads(const std::map<std::string, std::string>& environment,
                                          std::string_view childThread);

/// The first ancestor within `ancestorLimit` that runs Codex other than `codex exec`, with its arguments;
/// absent at pid 1, a loop or the limit. Ancestors running `codex exec`, unreadable ones and other programs
/// are passed over.
std::optional<std::pair<std::int32_t, std::vector<std::string>>> firstCodexHost(std::int32_t pid,
                                                                                const ProcessFacts& facts);

} // namespace CodexExecLauncher

} // namespace vidav
