// The Claude census: when each profile's agent list is read, how a read's outcome is taken on the main
// thread, and how an accepted list joins the cards. The list is trusted only for the cards it made itself
// (census-only cards); a card that hooks made keeps the status its hooks gave it and takes only the list's
// name and identity.
#include "Vidav/AppState/AppState.h"

#include "Vidav/ClaudeCensus/ClaudeHeadlessChannel.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Support/SmallFile.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <climits>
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

// ---- Schedule and acceptance ----

bool AppState::claudeAgentEnabled() const {
    return ConfigInstaller::isEnabled("claude", settings_, nullptr);
}

std::optional<std::string> AppState::nativeListProfile(const std::optional<std::string>& path) {
    return nativeListProfile(path, VidavHome::current().standardizedPath);
}

std::vector<std::string>
AppState::claudeAgentListProfiles(const std::optional<std::string>& configured) const {
    const std::string homeDir = VidavHome::current().standardizedPath;
    const std::string primary =
        nativeListProfile(configured, homeDir).value_or(ClaudeConfigPaths::configDir());
    std::set<std::string> others;
    for (const auto& [key, card] : sessions_) {
        if (card.source != "claude" || card.isRemote())
            continue;
        if (auto store = nativeListProfile(card.claudeStore, homeDir))
            others.insert(std::move(*store));
        if (card.claudeAgentListIdentity)
            others.insert(card.claudeAgentListIdentity->profile);
    }
    others.erase(primary);
    std::vector<std::string> profiles{primary};
    profiles.insert(profiles.end(), others.begin(), others.end());
    return profiles;
}

void AppState::setClaudeAgentListActive(bool active) {
    claudeAgentList_.active = active;
}

void AppState::setClaudeAgentListReaders(ClaudeAgentListTerminalReader terminal,
                                         ClaudeAgentListDesktopHostReader desktopHost,
                                         ClaudeAgentListLiveProcess liveProcess) {
    claudeAgentListTerminalReader_ = std::move(terminal);
    claudeAgentListDesktopHostReader_ = std::move(desktopHost);
    claudeAgentListCensusLiveProcess_ = std::move(liveProcess);
}

void AppState::cancelClaudeAgentListTask() {
    // The handle stays until the read itself ends, so no second read starts beside a cancelled one.
    if (claudeAgentListTask_)
        claudeAgentListTask_->cancel();
}

void AppState::refreshClaudeAgentListIfDue() {
    auto& census = claudeAgentList_;
    if (!census.active)
        return;
    if (!claudeAgentEnabled()) {
        ++census.generation;
        cancelClaudeAgentListTask();
        census.lastRead.clear();
        census.censusProcesses.clear();
        census.retryAfter.clear();
        std::vector<std::string> censusOnly;
        for (const auto& [key, card] : sessions_)
            if (card.claudeAgentListOnly)
                censusOnly.push_back(key);
        for (const auto& key : censusOnly)
            removeSession(key, StatusRemovalReason::cardWithdrawn);
        if (!claudeChildStores().foldedChildren.empty() || !claudeChildStores().orphanChildTasks.empty())
            withdrawClaudeChildFolds(std::nullopt);
        return;
    }

    auto profiles = claudeAgentListProfiles(ClaudeConfigPaths::configDir());
    if (profiles != census.knownProfiles) {
        census.knownProfiles = profiles;
        ++census.generation;
        cancelClaudeAgentListTask();
        const auto listed = [&](const std::string& profile) {
            return std::ranges::find(profiles, profile) != profiles.end();
        };
        std::erase_if(census.lastRead, [&](const auto& entry) { return !listed(entry.first); });
        std::erase_if(census.censusProcesses, [&](const auto& entry) { return !listed(entry.first); });
        std::erase_if(census.retryAfter, [&](const auto& entry) { return !listed(entry.first); });
    }
    if (claudeAgentListTask_)
        return;

    const TimePoint now = claudeAgentListNow_();
    const Duration interval = surface_.kind() == ZidizeSurface::Kind::collapsed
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
        startClaudeAgentListTask(std::move(due));
}

