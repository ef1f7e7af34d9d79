// Watches the agents' processes behind the cards: which process a card is tied to (its pid and start time),
// how a card without one finds its agent by folder, and what happens when that process exits. Built without
// an I/O thread it is the stand-in that watches nothing; the application builds it with one.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/Subsessions/ProcessWatch.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/StatusRemovalReason.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vidav {

class ProcessExitWatch;
class SerialQueue;

/// What the tracker reads and changes of the state whose cards it watches: the cards, their exiting marks,
/// the settling of a card whose process ended and its removal. The state sits above the tracker, so it
/// hands the tracker this view of itself.
class ProcessTrackingHost {
public:
    virtual ~ProcessTrackingHost() = default;
    virtual const SessionMap& cards() const = 0;
    /// The store over the same cards, whose kinds the sweep's passes walk.
    virtual CardStore& cardStore() = 0;
    /// Every write to a card goes through here, so that the cards' observers see it.
    virtual void updateSessions(const std::function<void(SessionMap&)>& change) = 0;
    virtual const std::map<std::string, ProcessIdentity>& exitingSessions() const = 0;
    virtual void setExitingSession(const std::string& sessionId, ProcessIdentity process) = 0;
    virtual void clearExitingSession(const std::string& sessionId) = 0;
    virtual void resetForProcessExit(const std::string& sessionId) = 0;
    virtual void removeSession(const std::string& sessionId, StatusRemovalReason reason) = 0;
    /// When each card without a model may next have its agent's store read for it.
    virtual const std::map<std::string, TimePoint>& modelReadRetryAt() const = 0;
    virtual void setModelReadRetryAt(const std::string& sessionId, TimePoint at) = 0;
    virtual void clearModelReadRetryAt(const std::string& sessionId) = 0;
};

class ProcessTracking : public ProcessWatch {
public:
    /// Between an exit and the removal of its card: a card whose session goes on (another live process, or
    /// activity from the same process after all) is watched again in that time.
    static constexpr Duration exitGracePeriod = std::chrono::seconds(5);

    /// The stand-in: watches nothing (the model back-fill still reads the stores).
    ProcessTracking();
    /// Watches exits on `io`'s thread, reading processes through `readers`.
    explicit ProcessTracking(asio::io_context& io, ProcessWalkReaders readers = ProcessWalkReaders::system());
    virtual ~ProcessTracking();
    ProcessTracking(const ProcessTracking&) = delete;
    ProcessTracking& operator=(const ProcessTracking&) = delete;

    /// The state whose cards are tracked; the state calls it once, from its constructor.
    void attach(ProcessTrackingHost& state, MainQueue& mainQueue, VidavClock clock);
    /// Ends every watch and lets go of the state and its queue; the state calls it as it goes.
    void detach();

    /// Makes sure the card's agent process is watched: its resolved process when that is live, else the live
    /// process an earlier watch follows; else a process of the card's agent working in the card's folder,
    /// looked for on a background queue, is adopted and watched once the answer is back on the main thread
    /// (unless the card went or got a live process of its own meanwhile). Nothing for remote cards and local
    /// Codex terminal cards.
    void tryMonitorSession(const std::string& sessionId) override;
    /// Blocks until every folder search started so far has posted its answer to the main queue.
    void waitForFolderSearches();
    /// Ends the card's watch; nothing when it has none.
    virtual void stopMonitor(const std::string& sessionId);
    /// Ends every card's watch.
    virtual void stopAllMonitors();
    /// A store that did not know a card's model is asked again no sooner than this.
    static constexpr Duration modelReadRetryDelay = std::chrono::milliseconds(5000);

    /// Reads the card's model from its agent's own files when the card has none yet, at most once per
    /// `modelReadRetryDelay` while the store does not know it. Synchronous, on the main thread, after a hook
    /// event was reduced into a local card. A card that has one follows the few agents whose sessions change
    /// their model on the way (SessionModelLookup::readChangedModelForSession).
    virtual void maybeBackfillModel(const std::string& sessionId);

    // ---- The card's process ----

    /// The card's `cliPid` with its `cliStartTime` as recorded; absent without a card or a `cliPid`.
    std::optional<ProcessIdentity> recordedProcessIdentity(const std::string& sessionId) const;
    /// The card is a Codex card and `pid` runs the Codex desktop app's own executable.
    bool discoveredIsCodexApp(std::int32_t pid, const std::string& sessionId) const;

