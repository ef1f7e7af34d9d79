#include "Vidav/ClaudeCensus/ClaudeCensusChannel.h"

#include "Vidav/ClaudeCensus/CensusChildFolds.h"
#include "Vidav/ClaudeCensus/CensusHeadlessRuns.h"
#include "Vidav/ClaudeCensus/CensusIdentity.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <stop_token>
#include <utility>

namespace vidav {

namespace {

// A job's state file is a few hundred bytes; one of a mebibyte or more is not Claude Code's.
constexpr std::size_t jobStateFileLimit = 0x100000;
constexpr std::size_t maxJobIDLength = 64;

// A job id names a folder under the profile: only plain ASCII words, so no id can climb out of "jobs".
bool isSafeJobID(const std::string& jobID) {
    if (jobID.empty() || jobID.size() > maxJobIDLength)
        return false;
    return std::ranges::all_of(jobID, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

bool censusProcessAnswers(std::int32_t pid) {
    return pid >= 1 && ::kill(pid, 0) == 0;
}

} // namespace

ClaudeCensusChannel::ClaudeCensusChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

ClaudeCensusChannel::~ClaudeCensusChannel() {
    shutDown();
}

// ---- Schedule and acceptance ----

std::vector<std::string> ClaudeCensusChannel::profiles(const std::optional<std::string>& configured) const {
    const std::string homeDir = VidavHome::current().standardizedPath;
    catchUpNamedProfiles(homeDir);
    const std::string primary =
        ClaudeConfigPaths::listProfile(configured, homeDir).value_or(ClaudeConfigPaths::configDir());
    std::vector<std::string> profiles{primary};
    for (const auto& [profile, cards] : named_.cardsNaming)
        if (profile != primary)
            profiles.push_back(profile);
    return profiles;
}

void ClaudeCensusChannel::catchUpNamedProfiles(const std::string& homeDir) const {
    // Only the cards changed since the last ask are looked at: the sweep asks every few seconds, and the
    // profiles the cards name seldom change.
    CardChanges changes = store_.changesFor(CardChangeTracker::Reader::censusProfiles);
    if (homeDir != named_.homeDir) {
        named_.homeDir = homeDir;
        changes = CardChanges::everything();
    }
    if (changes.all()) {
        named_.byCard.clear();
        named_.cardsNaming.clear();
    }
    // The profiles a local Claude card names: its own store's and the census's.
    const auto name = [&](const std::string& key, const SessionSnapshot* card) {
        std::vector<std::string> profiles;
        if (card != nullptr && card->source == "claude" && !card->isRemote()) {
            if (auto store = ClaudeConfigPaths::listProfile(card->claudeStore, homeDir))
                profiles.push_back(std::move(*store));
            if (card->claudeAgentListIdentity)
                profiles.push_back(card->claudeAgentListIdentity->profile);
        }
        auto& named = named_.byCard;
        const auto before = named.find(key);
        if (before != named.end() ? before->second == profiles : profiles.empty())
            return;
        if (before != named.end()) {
            for (const std::string& profile : before->second)
                if (const auto count = named_.cardsNaming.find(profile); --count->second == 0)
                    named_.cardsNaming.erase(count);
            named.erase(before);
        }
        if (profiles.empty())
            return;
        for (const std::string& profile : profiles)
            ++named_.cardsNaming[profile];
        named.emplace(key, std::move(profiles));
    };
    changes.visit(
        store_.cards(), [&](const std::string& key, const SessionSnapshot& card) { name(key, &card); },
        [&](const std::string& key) { name(key, nullptr); });
}

void ClaudeCensusChannel::setReaders(TerminalReader terminal, DesktopHostReader desktopHost,
                                     LiveProcess liveProcess) {
    terminalReader_ = std::move(terminal);
    desktopHostReader_ = std::move(desktopHost);
    liveProcess_ = std::move(liveProcess);
}

void ClaudeCensusChannel::cancelTask() {
    // The handle stays until the read itself ends, so no second read starts beside a cancelled one.
    if (task_)
        task_->cancel();
}

void ClaudeCensusChannel::refreshIfDue() {
    auto& census = state_;
    if (!census.active)
        return;
    if (!links_.switches->agentEnabled("claude")) {
        ++census.generation;
        cancelTask();
        census.lastRead.clear();
        census.censusProcesses.clear();
        census.retryAfter.clear();
        std::vector<std::string> censusOnly;
        for (const auto& [key, card] : store_.cards())
            if (card.claudeAgentListOnly)
                censusOnly.push_back(key);
        for (const auto& key : censusOnly)
            store_.remove(key, StatusRemovalReason::cardWithdrawn);
        const ClaudeChildStores& children = links_.children->stores();
        if (!children.foldedChildren.empty() || !children.orphanChildTasks.empty())
            links_.children->withdrawFolds(std::nullopt);
        return;
    }

    auto profiles = this->profiles(ClaudeConfigPaths::configDir());
    if (profiles != census.knownProfiles) {
        census.knownProfiles = profiles;
        ++census.generation;
        cancelTask();
        const auto listed = [&](const std::string& profile) {
            return std::ranges::find(profiles, profile) != profiles.end();
        };
        std::erase_if(census.lastRead, [&](const auto& entry) { return !listed(entry.first); });
        std::erase_if(census.censusProcesses, [&](const auto& entry) { return !listed(entry.first); });
        std::erase_if(census.retryAfter, [&](const auto& entry) { return !listed(entry.first); });
    }
    if (task_)
        return;

    const TimePoint now = links_.now();
    const Duration interval = links_.surface->surface().kind() == ZidizeSurface::Kind::collapsed
                                  ? ClaudeAgentListState::collapsedInterval
                                  : ClaudeAgentListState::interval;
    std::vector<std::string> due;
    for (const auto& profile : profiles) {
        if (const auto retry = census.retryAfter.find(profile); retry != census.retryAfter.end()) {
            if (now >= retry->second)
                due.push_back(profile);
            continue;
        }
        const auto last = census.lastRead.find(profile);
        if (last == census.lastRead.end() || now - last->second >= interval)
            due.push_back(profile);
    }
    if (!due.empty())
        startTask(std::move(due));
}

void ClaudeCensusChannel::startTask(std::vector<std::string> profiles) {
    if (!queue_)
        // A thread of its own: each task waits for Claude Code's own agent listing, a child that may run
        // for seconds.
        queue_ = std::make_unique<SerialQueue>("claude-census", SerialQueue::Threads::own);
    auto stop = std::make_shared<std::stop_source>();
    task_ = CancelHandle(std::make_shared<std::atomic<bool>>(false), [stop] { stop->request_stop(); });
    const std::uint64_t generation = state_.generation;
    std::shared_ptr<ClaudeAgentListProbe> probe = probe_;
    std::weak_ptr<bool> alive = links_.alive;
    MainQueue* mainQueue = links_.mainQueue;
    // The channel outlives the queue's thread (its end cancels and joins it), so `this` is only touched on
    // the main thread, behind the lifetime token.
    queue_->async([this, profiles = std::move(profiles), stop, generation, probe, alive, mainQueue] {
        for (const auto& profile : profiles) {
            if (stop->stop_requested())
                break;
            ClaudeAgentListProbeResult result = probe->read(profile, stop->get_token());
            if (stop->stop_requested())
                break;
            mainQueue->post([this, alive, result = std::move(result), profile, generation] {
                const auto token = alive.lock();
                if (token && *token)
                    accept(result, profile, generation);
            });
        }
        mainQueue->post([this, alive] {
            const auto token = alive.lock();
            if (token && *token)
                task_.reset();
        });
    });
}

void ClaudeCensusChannel::stop() {
    state_.active = false;
    ++state_.generation;
    cancelTask();
}

void ClaudeCensusChannel::shutDown() {
    // A read in flight sees its cancellation; the queue's thread ends with it.
    cancelTask();
    queue_.reset();
}

void ClaudeCensusChannel::waitForReads() {
    if (queue_)
        queue_->waitUntilIdle();
}

void ClaudeCensusChannel::accept(const ClaudeAgentListProbeResult& result, const std::string& profile,
                                 std::uint64_t generation) {
    auto& census = state_;
    if (!census.active || generation != census.generation || !links_.switches->agentEnabled("claude"))
        return;
    const auto listed = profiles(ClaudeConfigPaths::configDir());
    if (std::ranges::find(listed, profile) == listed.end())
        return;
    const TimePoint now = links_.now();

    if (result) {
        census.lastRead[profile] = now;
        census.retryAfter.erase(profile);
        census.failures.erase(profile);
        census.loggedFailures.erase(profile);
        integrate(*result, profile, now);
        return;
    }
    const ClaudeAgentListProbeFailure failure = result.error();
    if (failure == ClaudeAgentListProbeFailure::cancelled)
        return;

    // What the census alone claimed of this profile's cards no longer stands.
    withdrawUnconfirmedObservations(profile, {});
    if (std::ranges::any_of(links_.children->stores().foldedChildren,
                            [&](const auto& entry) { return entry.second.profile == profile; })) {
        ClaudeChildFoldPass empty;
        empty.profile = profile;
        links_.children->finishFoldPass(empty, now);
    }

    if (failure == ClaudeAgentListProbeFailure::busy) {
        census.retryAfter[profile] = now + ClaudeAgentListState::busyRetry;
        return;
    }
    const int count = std::min(census.failures[profile] + 1, ClaudeAgentListState::maxFailureCount);
    census.failures[profile] = count;
    census.retryAfter[profile] = now + ClaudeAgentListState::backOff(failure, count);
    if (census.loggedFailures[profile].insert(failure).second)
        links_.chores->log(logCategory, "Native census unavailable (" + std::string(rawValue(failure)) +
                                            "); withdrawing provisional needs and backing off");
}

// ---- Integration ----

void ClaudeCensusChannel::integrate(const ClaudeAgentList::Snapshot& snapshot, const std::string& profile,
                                    TimePoint now) {
    if (!links_.switches->agentEnabled("claude"))
        return;
    const auto normalizedProfile = CensusIdentity::nativeListProfile(profile);
    if (!normalizedProfile)
        return;
    const std::string& listed = *normalizedProfile;
    const std::string homeDir = VidavHome::current().standardizedPath;
    const SessionMap& sessions = store_.cards();

    const ClaudeAgentList::Snapshot rows = snapshot.restingDormantJobs(
        [&](const std::string& jobID) { return readBackgroundJobState(listed, jobID); });
    ClaudeChildFoldPass pass;
    pass.profile = listed;
    pass.registry = links_.children->passRegistry(rows, listed);
    for (const auto& record : rows.records)
        if (record.sessionID)
            pass.censusSessionIDs.insert(*record.sessionID);
    const std::set<std::int32_t> spares = links_.children->unclaimedSparePids(rows, listed, pass.registry);

    std::set<std::string> seen;
    std::set<std::string> confirmed;
    std::set<std::string> headless;
    std::map<std::string, std::set<std::int32_t>> processes;
    bool sweep = rows.isComplete;
    std::optional<std::vector<HerdrWitnessAgent>> roster;

    const auto matchesRecord = [&](const std::string& key, const SessionSnapshot& card,
                                   const ClaudeAgentList::Identity& identity,
                                   const ClaudeAgentList::Record& record) {
        if (card.source != "claude" || card.isRemote())
            return false;
        if (card.claudeAgentListIdentity)
            return card.claudeAgentListIdentity->matches(identity);
        if (!record.sessionID || (*record.sessionID != key && card.providerSessionId != record.sessionID))
            return false;
        const auto store = ClaudeConfigPaths::listProfile(card.claudeStore, homeDir);
        return !store || *store == listed;
    };
    const auto resumedHere = [&](const std::string& key, const SessionSnapshot& card,
                                 const std::string& sessionID) {
        if (card.source != "claude" || card.isRemote() || !CensusIdentity::identityIsStale(card))
            return false;
        if (sessionID != key && card.providerSessionId != sessionID)
            return false;
        const auto store = ClaudeConfigPaths::listProfile(card.claudeStore, homeDir);
        return store && *store == listed && card.claudeAgentListIdentity &&
               identityProcessIsGone(*card.claudeAgentListIdentity);
    };

    for (const auto& record : rows.records) {
        const bool background = record.kind == "background";
        if (background && record.pid && spares.contains(*record.pid))
            continue;
        const ClaudeAgentList::Identity identity = record.identifiers(listed);
        std::vector<std::string> matching;
        for (const auto& [key, card] : sessions)
            if (matchesRecord(key, card, identity, record))
                matching.push_back(key);

        // A headless print run is no session of its own: a hook card it matched stays seen, and a census-only
        // card made for its process goes.
        if (record.pid) {
            const std::string headlessKey = listed + ":pid:" + std::to_string(*record.pid);
            if (const auto run = links_.headless->headlessRun(record, headlessKey, listed)) {
                headless.insert(headlessKey);
                for (const auto& key : matching) {
                    const SessionSnapshot* card = store_.card(key);
                    if (card == nullptr)
                        continue;
                    const auto& identity = card->claudeAgentListIdentity;
                    const bool sameProcess =
                        card->claudeAgentListOnly && identity && identity->pid == run->pid &&
                        (!identity->startedAt || (run->startedAt && *identity->startedAt >= *run->startedAt));
                    if (sameProcess)
                        store_.remove(key, StatusRemovalReason::cardWithdrawn);
                    else
                        seen.insert(key);
                }
                continue;
            }
        }

        if (!background && record.sessionID && record.pid) {
            const auto running = liveProcess_(*record.pid);
            if (running &&
                (!record.startedAt || (running->startedAt && *record.startedAt >= *running->startedAt)))
                processes[*record.sessionID].insert(*record.pid);
        }

        const ClaudeParkedJobVerdict verdict =
            links_.children->parkedJobVerdict(record, listed, matching, pass);
        if (verdict.kind == ClaudeParkedJobVerdict::Kind::folded)
            continue;

        const auto listKey = record.identity(listed);
        if (!listKey)
            continue;

        if (matching.empty() && !background && record.sessionID) {
            std::vector<std::string> resumed;
            for (const auto& [key, card] : sessions)
                if (resumedHere(key, card, *record.sessionID))
                    resumed.push_back(key);
            if (!resumed.empty()) {
                if (!roster)
                    roster = herdr_->orderedRosterRows();
                if (!CensusIdentity::runsInTwoPlaces(*record.sessionID, {}, *roster)) {
                    links_.chores->log(
                        logCategory,
                        "Native census joined a hook card resumed under another profile; its identity "
                        "follows this profile");
                    matching = std::move(resumed);
                }
            }
        }

        std::string key;
        if (matching.size() >= 2) {
            seen.insert(matching.begin(), matching.end());
            continue;
        }
        if (matching.size() == 1) {
            key = matching.front();
        } else if (record.sessionID) {
            key = *listKey;
        } else {
            sweep = false;
            continue;
        }

        // The card update, written in one go.
        const SessionSnapshot* existing = store_.card(key);
        SessionSnapshot card =
            existing != nullptr ? *existing : SessionSnapshot(record.startedAt.value_or(now), links_.clock);
        if (existing == nullptr) {
            card.claudeAgentListOnly = true;
            card.source = "claude";
            card.cwd = record.cwd;
            card.providerSessionId = record.sessionID;
        }
        if (record.name)
            card.claudeAgentListName = record.name;

        ClaudeAgentList::Identity merged = identity;
        if (const auto& before = card.claudeAgentListIdentity; before && before->profile == listed) {
            merged.sessionID = record.sessionID ? record.sessionID : before->sessionID;
            merged.backgroundID = record.backgroundID ? record.backgroundID : before->backgroundID;
            if (!record.pid) {
                merged.pid = before->pid;
                merged.startedAt = before->startedAt;
            } else if (!record.startedAt) {
                // A pid without a start is the earlier process only when the pids agree.
                if (before->pid == record.pid) {
                    merged.startedAt = before->startedAt;
                } else {
                    merged.pid.reset();
                    merged.startedAt.reset();
                }
            }
        }
        card.claudeAgentListIdentity = merged;
        if (!card.providerSessionId)
            card.providerSessionId = record.sessionID;

        if (card.claudeAgentListOnly) {
            card.claudeAgentListActivity = record.activity;
            card.claudeAgentListCheckedAt = now;
            card.lastActivity = now;
            if (record.cwd)
                card.cwd = record.cwd;
            card.claudeAgentListBackground = background;
            if (background) {
                card.claudeAgentListTerminal.reset();
                card.claudeAgentListDesktopHost.reset();
            } else {
                const auto& witness = card.claudeAgentListTerminal;
                const bool keepWitness = witness && merged.pid == witness->pid && witness->processStart &&
                                         ProcessIdentity{witness->pid, witness->processStart}.isLive();
                if (!keepWitness)
                    card.claudeAgentListTerminal = terminalReader_(merged);
                if (card.claudeAgentListTerminal) {
                    card.claudeAgentListDesktopHost.reset();
                } else {
                    const auto& host = card.claudeAgentListDesktopHost;
                    const bool keepHost = host && merged.pid == host->pid &&
                                          ProcessIdentity{host->pid, host->processStart}.isLive();
                    if (!keepHost)
                        card.claudeAgentListDesktopHost = desktopHostReader_(merged);
                }
            }
        } else if (record.activity != ClaudeAgentList::Activity::unknown) {
            const bool censusWorking = record.activity == ClaudeAgentList::Activity::working;
            const bool cardWorking = card.status == AgentActivity::working;
            if (censusWorking != cardWorking) {
                std::string word =
                    std::string(rawValue(card.status)) + ":" + std::string(rawValue(record.activity));
                if (state_.disagreements.insert(word).second)
                    links_.chores->log(logCategory, "Native census disagrees with live session evidence (" +
                                                        word + "); keeping live evidence");
            }
        }
        // The engine moves only census-only cards; what it asks for in return is not wanted here.
        (void)links_.engine->apply(StatusInput::claudeAgentListObserved(record.activity), card);
        store_.upsert(key, card, [&](SessionSnapshot& stored) { stored = std::move(card); });
        seen.insert(key);
        confirmed.insert(key);
        if (verdict.kind == ClaudeParkedJobVerdict::Kind::orphan)
            links_.children->markOrphan(key, verdict.parentSessionID);
        else if (background)
            links_.children->markOrphan(key, std::nullopt);
    }

    auto& census = state_;
    if (rows.isComplete) {
        census.censusProcesses[listed] = std::move(processes);
    } else {
        auto& kept = census.censusProcesses[listed];
        for (auto& [sessionID, pids] : processes)
            kept[sessionID].insert(pids.begin(), pids.end());
    }

    if (rows.isComplete)
        links_.headless->forgetUnlisted(listed, headless);

    withdrawUnconfirmedObservations(listed, confirmed);

    if (sweep) {
        std::vector<std::string> gone;
        for (const auto& [key, card] : sessions)
            if (card.claudeAgentListOnly && card.claudeAgentListIdentity &&
                card.claudeAgentListIdentity->profile == listed && !seen.contains(key) &&
                !card.retainsMissingClaudeAgentListSession())
                gone.push_back(key);
        for (const auto& key : gone)
            store_.remove(key, StatusRemovalReason::cardWithdrawn);
    }

    links_.children->finishFoldPass(pass, now);
    links_.integrated();
}

void ClaudeCensusChannel::withdrawUnconfirmedObservations(const std::string& profile,
                                                          const std::set<std::string>& confirmed) {
    std::set<std::string> keys;
    for (const auto& [key, card] : store_.cards())
        if (card.claudeAgentListOnly && card.claudeAgentListIdentity &&
            card.claudeAgentListIdentity->profile == profile && !confirmed.contains(key))
            keys.insert(key);
    if (keys.empty())
        return;
    store_.update(keys, [](const std::string&, SessionSnapshot& card) {
        card.claudeAgentListActivity = ClaudeAgentList::Activity::unknown;
    });
    for (const auto& key : keys)
        store_.statusInput(StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::unknown), key);
}

std::optional<ClaudeAgentList::BackgroundJobState>
ClaudeCensusChannel::readBackgroundJobState(const std::string& profile, const std::string& jobID) {
    if (!isSafeJobID(jobID))
        return std::nullopt;
    // Opened without blocking, regular files only, and never a mebibyte or more.
    const auto bytes =
        vidav::readSmallRegularFile(profile + "/jobs/" + jobID + "/state.json", jobStateFileLimit - 1);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return ClaudeAgentList::BackgroundJobState::decode(*bytes);
}

bool ClaudeCensusChannel::identityProcessIsGone(const ClaudeAgentList::Identity& identity) {
    if (!identity.pid || !identity.startedAt)
        return false;
    if (!censusProcessAnswers(*identity.pid))
        return true;
    const auto started = ProcessInfo::startTime(*identity.pid);
    if (!started)
        return false;
    return *identity.startedAt < *started;
}

// ---- The kernel's readers ----

std::optional<ProcessIdentity> ClaudeCensusChannel::systemLiveProcess(std::int32_t pid) {
    if (!censusProcessAnswers(pid))
        return std::nullopt;
    return ProcessIdentity{pid, ProcessInfo::startTime(pid)};
}

namespace {

// The identity's process while it still runs the listed session. Start times are whole seconds rounded down,
// so the listed start (milliseconds) is never before them for the same process; an earlier one belongs to a
// process that has since given its pid away.
std::optional<ProcessIdentity> listedProcessStillRunning(const ClaudeAgentList::Identity& identity) {
    if (!identity.pid || !identity.startedAt)
        return std::nullopt;
    auto running = ClaudeCensusChannel::systemLiveProcess(*identity.pid);
    if (!running || !running->startedAt || *identity.startedAt < *running->startedAt)
        return std::nullopt;
    return running;
}

} // namespace

std::optional<ClaudeAgentList::TerminalWitness>
ClaudeCensusChannel::systemTerminal(const ClaudeAgentList::Identity& identity) {
    const auto running = listedProcessStillRunning(identity);
    if (!running)
        return std::nullopt;
    const auto tty = ProcessInfo::controllingTerminalPath(running->pid);
    std::optional<std::string_view> ttyName;
    if (tty)
        ttyName = *tty;
    return ClaudeAgentList::terminalWitness(running->pid, running->startedAt, ttyName,
                                            ProcessInfo::environment(running->pid));
}

std::optional<ClaudeAgentList::DesktopHost>
ClaudeCensusChannel::systemDesktopHost(const ClaudeAgentList::Identity& identity) {
    if (!listedProcessStillRunning(identity))
        return std::nullopt;
    // No desktop chat app runs on Linux, so no listed process descends from one.
    return std::nullopt;
}

} // namespace vidav
