// What the three-second cleanup sweep decides on its own: closing background tasks whose agent has no live
// background child, handing on the watched processes' exits and signalling their reparented orphans, ending
// the turns of quiet native-app cards, and removing cards whose host application is gone, idle too long or
// archived too long. The channel owns the sweep's timer and what it read of each native-app card's records,
// and asks the index it is given which applications run; it changes cards only through the card store. The
// order of one pass is the application's, which calls these steps among the other channels'. Main thread.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Platform/RunningBundleIdentifierIndex.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace vidav {

class CloudTaskCards;
class CodexTrialReads;
class HerdrWitnessRows;
class ProcessTracking;
class SettingsBackend;
class StatusEngine;

class CleanupSweepChannel {
public:
    using RowsBySession = std::map<std::string, HerdrWitnessAgent>;
    using FinishedTurnReader =
        std::function<std::optional<TimePoint>(const std::string& sessionId, const SessionSnapshot& card)>;

    /// One pass every this long while discovery runs.
    static constexpr Duration interval = std::chrono::seconds(3);
    /// A card without a process watch goes after this long idle, whatever "sessionTimeout" says.
    static constexpr std::int64_t unwatchedIdleFloorMinutes = 10;
    /// A background task is judged only this long after it started.
    static constexpr Duration backgroundTaskGrace = std::chrono::seconds(10);
    /// How deep below the agent a live background child is looked for.
    static constexpr int backgroundDescendantDepth = 6;
    /// A native-app card's records are read once it has been quiet this long …
    static constexpr Duration nativeAppTurnEndQuiet = std::chrono::seconds(3);
    /// … and its turn counts as ended without them once it has been quiet longer than this.
    static constexpr Duration nativeAppTurnEndSilence = std::chrono::seconds(30);
    /// A finished turn recorded up to this long before the card's last activity still ends it.
    static constexpr Duration nativeAppFinishedTolerance = std::chrono::seconds(1);
    /// How much of the end of a Qoder or CodeBuddy transcript is searched for the last finished turn.
    static constexpr std::uint64_t nativeAppTranscriptTail = 128 * 1024;

    /// "sessionTimeout" and "archiveRetentionHours" are read from the settings, afresh on every pass; the
    /// timer stops once the token turns false.
    struct Links : ChannelBasics {
        /// The watches of the cards' processes, which the process check goes through.
        std::shared_ptr<ProcessTracking> processes;
        /// Whether the card's process is watched.
        std::function<bool(const std::string&)> watched;
        /// Closes a dead background task in a card's ledger.
        const StatusEngine* engine = nullptr;
        /// Whether the agent `pid` still has a live background child.
        std::function<bool(std::int32_t pid)> liveBackgroundChild;
        /// Whether a restored Codex card is still on trial, and proven live by the rows or the processes.
        Port<CodexTrialReads> trials;
        Port<const HerdrWitnessRows> herdr;
        /// Whether the card holds asks the sweep must not take away.
        std::function<bool(const std::string&)> holdsProtectedAsks;
        /// Whether the terminal device still exists; by default the device node is looked at.
        std::function<bool(const std::string& ttyPath)> terminalExists;
        /// The terminal Codex that shows a thread of Codex's background daemon, given the thread and its
        /// folder; absent when none is told. Asked with one reading of the process table bound for the pass
        /// (`ProcessTable::reader()`).
        std::function<std::optional<ProcessIdentity>(const std::string& threadId, const std::string& cwd)>
            codexDaemonTerminal;
        /// Whether a process still runs; by default its pid and start time are looked at.
        std::function<bool(const ProcessIdentity&)> isLive;
        // What it asks of the state's chores (in the basics): where the sweep's log lines go.
        /// Which cards' ids name Virare cloud tasks; without it none does.
        Port<CloudTaskCards> cloudTasks;
        /// The desktop's running applications, read once a pass; without it none runs.
        RunningBundleIdentifierIndex* runningApplications = nullptr;
    };

    CleanupSweepChannel(CardStore& store, Links links);
    /// The system's answer for `Links::liveBackgroundChild`: a live descendant within
    /// `backgroundDescendantDepth` levels of the agent.
    static bool systemLiveBackgroundChild(std::int32_t pid);
    CleanupSweepChannel(const CleanupSweepChannel&) = delete;
    CleanupSweepChannel& operator=(const CleanupSweepChannel&) = delete;
    ~CleanupSweepChannel() { stop(); }

