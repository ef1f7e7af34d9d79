// Discovery of sessions from the agents' own files, as the application state drives it: one background scan
// at a time (requests during it fold into exactly one more) reads the process table once, asks each enabled
// agent's finder in a fixed order and hands the finds to the main thread in one hop. Built without a scan
// setup it scans nothing; the application builds it with DiscoveryScanSetup::application().
#pragma once

#include "Vidav/Installer/SwitchFollowers.h"
#include "ZovirOrez/AccountUsage/DiscoveryEventPolicy.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessTable.h"
#include "ZovirOrez/SessionFacts/PromptDraftStore.h"
#include "ZovirOrez/SessionFacts/SessionPersistence.h"
#include "ZovirOrez/Support/Time.h"

#include <asio/io_context.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class FolderTreeWatcher;
class InotifyWatcher;
class MainQueue;
class ProjectsWatcherBox;
class SerialQueue;
class VirareVMProbe;

/// What discovery reads and changes of the state it feeds; the state hands this view of itself.
class SessionDiscoveryHost {
public:
    virtual ~SessionDiscoveryHost() = default;
    virtual const SessionMap& cards() const = 0;
    /// The agent's "cli_enabled_<source>" switch.
    virtual bool agentEnabled(std::string_view source) const = 0;
    virtual void integrateDiscovered(std::vector<DiscoveredSession> batch) = 0;
    virtual void removeSessionEnded(const std::string& sessionId) = 0;
    /// Integrates the Virare audit sessions; answers how many live ones there are.
    virtual int integrateVirareAuditSessions(bool vmOpen) = 0;
    virtual void refreshLimitsIfDue(bool force) = 0;
    /// One pass of the state's cleanup sweep.
    virtual void cleanupIdleSessions() = 0;
    /// The Codex threads of the live Codex cards, read as a scan starts.
    virtual std::set<std::string> codexCatalogueThreadIds() const { return {}; }
    /// Which of those threads Codex archived, with their stamps; runs on the scan's thread and touches no
    /// state.
    virtual std::function<std::map<std::string, TimePoint>(const std::set<std::string>&)>
    codexArchivedThreadsQuery() const {
        return nullptr;
    }
    /// After the scan's finds are in: withdraws the cards of the archived threads.
    virtual void withdrawCodexCardsArchivedInCatalogue(const std::map<std::string, TimePoint>& archived) {
        (void)archived;
    }
    /// After a landed scan's finds and the Virare presence: the desktop chat app's store may be due a read.
    virtual void integrateClaudechatPresence() {}
};

/// One agent's row of the scan: its switch and its finder, which is given the scan's pid list.
struct DiscoveryFinder {
    std::string source;
    std::function<std::vector<DiscoveredSession>(const std::vector<std::int32_t>& candidatePids)> find;
};

/// The card keys a scan hands the inherited-environment step: cards whose environment is known (every card
/// but a Codex one; a Codex card with a captured or inherited environment or a terminal, not guessed), and
/// Codex cards whose environment was guessed from a process and is to be asked again.
struct DiscoveryScanKeys {
    std::set<std::string> settled;
    std::set<std::string> reAsk;

    static DiscoveryScanKeys of(const SessionMap& cards);
};

/// What a real scan is built from; tests replace parts.
struct DiscoveryScanSetup {
    /// In scan order; `standardFinders()` by default.
    std::vector<DiscoveryFinder> finders;
    /// The table a scan reads once (wrapped by readingEachProcessOnce).
    ProcessTableReader processTable = ProcessTableReader::system();
    /// Fills the finds' inherited environment; passes them through by default.
    std::function<std::vector<DiscoveredSession>(std::vector<DiscoveredSession>, const DiscoveryScanKeys&)>
        inheritedEnvironments;
    /// The Virare machine's placeholder find when the machine runs; by default the machine is never seen.
    std::function<std::optional<DiscoveredSession>()> virarePresence;

    /// The I/O thread the store watcher reads its events on; no watcher without one.
    asio::io_context* io = nullptr;
    /// The shared inotify instance (read on `io`) the store watcher watches through; without one, an
    /// instance of its own is opened at each start.
    std::shared_ptr<InotifyWatcher> files;
    /// How long a burst of store changes is gathered before it is looked at.
    std::chrono::milliseconds watcherLatency{2000};
    /// The folders a watcher watches, computed at its start; DiscoveryWatchRoots by default.
    std::function<std::vector<std::string>()> watchRoots;
    VidavClock clock = VidavClock::system();
    /// Where the watcher's own lines go (its start, running out of kernel watches).
    std::function<void(std::string_view line)> log;