void AppState::startClaudeAgentListTask(std::vector<std::string> profiles) {
    if (!claudeAgentListQueue_)
        claudeAgentListQueue_ = std::make_unique<SerialQueue>("claude-census");
    auto stop = std::make_shared<std::stop_source>();
    claudeAgentListTask_ =
        CancelHandle(std::make_shared<std::atomic<bool>>(false), [stop] { stop->request_stop(); });
    const std::uint64_t generation = claudeAgentList_.generation;
    std::shared_ptr<ClaudeAgentListProbe> probe = claudeAgentListProbe_;
    std::weak_ptr<bool> alive = alive_;
    MainQueue* mainQueue = &mainQueue_;
    // The state outlives the queue's thread (its destructor cancels and joins it), so `this` is only touched
    // on the main thread, behind the lifetime token.
    claudeAgentListQueue_->async(
        [this, profiles = std::move(profiles), stop, generation, probe, alive, mainQueue] {
            for (const auto& profile : profiles) {
                if (stop->stop_requested())
                    break;
                ClaudeAgentListProbeResult result = probe->read(profile, stop->get_token());
                if (stop->stop_requested())
                    break;
                mainQueue->post([this, alive, result = std::move(result), profile, generation] {
                    const auto token = alive.lock();
                    if (token && *token)
                        acceptClaudeAgentList(result, profile, generation);
                });
            }
            mainQueue->post([this, alive] {
                const auto token = alive.lock();
                if (token && *token)
                    claudeAgentListTask_.reset();
            });
        });
}

void AppState::stopClaudeAgentListDiscovery() {
    claudeAgentList_.active = false;
    ++claudeAgentList_.generation;
    cancelClaudeAgentListTask();
}

void AppState::waitForClaudeAgentListReads() {
    if (claudeAgentListQueue_)
        claudeAgentListQueue_->waitUntilIdle();
}

void AppState::acceptClaudeAgentList(const ClaudeAgentListProbeResult& result, const std::string& profile,
                                     std::uint64_t generation) {
    auto& census = claudeAgentList_;
    if (!census.active || generation != census.generation || !claudeAgentEnabled())
        return;
    const auto profiles = claudeAgentListProfiles(ClaudeConfigPaths::configDir());
    if (std::ranges::find(profiles, profile) == profiles.end())
        return;
    const TimePoint now = claudeAgentListNow_();

    if (result) {
        census.lastRead[profile] = now;
        census.retryAfter.erase(profile);
        census.failures.erase(profile);
        census.loggedFailures.erase(profile);
        integrateClaudeAgentList(*result, profile, now);
        return;
    }
    const ClaudeAgentListProbeFailure failure = result.error();
    if (failure == ClaudeAgentListProbeFailure::cancelled)
        return;

    // What the census alone claimed of this profile's cards no longer stands.
    withdrawUnconfirmedClaudeAgentListObservations(profile, {});
    if (std::ranges::any_of(claudeChildStores().foldedChildren,
                            [&](const auto& entry) { return entry.second.profile == profile; })) {
        ClaudeChildFoldPass empty;
        empty.profile = profile;
        finishClaudeChildFoldPass(empty, now);
    }

    if (failure == ClaudeAgentListProbeFailure::busy) {
        census.retryAfter[profile] = now + ClaudeAgentListState::busyRetry;
        return;
    }
    const int count = std::min(census.failures[profile] + 1, ClaudeAgentListState::maxFailureCount);
    census.failures[profile] = count;
    census.retryAfter[profile] = now + ClaudeAgentListState::backOff(failure, count);
    if (census.loggedFailures[profile].insert(failure).second)
        log(claudeAgentListLogCategory, "Native census unavailable (" + std::string(rawValue(failure)) +
                                            "); withdrawing provisional needs and backing off");
}

// ---- Integration ----