    /// The card's `cliPid` with its `cliStartTime`; absent without a card or a pid of at least 1, and for a
    /// local Codex terminal card.
    std::optional<ProcessIdentity> currentSessionProcessIdentity(const std::string& sessionId) const;
    /// The process the card is to be tracked by (ProcessTracker::resolvedProcessIdentity), recorded on the
    /// card when it differs from the recorded one.
    std::optional<ProcessIdentity> resolvedSessionProcessIdentity(const std::string& sessionId);
    /// Records `process` on the card (a local Codex terminal card is cleared instead). Each field is written
    /// only when it changes, through the session map, so observers see it.
    void setSessionProcessIdentity(const ProcessIdentity& process, const std::string& sessionId);
    /// For a local Codex terminal card: stops its watch, clears `cliPid` and `cliStartTime`, and answers
    /// true.
    bool enforceCodexTerminalRule(const std::string& sessionId);

    // ---- Exit watches ----

    /// Watches `process` for the card; the first watch stays. A process that is no longer live is handled as
    /// exited at once.
    void monitorProcess(const std::string& sessionId, const ProcessIdentity& process);
    /// A watch reported its process's end.
    void processMonitorFired(const std::string& sessionId, const ProcessIdentity& process);
    /// Settles the card now and removes it after the grace period, unless its session lives on. A second
    /// report of the same exit changes nothing.
    void handleProcessExit(const std::string& sessionId, const ProcessIdentity& exitedProcess);

    /// The watched process of the card, absent when it has no watch.
    std::optional<ProcessIdentity> monitoredProcess(const std::string& sessionId) const;
    /// The watched process's parent when its watch was armed.
    std::optional<std::int32_t> monitorAttachParentPid(const std::string& sessionId) const;

    // ---- The sweep's liveness passes ----

    /// What one check of every watched process found, in the order found.
    struct MonitorFindings {
        std::vector<std::pair<std::string, ProcessIdentity>> exited;
        /// Reparented agents to be signalled: (card id, pid).
        std::vector<std::pair<std::string, std::int32_t>> orphans;
    };
    /// Checks every watch as the watches stood at the start: a process gone, a zombie or one whose pid now
    /// holds a later process has exited; a live one whose parent is no longer the one it had when its watch
    /// was armed (above pid 1) is a reparented orphan, unless it belongs to a Codex card, a card in its
    /// agent's desktop app or that desktop app's process. Local Codex terminal cards lose their watch
    /// instead.
    MonitorFindings checkMonitoredProcesses();

    enum class OrphanSignal { terminated, withheld };
    /// SIGTERM for the orphan watched under `sessionId`, through its watch's pidfd, so only that exact
    /// process can receive it. Withheld when its executable cannot be read or is a Codex host, when no watch
    /// with a start time names that pid any more, or when the process belongs to another user.
    OrphanSignal signalOrphan(const std::string& sessionId, std::int32_t pid);
    /// The orphan's card may go: there is none, or it is not parked.
    bool orphanSweepMayRemoveCard(const std::string& sessionId) const;

    /// Cards without a watch whose recorded process is gone: an idle card is removed (`sessionDied`), any
    /// other goes to exit handling, unless that exit is being handled already. Archived cards and local
    /// Codex terminal cards are passed over.
    void sweepUnmonitoredCards();

private:
    /// The one watch of a process, shared by every card watched on it: a single pidfd and exit registration
    /// however many cards name the process, released when the last of them goes or the process ends.
    struct ProcessWatch {
        ProcessIdentity process;
        /// Absent when the process had gone (or its pidfd could not be opened) when it was armed; present, it
        /// reports the end and carries the pidfd that signals reach the process through.
        std::shared_ptr<ProcessExitWatch> watch;
        std::optional<std::int32_t> attachParentPid;
        std::set<std::string> cards;
        /// Tells this watch's fire from an ended one's.
        std::uint64_t token = 0;
        /// The sources whose walk from this process stops at it: a card of one of them that names the
        /// process needs no walk while the watch stands.
        std::set<std::string> ownSources;
    };
    /// Watches by process (pid, then start time), so the watches of one pid sit together.
    using ProcessKey = std::pair<std::int32_t, std::optional<TimePoint>>;
    static ProcessKey keyOf(const ProcessIdentity& process) { return {process.pid, process.startedAt}; }