    /// The kinds of cards the steps walk, these and the state's own steps of the same pass.
    struct Kinds {
        CardIndex::Kind backgroundShells = 0;
        /// Working native-app cards with no tool running.
        CardIndex::Kind nativeAppTurns = 0;
        /// Native-app cards not archived that name their host application.
        CardIndex::Kind nativeAppHosts = 0;
        CardIndex::Kind codexPseudoTerminals = 0;
        CardIndex::Kind codexDaemonThreads = 0;
        /// The idle cards the timeout may take, by their last activity.
        CardIndex::Kind idleByActivity = 0;
        /// The archived cards by the time they were archived.
        CardIndex::Kind archivedByAge = 0;
        CardIndex::Kind virare = 0;
        CardIndex::Kind claudechat = 0;
        CardIndex::Kind virareCloudTasks = 0;
        /// Daemon-hosted and desktop-hosted cards with a pane reading of their own.
        CardIndex::Kind hostedPaneReadings = 0;
        CardIndex::Kind capturedEnvironments = 0;
    };
    const Kinds& kinds() const { return kinds_; }

    // ---- The timer ----

    /// Runs `pass` every `interval` until `stop`; nothing when it runs already.
    void start(std::function<void()> pass);
    void stop();
    bool running() const { return timer_.has_value(); }

    // ---- The steps ----
    // Each step reads the cards of the kind it can act on (the store keeps each kind as the cards change),
    // in place, and copies none: only the ids of the few cards it changes are listed, and changed after the
    // walk.

    /// Closes the background tasks of local cards whose agent has no live background child left.
    void sweepBackgroundShells();
    /// Hands on the exits the watches found, then signals the reparented orphans, removing the card of each
    /// one signalled unless it is parked.
    void sweepWatchedProcesses();
    /// Announces a stand-in idle reading for each watched, working, tool-free native-app card whose turn
    /// ended by its agent's records or by a long silence, in ascending id order.
    void sweepNativeAppTurnEnds();
    /// Removes the native-app cards whose host application is not among `running`, but for cards that still
    /// show something or whose process is known to run.
    void sweepRunningApplications(const std::set<std::string>& running);
    /// Removes the local Codex terminal cards whose terminal is gone: the pseudo-terminal their hooks
    /// reported no longer exists, so the tab or pane closed and the Codex in it ended with it. Process
    /// tracking leaves such cards alone, and Linux keeps no record of terminal tabs to prove them gone
    /// otherwise. A thread of Codex's background daemon has no terminal of its own: the terminal Codex that
    /// showed it is remembered once found, and its card goes when that process ends (its pane closed, or
    /// Codex quit in it), as the daemon keeps the thread for no one.
    void sweepClosedCodexTerminals();
    /// Removes the idle cards past "sessionTimeout", and unwatched ones past the floor; `rows` are read when
    /// a Codex terminal card needs them and kept for the rest of the pass.
    void sweepIdleTimeout(std::optional<RowsBySession>& rows);
    /// Removes the archived cards past "archiveRetentionHours".
    void sweepArchiveRetention();

    // ---- The running applications ----

    /// The running applications' bundle identifiers: the override, else the index's answer.
    std::set<std::string> runningBundleIds() const;
    void setRunningBundleIdsOverride(std::optional<std::set<std::string>> ids) {
        runningBundleIdsOverride_ = std::move(ids);
    }

    // ---- Native-app records ----

    /// When the agent's own records say the card's last turn finished; absent when they say nothing.
    static std::optional<TimePoint> finishedTurnFromRecords(const std::string& sessionId,
                                                            const SessionSnapshot& card);
    /// Replaces `finishedTurnFromRecords` (tests count the reads).
    void setFinishedTurnReader(FinishedTurnReader reader) { finishedTurnReader_ = std::move(reader); }

private:
    /// The setting as a whole number: a key never set reads as registered, one that holds no whole number
    /// as 0 (off).
    long long setting(const std::string& key) const;
    bool isLocalCodexTerminal(const std::string& sessionId) const;
    /// The daemon half of `sweepClosedCodexTerminals`.
    void sweepEndedCodexDaemonTerminals();
    /// The terminal Codex found showing a daemon thread, and its terminal program (TERM_PROGRAM): the label a
    /// card of a hook run in that terminal carries. A process's environment is the one it started with, so it
    /// is read once (empty when it names none; absent until a read succeeds).
    struct DaemonTerminal {
        ProcessIdentity process;
        std::optional<std::string> program;
    };
    /// Gives each of these daemon threads' cards its terminal's program.
    void labelCodexDaemonThreads(const std::vector<std::pair<std::string, DaemonTerminal*>>& unlabelled);

    /// For each native-app card examined: its `lastActivity` when its records were read, and what they said.
    struct TurnEndReading {
        TimePoint lastActivity;
        std::optional<TimePoint> finishedAt;
    };

    CardStore& store_;
    Links links_;
    Kinds kinds_;
    std::optional<CancelHandle> timer_;
    std::optional<std::set<std::string>> runningBundleIdsOverride_;
    std::map<std::string, TurnEndReading> turnEndMemo_;
    /// For each daemon thread's card, the terminal Codex found showing it.
    std::map<std::string, DaemonTerminal> daemonTerminals_;
    FinishedTurnReader finishedTurnReader_ = finishedTurnFromRecords;
};

} // namespace vidav