void AppState::integrateClaudeAgentList(const ClaudeAgentList::Snapshot& snapshot, const std::string& profile,
                                        TimePoint now) {
    if (!claudeAgentEnabled())
        return;
    const auto normalizedProfile = nativeListProfile(profile);
    if (!normalizedProfile)
        return;
    const std::string& listed = *normalizedProfile;
    const std::string homeDir = VidavHome::current().standardizedPath;

    const ClaudeAgentList::Snapshot rows = snapshot.restingDormantJobs(
        [&](const std::string& jobID) { return readClaudeBackgroundJobState(listed, jobID); });
    ClaudeChildFoldPass pass;
    pass.profile = listed;
    pass.registry = claudeChildRegistry(rows, listed);
    for (const auto& record : rows.records)
        if (record.sessionID)
            pass.censusSessionIDs.insert(*record.sessionID);
    const std::set<std::int32_t> spares = claudeUnclaimedSparePids(rows, listed, pass.registry);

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
        const auto store = nativeListProfile(card.claudeStore, homeDir);
        return !store || *store == listed;
    };
    const auto resumedHere = [&](const std::string& key, const SessionSnapshot& card,
                                 const std::string& sessionID) {
        if (card.source != "claude" || card.isRemote() || !claudeAgentListIdentityIsStale(card))
            return false;
        if (sessionID != key && card.providerSessionId != sessionID)
            return false;
        const auto store = nativeListProfile(card.claudeStore, homeDir);
        return store && *store == listed && card.claudeAgentListIdentity &&
               claudeAgentListIdentityProcessIsGone(*card.claudeAgentListIdentity);
    };

    for (const auto& record : rows.records) {
        const bool background = record.kind == "background";
        if (background && record.pid && spares.contains(*record.pid))
            continue;
        const ClaudeAgentList::Identity identity = record.identifiers(listed);
        std::vector<std::string> matching;
        for (const auto& [key, card] : sessions_)
            if (matchesRecord(key, card, identity, record))
                matching.push_back(key);

        // A headless print run is no session of its own: a hook card it matched stays seen, and a census-only
        // card made for its process goes.
        if (record.pid) {
            const std::string headlessKey = listed + ":pid:" + std::to_string(*record.pid);
            if (observeClaudeCensusHeadless(record, headlessKey, listed)) {
                headless.insert(headlessKey);
                const ProcessIdentity run = claudeHeadless_->runs().at(headlessKey).process;
                for (const auto& key : matching) {
                    const auto card = sessions_.find(key);
                    if (card == sessions_.end())
                        continue;
                    const auto& identity = card->second.claudeAgentListIdentity;
                    const bool sameProcess =
                        card->second.claudeAgentListOnly && identity && identity->pid == run.pid &&
                        (!identity->startedAt || (run.startedAt && *identity->startedAt >= *run.startedAt));
                    if (sameProcess)
                        removeSession(key, StatusRemovalReason::cardWithdrawn);
                    else
                        seen.insert(key);
                }
                continue;
            }
        }

        if (!background && record.sessionID && record.pid) {
            const auto running = claudeAgentListCensusLiveProcess_(*record.pid);
            if (running &&
                (!record.startedAt || (running->startedAt && *record.startedAt >= *running->startedAt)))
                processes[*record.sessionID].insert(*record.pid);
        }

        const ClaudeParkedJobVerdict verdict = claudeParkedJobVerdict(record, listed, matching, pass);
        if (verdict.kind == ClaudeParkedJobVerdict::Kind::folded)
            continue;

        const auto listKey = record.identity(listed);
        if (!listKey)
            continue;

        if (matching.empty() && !background && record.sessionID) {
            std::vector<std::string> resumed;
            for (const auto& [key, card] : sessions_)
                if (resumedHere(key, card, *record.sessionID))
                    resumed.push_back(key);
            if (!resumed.empty()) {
                if (!roster)
                    roster = orderedRosterRows();
                if (!claudeAgentListUUIDRunsInTwoPlaces(*record.sessionID, {}, *roster)) {
                    log(claudeAgentListLogCategory, "Native census joined a hook card resumed under another "
                                                    "profile; its identity follows this profile");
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
        const auto existing = sessions_.find(key);
        SessionSnapshot card = existing != sessions_.end()
                                   ? existing->second
                                   : SessionSnapshot(record.startedAt.value_or(now), clock_);
        if (existing == sessions_.end()) {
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
                    card.claudeAgentListTerminal = claudeAgentListTerminalReader_(merged);
                if (card.claudeAgentListTerminal) {
                    card.claudeAgentListDesktopHost.reset();
                } else {
                    const auto& host = card.claudeAgentListDesktopHost;
                    const bool keepHost = host && merged.pid == host->pid &&
                                          ProcessIdentity{host->pid, host->processStart}.isLive();
                    if (!keepHost)
                        card.claudeAgentListDesktopHost = claudeAgentListDesktopHostReader_(merged);
                }
            }
        } else if (record.activity != ClaudeAgentList::Activity::unknown) {
            const bool censusWorking = record.activity == ClaudeAgentList::Activity::working;
            const bool cardWorking = card.status == AgentActivity::working;
            if (censusWorking != cardWorking) {
                std::string word =
                    std::string(rawValue(card.status)) + ":" + std::string(rawValue(record.activity));
                if (claudeAgentList_.disagreements.insert(word).second)
                    log(claudeAgentListLogCategory, "Native census disagrees with live session evidence (" +
                                                        word + "); keeping live evidence");
            }
        }
        // The engine moves only census-only cards; what it asks for in return is not wanted here.
        (void)statusEngine_.apply(StatusInput::claudeAgentListObserved(record.activity), card);
        updateSessions([&](SessionMap& cards) { cards.insert_or_assign(key, std::move(card)); });
        seen.insert(key);
        confirmed.insert(key);
        if (verdict.kind == ClaudeParkedJobVerdict::Kind::orphan)
            markOrphanChildTask(key, verdict.parentSessionID);
        else if (background)
            markOrphanChildTask(key, std::nullopt);
    }

    auto& census = claudeAgentList_;
    if (rows.isComplete) {
        census.censusProcesses[listed] = std::move(processes);
    } else {
        auto& kept = census.censusProcesses[listed];
        for (auto& [sessionID, pids] : processes)
            kept[sessionID].insert(pids.begin(), pids.end());
    }

    if (rows.isComplete)
        claudeHeadless_->forgetUnlisted(listed, headless);

    withdrawUnconfirmedClaudeAgentListObservations(listed, confirmed);

    if (sweep) {
        std::vector<std::string> gone;
        for (const auto& [key, card] : sessions_)
            if (card.claudeAgentListOnly && card.claudeAgentListIdentity &&
                card.claudeAgentListIdentity->profile == listed && !seen.contains(key) &&
                !card.retainsMissingClaudeAgentListSession())
                gone.push_back(key);
        for (const auto& key : gone)
            removeSession(key, StatusRemovalReason::cardWithdrawn);
    }

    finishClaudeChildFoldPass(pass, now);

    if (!activeSessionId_)
        setActiveSessionId(sessions_.empty() ? std::nullopt
                                             : std::optional<std::string>(sessions_.begin()->first));

    // The herdr names and labels follow the cards the list made or re-identified.
    const auto rowsBySession = rosterRowsBySession();
    rebuildSessionPaneNames(rowsBySession);
    rebuildSessionWorkspaceLabels(rowsBySession);
    rebuildSessionNameInputs(rowsBySession, settings_);

    refreshDerivedState(clock_());
}

void AppState::withdrawUnconfirmedClaudeAgentListObservations(const std::string& profile,
                                                              const std::set<std::string>& confirmed) {
    std::vector<std::string> keys;
    for (const auto& [key, card] : sessions_)
        if (card.claudeAgentListOnly && card.claudeAgentListIdentity &&
            card.claudeAgentListIdentity->profile == profile && !confirmed.contains(key))
            keys.push_back(key);
    if (keys.empty())
        return;
    updateSessions([&](SessionMap& cards) {
        for (const auto& key : keys)
            if (const auto card = cards.find(key); card != cards.end())
                card->second.claudeAgentListActivity = ClaudeAgentList::Activity::unknown;
    });
    for (const auto& key : keys)
        promptInput(StatusInput::claudeAgentListObserved(ClaudeAgentList::Activity::unknown), key);
}

std::optional<ClaudeAgentList::BackgroundJobState>
AppState::readClaudeBackgroundJobState(const std::string& profile, const std::string& jobID) {
    if (!isSafeJobID(jobID))
        return std::nullopt;
    // Opened without blocking, regular files only, and never a mebibyte or more.
    const auto bytes =
        vidav::readSmallRegularFile(profile + "/jobs/" + jobID + "/state.json", jobStateFileLimit - 1);
    if (!bytes || bytes->empty())
        return std::nullopt;
    return ClaudeAgentList::BackgroundJobState::decode(*bytes);
}

bool AppState::claudeAgentListIdentityProcessIsGone(const ClaudeAgentList::Identity& identity) {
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

std::optional<ProcessIdentity> AppState::systemClaudeAgentListLiveProcess(std::int32_t pid) {
    if (!censusProcessAnswers(pid))
        return std::nullopt;
    return ProcessIdentity{pid, ProcessInfo::startTime(pid)};
}

std::optional<ClaudeAgentList::TerminalWitness>
AppState::systemClaudeAgentListTerminal(const ClaudeAgentList::Identity& identity) {
    if (!identity.pid || !identity.startedAt)
        return std::nullopt;
    const auto running = systemClaudeAgentListLiveProcess(*identity.pid);
    // Start times are whole seconds rounded down, so the listed start (milliseconds) is never before them
    // for the same process; an earlier one belongs to a process that has since given its pid away.
    if (!running || !running->startedAt || *identity.startedAt < *running->startedAt)
        return std::nullopt;
    const auto tty = ProcessInfo::controllingTerminalPath(*identity.pid);
    std::optional<std::string_view> ttyName;
    if (tty)
        ttyName = *tty;
    return ClaudeAgentList::terminalWitness(*identity.pid, running->startedAt, ttyName,
                                            ProcessInfo::environment(*identity.pid));
}

std::optional<ClaudeAgentList::DesktopHost>
AppState::systemClaudeAgentListDesktopHost(const ClaudeAgentList::Identity& identity) {
    if (!identity.pid || !identity.startedAt)
        return std::nullopt;
    const auto running = systemClaudeAgentListLiveProcess(*identity.pid);
    if (!running || !running->startedAt || *identity.startedAt < *running->startedAt)
        return std::nullopt;
    // No desktop chat app runs on Linux, so no listed process descends from one.
    return std::nullopt;
}

} // namespace vidav