    bool tracks() const { return state_ != nullptr && io_ != nullptr; }
    void removalCheck(const std::string& sessionId, const ProcessIdentity& exitedProcess, TimePoint exitTime);
    /// Watches the resolved process when it is another live one than `exited`; true when it did.
    bool watchReplacement(const std::string& sessionId, const ProcessIdentity& exited);
    /// A fresh watch on `process`, its pidfd opened before its liveness is read, so a stranger that took
    /// the pid over is never watched in its place.
    std::map<ProcessKey, ProcessWatch>::iterator armWatch(const ProcessIdentity& process);
    /// The watch of `process` reported its end: every card watched on it hears it.
    void watchFired(const ProcessKey& process, std::uint64_t token);
    /// The standing watch of a live process with a start time under `pid`; null without one.
    ProcessWatch* reportingWatchOn(std::int32_t pid);
    /// `process` runs, as its standing watch vouches or, without one, the kernel says.
    bool isKnownLive(const ProcessIdentity& process);
    /// A live process with a start time. The resolution leaves a record without one only when the pid
    /// cannot be vouched for (a stranger may hold it), so such a record is never watched or moved to.
    bool isTrackable(const std::optional<ProcessIdentity>& process);
    /// ProcessTracker::resolvedProcessIdentity, answered from the standing watch of the recorded pid when
    /// there is one.
    ProcessIdentity resolvedProcess(const ProcessIdentity& recorded, const std::string& source,
                                    TimePoint lastActivity);
    /// A card the sweep of unwatched cards has to look at: not archived, with no watch, and with a recorded
    /// process (or its start time alone) to check or, on a local Codex terminal card, to clear.
    bool mayBeUnwatched(const std::string& sessionId, const SessionSnapshot& card) const;
    /// Brings `unwatched_` up to date with the cards changed since it last was.
    void catchUpUnwatched();
    /// The folder search's answer, back on the main thread.
    void folderSearchAnswered(const std::string& sessionId, std::optional<std::int32_t> pid);

    asio::io_context* io_ = nullptr;
    /// The stand-in resolves through the kernel too: only the watching waits for an I/O thread.
    ProcessWalkReaders readers_ = ProcessWalkReaders::system();
    ProcessTrackingHost* state_ = nullptr;
    /// The local Codex terminal cards, kept by the state's store.
    CardIndex::Kind localCodexTerminals_ = 0;
    /// The cards the sweep of unwatched cards looks at (`mayBeUnwatched`), a few of them at most: brought up
    /// to date from the cards changed since the sweep last looked and from the watches ended, and looked at
    /// again one by one as it runs. Every card is looked at when it is stale.
    std::set<std::string> unwatched_;
    bool unwatchedStale_ = true;
    MainQueue* mainQueue_ = nullptr;
    VidavClock clock_;
    /// The process each watched card is watched on; its watch is in `watches_`.
    std::map<std::string, ProcessIdentity> monitors_;
    std::map<ProcessKey, ProcessWatch> watches_;
    std::uint64_t nextToken_ = 1;
    /// What the I/O thread posts through: closed (no queue) once the tracker is detached, so a late exit
    /// reaches neither a gone queue nor a gone tracker.
    struct PostGate {
        std::mutex lock;
        MainQueue* queue = nullptr;

        bool isOpen() {
            const std::lock_guard guard(lock);
            return queue != nullptr;
        }
        /// Posts `work` to the main queue from any thread; it runs there only while the gate is still open.
        static void post(const std::shared_ptr<PostGate>& gate, std::function<void()> work) {
            const std::lock_guard guard(gate->lock);
            if (gate->queue == nullptr)
                return;
            gate->queue->post([gate, work = std::move(work)] {
                if (gate->isOpen())
                    work();
            });
        }
    };
    std::shared_ptr<PostGate> gate_ = std::make_shared<PostGate>();
    /// Main thread: the cards whose folder search is queued or running.
    std::set<std::string> folderSearchesWaiting_;
    /// Where the folder searches read the process table; only with an I/O thread. Last, so it finishes its
    /// searches before anything they post through goes.
    std::unique_ptr<SerialQueue> searches_;
};

} // namespace vidav
