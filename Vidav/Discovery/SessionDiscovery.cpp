#include "Vidav/Discovery/SessionDiscovery.h"

#include "Vidav/Claudechat/VirareVMProbe.h"
#include "Vidav/Discovery/ClaudeSessionFinder.h"
#include "Vidav/Discovery/CodexSessionFinder.h"
#include "Vidav/Discovery/DiscoveryWatchRoots.h"
#include "Vidav/Discovery/ProjectsWatcherBox.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Discovery/ClineSessionFinder.h"
#include "ZovirOrez/Discovery/CopilotSessionFinder.h"
#include "ZovirOrez/Discovery/CursorSessionFinder.h"
#include "ZovirOrez/Discovery/FlatStoreSessionFinders.h"
#include "ZovirOrez/Discovery/GeminiSessionFinder.h"
#include "ZovirOrez/Discovery/KimiSessionFinder.h"
#include "ZovirOrez/Discovery/OpenCodeSessionFinder.h"
#include "ZovirOrez/Platform/FolderTreeWatcher.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <string>
#include <utility>

namespace vidav {
namespace {

constexpr std::string_view virarePlaceholderKey = "virare:vm";

bool knowsSomeEnvironment(const SessionSnapshot& card) {
    return !card.capturedEnvironment.empty() || card.termBundleId.has_value() ||
           !card.inheritedEnvironment.empty();
}

} // namespace

DiscoveryScanKeys DiscoveryScanKeys::of(const SessionMap& cards) {
    DiscoveryScanKeys keys;
    for (const auto& [key, card] : cards) {
        if (card.source != "codex")
            keys.settled.insert(key);
        else if (card.inheritedEnvironmentIsProcessGuess)
            keys.reAsk.insert(key);
        else if (knowsSomeEnvironment(card))
            keys.settled.insert(key);
    }
    return keys;
}

std::vector<DiscoveryFinder> DiscoveryScanSetup::standardFinders() {
    std::vector<DiscoveryFinder> finders{{"claude",
                                          [](const std::vector<std::int32_t>& pids) {
                                              return ClaudeSessionFinder::findActiveClaudeSessions(pids);
                                          }},
                                         {"codex", [](const std::vector<std::int32_t>& pids) {
                                              return CodexSessionFinder::findActiveCodexSessions(pids);
                                          }}};
    using StoreFinder = std::vector<DiscoveredSession> (*)(const std::optional<ProcessLookup::Pids>&,
                                                           const SessionFinderRules::FinderInputs&);
    const std::pair<const char*, StoreFinder> storeFinders[] = {
        {"gemini", GeminiSessionFinder::findActiveGeminiSessions},
        {"qoder", FlatStoreSessionFinders::findActiveQoderSessions},
        {"codebuddy", FlatStoreSessionFinders::findActiveCodeBuddySessions},
        {"droid", FlatStoreSessionFinders::findActiveFactorySessions},
        {"cursor", CursorSessionFinder::findActiveCursorSessions},
        {"copilot", CopilotSessionFinder::findActiveCopilotSessions},
        {"opencode", OpenCodeSessionFinder::findActiveOpenCodeSessions},
        {"kimi", KimiSessionFinder::findActiveKimiSessions},
    };
    for (const auto& [source, find] : storeFinders)
        finders.push_back({source, [find](const std::vector<std::int32_t>& pids) {
                               return find(pids, SessionFinderRules::FinderInputs{});
                           }});
    // Cline runs inside the editor: no process to pair, its task in progress is judged by time alone.
    finders.push_back({"cline", [](const std::vector<std::int32_t>&) {
                           return ClineSessionFinder::findActiveClineSessions(
                               ConfigInstaller::clineExtensionStorageDir());
                       }});
    return finders;
}

std::function<std::optional<DiscoveredSession>()>
DiscoveryScanSetup::virarePresenceOf(std::shared_ptr<const VirareVMProbe> probe) {
    return [probe = std::move(probe)]() -> std::optional<DiscoveredSession> {
        const std::optional<VirareVMPresence> presence = probe->currentPresence();
        if (!presence)
            return std::nullopt;
        DiscoveredSession placeholder;
        placeholder.sessionId = std::string(virarePlaceholderKey);
        placeholder.source = "virare";
        placeholder.modifiedAt = presence->rootfsModifiedAt;
        return placeholder;
    };
}

DiscoveryScanSetup DiscoveryScanSetup::application(asio::io_context* io,
                                                   std::shared_ptr<InotifyWatcher> files,
                                                   std::function<void(std::string_view line)> log) {
    DiscoveryScanSetup setup{standardFinders()};
    setup.virarePresence = virarePresenceOf(std::make_shared<SystemVirareVMProbe>());
    setup.io = io;
    setup.files = std::move(files);
    setup.log = std::move(log);
    return setup;
}

SessionDiscovery::SessionDiscovery() = default;

SessionDiscovery::SessionDiscovery(DiscoveryScanSetup setup)
    : setup_(std::move(setup)), scanQueue_(std::make_unique<SerialQueue>("discovery-scan")),
      virareQueue_(std::make_unique<SerialQueue>("virare-walk")) {
    if (!setup_->inheritedEnvironments)
        setup_->inheritedEnvironments = [](std::vector<DiscoveredSession> found, const DiscoveryScanKeys&) {
            return found;
        };
    if (!setup_->virarePresence)
        setup_->virarePresence = [] { return std::optional<DiscoveredSession>(); };
}

SessionDiscovery::~SessionDiscovery() {
    *alive_ = false;
    tearDownProjectsWatcher();
    detach();
}

void SessionDiscovery::attach(SessionDiscoveryHost& host, MainQueue& mainQueue) {
    host_ = &host;
    mainQueue_ = &mainQueue;
}

void SessionDiscovery::detach() {
    tearDownProjectsWatcher();
    if (eventsQueue_)
        eventsQueue_->waitUntilIdle();
    cancelTasks();
    // A scan that already ran its finders checks its stop flag before it posts, so after this wait nothing
    // reaches the queue or the state again.
    if (scanQueue_)
        scanQueue_->waitUntilIdle();
    if (virareQueue_)
        virareQueue_->waitUntilIdle();
    host_ = nullptr;
    mainQueue_ = nullptr;
}

void SessionDiscovery::waitForScanQueue() {
    if (scanQueue_)
        scanQueue_->waitUntilIdle();
}

void SessionDiscovery::waitForVirareQueue() {
    if (virareQueue_)
        virareQueue_->waitUntilIdle();
}

void SessionDiscovery::cancelTasks() {
    for (auto* stop : {&scanStop_, &virareWalkStop_}) {
        if (*stop) {
            (*stop)->store(true);
            stop->reset();
        }
    }
    pendingRescan_ = false;
}

void SessionDiscovery::cleanupSweep() {
    // A store folder made or removed sends the watcher nothing when it is no root's child: each pass looks.
    refreshProjectsWatcherRoots();
    if (host_)
        host_->cleanupIdleSessions();
}

void SessionDiscovery::refreshVirarePresence() {
    if (!setup_ || !host_ || !mainQueue_)
        return;
    if (!host_->agentEnabled("virare")) {
        integrateVirarePresence(std::nullopt);
        return;
    }
    if (virareWalkStop_)
        return;
    const std::uint64_t generation = ++virareWalkGeneration_;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    virareWalkStop_ = stop;
    virareQueue_->async([this, stop, generation, probe = setup_->virarePresence, mainQueue = mainQueue_,
                         alive = std::weak_ptr<bool>(alive_)] {
        std::optional<DiscoveredSession> presence = probe();
        if (stop->load())
            return;
        mainQueue->post([this, stop, generation, alive, presence = std::move(presence)] {
            const auto token = alive.lock();
            if (!token || !*token)
                return;
            // A newer walk's flag is left alone.
            if (virareWalkGeneration_ == generation && virareWalkStop_ == stop)
                virareWalkStop_.reset();
            if (!stop->load())
                integrateVirarePresence(presence);
        });
    });
}

void SessionDiscovery::requestDiscoveryScan() {
    if (!setup_ || !host_ || !mainQueue_)
        return;
    if (scanStop_) {
        pendingRescan_ = true;
        return;
    }
    pendingRescan_ = false;

    // The switches are read here, on the main thread, so that the scan reads no settings of its own.
    std::vector<DiscoveryFinder> finders;
    for (const DiscoveryFinder& finder : setup_->finders)
        if (host_->agentEnabled(finder.source))
            finders.push_back(finder);
    const bool virareEnabled = host_->agentEnabled("virare");
    auto stop = std::make_shared<std::atomic<bool>>(false);
    scanStop_ = stop;
    std::set<std::string> codexThreads = host_->codexCatalogueThreadIds();
    auto archivedQuery = host_->codexArchivedThreadsQuery();
    scanQueue_->async([this, stop, finders = std::move(finders), keys = DiscoveryScanKeys::of(host_->cards()),
                       codexThreads = std::move(codexThreads), archivedQuery = std::move(archivedQuery),
                       table = setup_->processTable, environments = setup_->inheritedEnvironments,
                       virare = setup_->virarePresence, virareEnabled, mainQueue = mainQueue_,
                       alive = std::weak_ptr<bool>(alive_)] {
        std::vector<DiscoveredSession> found;
        {
            const ProcessTable::BoundReader bound(table.readingEachProcessOnce());
            const std::vector<std::int32_t> pids = ProcessTable::reader().allPids();
            for (const DiscoveryFinder& finder : finders) {
                if (stop->load())
                    return;
                auto batch = finder.find(pids);
                found.insert(found.end(), std::make_move_iterator(batch.begin()),
                             std::make_move_iterator(batch.end()));
            }
            found = environments(std::move(found), keys);
        }
        std::optional<DiscoveredSession> presence = virareEnabled ? virare() : std::nullopt;
        std::map<std::string, TimePoint> archived;
        if (archivedQuery && !stop->load())
            archived = archivedQuery(codexThreads);
        if (stop->load())
            return;
        mainQueue->post([this, stop, alive, found = std::move(found), presence = std::move(presence),
                         archived = std::move(archived)]() mutable {
            const auto token = alive.lock();
            if (token && *token)
                scanFinished(stop, std::move(found), std::move(presence), archived);
        });
    });
}

void SessionDiscovery::scanFinished(const std::shared_ptr<std::atomic<bool>>& stop,
                                    std::vector<DiscoveredSession> found,
                                    std::optional<DiscoveredSession> presence,
                                    const std::map<std::string, TimePoint>& codexArchived) {
    if (stop->load() || !host_) {
        if (scanStop_ == stop)
            scanStop_.reset();
        return;
    }
    host_->integrateDiscovered(std::move(found));
    host_->withdrawCodexCardsArchivedInCatalogue(codexArchived);
    // The desktop chat app's presence joins here with its integration.
    integrateVirarePresence(presence);
    host_->integrateClaudechatPresence();
    scanStop_.reset();
    if (pendingRescan_) {
        pendingRescan_ = false;
        requestDiscoveryScan();
    }
}

void SessionDiscovery::integrateVirarePresence(const std::optional<DiscoveredSession>& presence) {
    if (!host_)
        return;
    const std::optional<DiscoveredSession> shown = host_->agentEnabled("virare") ? presence : std::nullopt;
    // Live audit sessions of the machine take its place.
    const int auditSessions = host_->integrateVirareAuditSessions(shown.has_value());
    if (shown && auditSessions == 0) {
        host_->integrateDiscovered({*shown});
        return;
    }
    if (host_->cards().contains(std::string(virarePlaceholderKey)))
        host_->removeSessionEnded(std::string(virarePlaceholderKey));
}

bool SessionDiscovery::projectsWatcherRunning() const {
    std::lock_guard guard(watcherLock_);
    return watcher_ != nullptr;
}

std::vector<std::string> SessionDiscovery::watchedRoots() const {
    std::lock_guard guard(watcherLock_);
    return watchedRoots_;
}

void SessionDiscovery::waitForWatcherEvents() {
    if (eventsQueue_)
        eventsQueue_->waitUntilIdle();
}

void SessionDiscovery::startProjectsWatcher() {
    if (!setup_ || !setup_->io || !host_ || !mainQueue_)
        return;
    std::lock_guard guard(watcherLock_);
    watcherWanted_ = true;
    if (watcher_)
        return;
    std::vector<std::string> roots = currentWatchRoots();
    triedRoots_ = roots;
    if (roots.empty())
        return;
    if (!eventsQueue_)
        eventsQueue_ = std::make_unique<SerialQueue>("discovery-events");

    MainQueue* mainQueue = mainQueue_;
    const std::weak_ptr<bool> alive = alive_;
    auto apply = [this, mainQueue, alive](DiscoveryEventPolicy::Decision decision) {
        mainQueue->post([this, alive, decision] {
            const auto token = alive.lock();
            if (!token || !*token || !host_)
                return;
            if (decision.refreshUsage)
                host_->refreshLimitsIfDue(true);
            if (decision.requestScan)
                requestDiscoveryScan();
        });
    };
    const VidavClock clock = setup_->clock;
    auto scheduleOwedScan = [this, mainQueue, alive, clock](TimePoint due) {
        mainQueue->postAfter(due - clock(), [this, alive, clock] {
            const auto token = alive.lock();
            if (token && *token && host_ && debounce_.claimOwedScan(clock()))
                requestDiscoveryScan();
        });
    };
    auto box = std::make_shared<ProjectsWatcherBox>(nullptr, debounce_, clock, std::move(apply),
                                                    std::move(scheduleOwedScan));
    SerialQueue* events = eventsQueue_.get();
    auto log = setup_->log;
    auto files = setup_->files;
    if (!files) {
        auto opened = InotifyWatcher::create(*setup_->io);
        if (!opened) {
            if (log)
                log("Discovery watcher could not start (inotify error " + std::to_string(opened.error()) +
                    ")");
            return;
        }
        files = std::move(*opened);
    }
    watcher_ = FolderTreeWatcher::create(
        std::move(files), roots, setup_->watcherLatency,
        [box, events](std::vector<std::string> folders) {
            events->async([box, folders = std::move(folders)] { box->handleChange(folders); });
        },
        [log] {
            if (log)
                log("Discovery watcher ran out of inotify watches (fs.inotify.max_user_watches); keeping the "
                    "watches made");
        });
    box_ = std::move(box);
    watchedRoots_ = roots;
    if (log) {
        std::string joined;
        for (const std::string& root : roots)
            joined += (joined.empty() ? "" : ", ") + root;
        log(std::string("Discovery watcher started on ") + joined);
    }
}

std::vector<std::string> SessionDiscovery::currentWatchRoots() const {
    return setup_->watchRoots ? setup_->watchRoots()
                              : DiscoveryWatchRoots::roots([host = host_](std::string_view source) {
                                    return host->agentEnabled(source);
                                });
}

void SessionDiscovery::refreshProjectsWatcherRoots() {
    if (!setup_ || !setup_->io || !host_ || !mainQueue_)
        return;
    const std::vector<std::string> roots = currentWatchRoots();
    std::vector<std::string> watched;
    {
        std::lock_guard guard(watcherLock_);
        if (!watcherWanted_ || roots == triedRoots_)
            return;
        watched = watchedRoots_;
    }
    const bool added = std::ranges::any_of(
        roots, [&](const std::string& root) { return std::ranges::find(watched, root) == watched.end(); });
    if (setup_->log)
        setup_->log("Discovery watcher re-armed: its folders changed");
    tearDownProjectsWatcher();
    startProjectsWatcher();
    if (added)
        requestDiscoveryScan();
}

void SessionDiscovery::tearDownProjectsWatcher() {
    std::lock_guard guard(watcherLock_);
    watcherWanted_ = false;
    if (box_)
        box_->cancel();
    // The watcher's stop waits for a batch on its way; batches already queued find the box cancelled.
    watcher_.reset();
    watchedRoots_.clear();
    triedRoots_.clear();
    if (auto box = std::move(box_); box && eventsQueue_)
        eventsQueue_->async([box] {});
}

} // namespace vidav