    /// The table of every agent's finder, in its order; an agent without a row finds nothing.
    static std::vector<DiscoveryFinder> standardFinders();
    /// The placeholder find of the machine `probe` sees running: the key "virare:vm", the source "virare"
    /// and the machine image's date as its activity.
    static std::function<std::optional<DiscoveredSession>()>
    virarePresenceOf(std::shared_ptr<const VirareVMProbe> probe);
    /// The application's scan: every agent's finder, the Virare machine as `SystemVirareVMProbe` sees it,
    /// and the store watcher on `io` through `files` (none without `io`).
    static DiscoveryScanSetup application(asio::io_context* io, std::shared_ptr<InotifyWatcher> files,
                                          std::function<void(std::string_view line)> log);
};

class SessionDiscovery : public SwitchFollowers {
public:
    /// Scans nothing.
    SessionDiscovery();
    explicit SessionDiscovery(DiscoveryScanSetup setup);
    ~SessionDiscovery() override;
    SessionDiscovery(const SessionDiscovery&) = delete;
    SessionDiscovery& operator=(const SessionDiscovery&) = delete;

    /// The state fed; it calls this once, from its constructor.
    void attach(SessionDiscoveryHost& host, MainQueue& mainQueue);
    /// Cancels the scan, waits until it can post nothing more, and lets go of the state.
    void detach();

    /// One tick of the cleanup sweep: a pass of the state's steps (the Virare presence among them); nothing
    /// before the state is attached.
    virtual void cleanupSweep();
    /// Main thread: with Virare enabled, starts a presence walk unless one runs (its answer is integrated on
    /// the main thread, unless the walk was cancelled meanwhile); with Virare disabled, integrates no
    /// presence at once.
    void refreshVirarePresence();
    bool virarePresenceWalkRunning() const { return virareWalkStop_ != nullptr; }
    /// Main thread: starts a scan, or owes one more when a scan runs.
    virtual void requestDiscoveryScan();
    bool discoveryScanRunning() const { return scanStop_ != nullptr; }
    bool pendingDiscoveryRescan() const { return pendingRescan_; }
    /// Blocks until the scan queue has run what it was given (tests drive the main queue after it).
    void waitForScanQueue();
    /// Blocks until the presence walk queue has run what it was given.
    void waitForVirareQueue();
    /// Main thread: the Virare machine's presence onto the cards: its placeholder card while the machine
    /// runs and Virare is enabled, withdrawn otherwise.
    void integrateVirarePresence(const std::optional<DiscoveredSession>& presence);
    virtual bool projectsWatcherRunning() const;
    /// Watches the agents' store folders (main thread): nothing while a watcher runs (its roots stay) or
    /// when no root exists. Batches go through the debounce into usage refreshes and scans.
    virtual void startProjectsWatcher();
    /// Stops the watcher; from any thread, and complete when it returns: no batch is applied afterwards.
    virtual void tearDownProjectsWatcher();
    /// Main thread, after the watcher was started and until it is torn down: takes the roots afresh and, when
    /// they are not the ones watched (an agent switched on or off, a store folder made or removed), re-arms
    /// the watcher on them, and asks for a scan when a root was added, since what its folder holds already
    /// sends no event.
    void refreshProjectsWatcherRoots() override;
    /// The roots the running watcher was started on; empty when none runs.
    std::vector<std::string> watchedRoots() const;
    /// Blocks until the "discovery-events" queue has handled what it was given.
    void waitForWatcherEvents();
    /// Cancels the discovery scan, the Virare presence walk and the chat-store read, and drops a rescan
    /// that was asked for meanwhile.
    virtual void cancelTasks();

private:
    void scanFinished(const std::shared_ptr<std::atomic<bool>>& stop, std::vector<DiscoveredSession> found,
                      std::optional<DiscoveredSession> presence,
                      const std::map<std::string, TimePoint>& codexArchived);

    std::optional<DiscoveryScanSetup> setup_;
    std::unique_ptr<SerialQueue> scanQueue_;
    SessionDiscoveryHost* host_ = nullptr;
    MainQueue* mainQueue_ = nullptr;
    /// The running scan's stop flag; null when no scan runs.
    std::shared_ptr<std::atomic<bool>> scanStop_;
    bool pendingRescan_ = false;
    std::unique_ptr<SerialQueue> virareQueue_;
    std::shared_ptr<std::atomic<bool>> virareWalkStop_;
    std::uint64_t virareWalkGeneration_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    /// Outlives every watcher, so the quiet times survive a re-arm.
    DiscoveryEventDebounce debounce_;
    std::unique_ptr<SerialQueue> eventsQueue_;
    mutable std::mutex watcherLock_;
    /// A watcher was asked for and not torn down since: the roots are followed while it holds.
    bool watcherWanted_ = false;
    std::unique_ptr<FolderTreeWatcher> watcher_;
    std::vector<std::string> currentWatchRoots() const;
    std::shared_ptr<ProjectsWatcherBox> box_;
    std::vector<std::string> watchedRoots_;
    /// The roots the last start tried, watched or not: a watcher that could not start is not tried again,
    /// with a scan each time, until the roots change.
    std::vector<std::string> triedRoots_;
};

} // namespace vidav
