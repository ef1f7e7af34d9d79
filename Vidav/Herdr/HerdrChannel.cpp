// The herdr channel: the witness's events applied to the cards, the one join of herdr's rows to card keys
// that every per-card herdr fact reads, and herdr's workspace and tab labels, fetched at most once a minute
// (sooner when the witness saw a change) with a growing back-off on failure.
#include "Vidav/Herdr/HerdrChannel.h"

#include "ZovirOrez/AccountUsage/AccountTag.h"
#include "ZovirOrez/Codex/CodexVisibility.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Status/CodexTerminalRuleCard.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <cerrno>
#include <signal.h>

#include <algorithm>

namespace vidav {

namespace {

bool herdrDaemonHosted(const SessionSnapshot& card, const std::string& key) {
    return CodexTerminalRule::isDaemonHostedCard(card, key);
}

bool herdrCardIsDead(const SessionSnapshot& card) {
    return card.isTombstone || card.exitSealed;
}

std::optional<std::string> herdrCapturedValue(const SessionSnapshot& card, const char* name) {
    const auto found = card.capturedEnvironment.find(name);
    if (found == card.capturedEnvironment.end())
        return std::nullopt;
    return found->second;
}

std::string_view herdrStatusName(WitnessSample::PaneStatus status) {
    return WitnessSample::rawValue(status);
}

std::chrono::duration<double> herdrSeconds(double count) {
    return std::chrono::duration<double>(count);
}

/// Whether a fetch of this kind may start now: its labels have outlived their time to live, none runs and
/// no back-off holds it.
bool herdrFetchDue(bool fresh, const HerdrChannel::FetchState& fetch, TimePoint now) {
    if (fresh || fetch.inFlight)
        return false;
    return !fetch.retryAt || *fetch.retryAt <= now;
}

} // namespace

HerdrChannel::HerdrChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)), workspaceRoster_(labelTTL, links_.clock),
      tabRoster_(labelTTL, links_.clock) {
    // A card outside this kind, with no roster row and no stored name, gets no name input and holds none.
    namedCards_ = store_.defineKind(
        [titled = links_.mayHaveTerminalTabTitle](const std::string&, const SessionSnapshot& card) {
            return card.herdrTabLabel || card.herdrTerminalTitle || card.userDisplayName ||
                   card.terminalTabTitle || card.capturedEnvironment.contains("HERDR_TAB_ID") || !titled ||
                   titled(card);
        });
}

void HerdrChannel::shutDown() {
    // The subscriber stops and the herdr requests end on their queues; what they hand back is dropped.
    stopWitnessSubscriber();
    witnessQueue_.reset();
    for (auto& queue : herdrRequestQueues_)
        queue.reset();
}

bool HerdrChannel::setSessionPaneName(const std::string& sessionId, std::optional<std::string> paneName) {
    auto names = sessionPaneNames_;
    if (paneName)
        names.insert_or_assign(sessionId, std::move(*paneName));
    else
        names.erase(sessionId);
    return store_.publish(AppStateField::sessionPaneNames, sessionPaneNames_, std::move(names));
}

bool HerdrChannel::setSessionWorkspaceLabel(const std::string& sessionId, std::optional<std::string> label) {
    auto labels = sessionWorkspaceLabels_;
    if (label)
        labels.insert_or_assign(sessionId, std::move(*label));
    else
        labels.erase(sessionId);
    return store_.publish(AppStateField::sessionWorkspaceLabels, sessionWorkspaceLabels_, std::move(labels));
}

// ---- Starting and stopping ----

void HerdrChannel::startWitnessSubscriber() {
    if (witnessSubscriber_)
        return;
    HerdrWitnessSubscriber::Options options;
    options.socketPath = [this] { return witnessSocketPath(); };
    options.clock = VidavClock::system();
    options.constants = StatusConstants::standard;
    // Whatever thread the subscriber reports on, the event is applied on the main thread while the state
    // lives.
    options.onEvent = [queue = links_.mainQueue, alive = links_.alive,
                       this](HerdrWitnessSubscriber::Event event) {
        queue->post([alive, this, event = std::move(event)] {
            if (*alive)
                applyWitnessEvent(event);
        });
    };
    options.tickInterval = 1.0;
    options.resyncInterval = 30.0;
    witnessSubscriber_ = links_.subscribers(std::move(options));
    if (!witnessSubscriber_)
        return;
    links_.refreshJoins();
    if (!witnessQueue_)
        witnessQueue_ = std::make_unique<SerialQueue>("herdr-witness");
    witnessQueue_->async([subscriber = witnessSubscriber_] { subscriber->start(); });
}

void HerdrChannel::stopWitnessSubscriber() {
    if (!witnessSubscriber_)
        return;
    auto subscriber = std::exchange(witnessSubscriber_, nullptr);
    witnessQueue_->async([subscriber = std::move(subscriber)] { subscriber->stop(); });
}

void HerdrChannel::waitForWitnessQueue() {
    if (witnessQueue_)
        witnessQueue_->waitUntilIdle();
}

HerdrChannel::Environments HerdrChannel::witnessSocketEnvironments() const {
    const std::lock_guard guard(socketLock_);
    return socketEnvironments_;
}

void HerdrChannel::setWitnessSocketEnvironments(Environments environments) {
    const std::lock_guard guard(socketLock_);
    socketEnvironments_ = std::move(environments);
}

std::optional<std::string> HerdrChannel::witnessSocketPath() const {
    // Discovery looks at the disk: it is asked over a copy, outside the lock.
    return links_.socketPath(witnessSocketEnvironments());
}

// ---- Events ----

void HerdrChannel::applyWitnessEvent(const HerdrWitnessSubscriber::Event& event) {
    using Subscriber = HerdrWitnessSubscriber;
    if (const auto* sample = std::get_if<Subscriber::Sample>(&event)) {
        const auto target =
            links_.carriers->liveCarrier(links_.carriers->carrierKeys(sample->sessionID), sample->sessionID);
        if (!target)
            return;
        WitnessSample reading = sample->reading;
        const SessionSnapshot& card = *store_.card(*target);
        // Neither a daemon's Codex nor the desktop chat app shows its agent in the pane herdr reads.
        if (herdrDaemonHosted(card, *target) || links_.desktopHosted(card))
            reading = WitnessSample{WitnessSample::PaneStatus::unknown, false};
        const bool localCodexTerminal = CodexTerminalRule::isLocalCodexTerminalCard(card, *target);
        store_.statusInput(StatusInput::witnessSample(reading), *target);
        using Status = WitnessSample::PaneStatus;
        if ((reading.status == Status::idle || reading.status == Status::working ||
             reading.status == Status::done) &&
            !localCodexTerminal)
            store_.resolveOrphanPermissions(*target,
                                            "witness-" + std::string(herdrStatusName(reading.status)));
        return;
    }
    if (const auto* usable = std::get_if<Subscriber::Usable>(&event)) {
        store_.publish(AppStateField::herdrWitnessUsable, herdrWitnessUsable_,
                       std::optional<bool>(usable->value));
        if (usable->value)
            return;
        std::vector<std::string> reading;
        for (const auto& [key, card] : store_.cards())
            if (card.witnessStatus)
                reading.push_back(key);
        for (const std::string& key : reading)
            if (store_.cards().contains(key))
                store_.statusInput(StatusInput::witnessUnusable(), key);
        return;
    }
    if (const auto* roster = std::get_if<Subscriber::Roster>(&event)) {
        std::map<std::string, HerdrWitnessAgent> byPane;
        for (const HerdrWitnessAgent& row : roster->rows)
            byPane.insert_or_assign(row.paneID, row);
        store_.publish(AppStateField::herdrRoster, herdrRosterByPane_, std::move(byPane));
        store_.publish(AppStateField::herdrRoster, herdrRoster_, roster->rows);
        workspaceRoster_.loadedAt.reset();
        refreshWorkspaceLabelsIfNeeded(links_.clock());
        rebuildSessionWorkspaceLabels(std::nullopt);
        rebuildSessionPaneNames(std::nullopt);
        rebuildSessionHerdrAccounts(std::nullopt);
        markTabRosterStale();
        refreshTabLabelsIfNeeded(links_.clock());
        rebuildSessionNameInputs(std::nullopt, *links_.settings);
        return;
    }
    if (const auto* renamed = std::get_if<Subscriber::TabRenamed>(&event)) {
        if (const auto tab = tabRoster_.tabsByID.find(renamed->tabID); tab != tabRoster_.tabsByID.end())
            tab->second.label = renamed->label;
        else
            markTabRosterStale();
        links_.reconcileStoredNames(*links_.settings, std::nullopt,
                                    [&](const std::string& tabID) -> std::optional<std::string> {
                                        if (tabID == renamed->tabID)
                                            return renamed->label;
                                        return std::nullopt;
                                    });
        rebuildSessionNameInputs(std::nullopt, *links_.settings);
        return;
    }
    // Resynced: the labels may have moved under an unchanged roster; the joins have not.
    workspaceRoster_.loadedAt.reset();
    refreshWorkspaceLabelsIfNeeded(links_.clock());
    markTabRosterStale();
    refreshTabLabelsIfNeeded(links_.clock());
}

// ---- The join ----

std::vector<HerdrWitnessAgent> HerdrChannel::orderedRosterRows() const {
    if (!herdrRoster_.empty())
        return herdrRoster_;
    std::vector<HerdrWitnessAgent> rows;
    rows.reserve(herdrRosterByPane_.size());
    for (const auto& [pane, row] : herdrRosterByPane_)
        rows.push_back(row);
    return rows;
}

bool HerdrChannel::isDeadPerZidize(const std::string& sessionId) const {
    for (const std::string& key : links_.carriers->carrierKeys(sessionId)) {
        const auto card = store_.cards().find(key);
        if (card != store_.cards().end() && !herdrCardIsDead(card->second))
            return false;
    }
    return true;
}

bool HerdrChannel::isClaudeDesktopHostedCard(const std::string& key) const {
    const auto card = store_.cards().find(key);
    return card != store_.cards().end() && links_.desktopHosted(card->second);
}

bool HerdrChannel::herdrJoinProcessLooksAlive(const SessionSnapshot& card) {
    if (!card.cliPid)
        return !card.archived;
    const std::int32_t pid = *card.cliPid;
    if (pid <= 0)
        return true;
    if (const auto stat = ProcessInfo::readStat(pid))
        return !ProcessInfo::isZombie(*stat);
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::map<std::string, HerdrWitnessAgent> HerdrChannel::rosterRowsBySession() const {
    std::map<std::string, HerdrWitnessAgent> joined;
    std::vector<HerdrWitnessAgent> byPaneOrder;
    const std::vector<HerdrWitnessAgent>& rows =
        herdrRoster_.empty() ? (byPaneOrder = orderedRosterRows()) : herdrRoster_;
    if (rows.empty())
        return joined;
    std::set<std::string> claimed;
    const auto join = [&](const std::string& key, const HerdrWitnessAgent& row) {
        joined.insert_or_assign(key, row);
        claimed.insert(row.paneID);
    };

    // 1. Which cards the census says carry each session.
    std::map<std::string, std::set<std::string>> censusCarriers;
    for (const auto& [key, card] : store_.cards())
        if (card.source == "claude" && !card.isRemote() && card.claudeAgentListIdentity &&
            card.claudeAgentListIdentity->sessionID)
            censusCarriers[*card.claudeAgentListIdentity->sessionID].insert(key);
    const auto carriersOf = [&](const std::string& sessionID) {
        std::set<std::string> keys;
        if (const auto census = censusCarriers.find(sessionID); census != censusCarriers.end())
            keys = census->second;
        if (store_.cards().contains(sessionID))
            keys.insert(sessionID);
        return keys;
    };
    const auto hostedElsewhere = [&](const std::string& key, const SessionSnapshot& card) {
        return herdrDaemonHosted(card, key) || links_.desktopHosted(card);
    };

    // 2. Rows that name a session, the last in roster order first, so the latest row of a session wins.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!row->sessionID || row->sessionID->empty() || claimed.contains(row->paneID))
            continue;
        const auto target = links_.carriers->liveCarrier(carriersOf(*row->sessionID), *row->sessionID);
        if (!target || joined.contains(*target))
            continue;
        const auto card = store_.cards().find(*target);
        if (card == store_.cards().end() || hostedElsewhere(*target, card->second))
            continue;
        join(*target, *row);
    }

    // 3. Cards that captured a pane take its row, or rescue it from a dead session.
    for (const auto& [key, card] : store_.cards()) {
        if (joined.contains(key) || hostedElsewhere(key, card))
            continue;
        const auto pane = herdrCapturedValue(card, "HERDR_PANE_ID");
        if (!pane)
            continue;
        const auto found = herdrRosterByPane_.find(*pane);
        if (found == herdrRosterByPane_.end())
            continue;
        const HerdrWitnessAgent& row = found->second;
        const bool paneClaimed = claimed.contains(*pane);
        if (!row.sessionID) {
            if (!paneClaimed)
                join(key, row);
            continue;
        }
        const std::string& session = *row.sessionID;
        // A session the desktop chat app hosts shows in no pane of its own: a live card in the pane takes it.
        const auto mayTakeDesktopReference = [&] {
            const auto carriers = carriersOf(session);
            const bool desktopCarried = std::ranges::any_of(
                carriers, [&](const std::string& carrier) { return isClaudeDesktopHostedCard(carrier); });
            return desktopCarried && !herdrCardIsDead(card) && herdrJoinProcessLooksAlive(card);
        };
        if (!paneClaimed && (session == key || mayTakeDesktopReference())) {
            join(key, row);
            continue;
        }
        if (herdrCardIsDead(card) || session == key || !isDeadPerZidize(session))
            continue;
        if (!paneClaimed) {
            join(key, row);
            continue;
        }
        const auto holder =
            std::ranges::find_if(joined, [&](const auto& entry) { return entry.second.paneID == *pane; });
        if (holder == joined.end() || !isDeadPerZidize(holder->first))
            continue;
        joined.erase(holder);
        join(key, row);
    }

    // 4. Codex cards a managed daemon hosts get a pane only through a proven seat.
    std::vector<CodexPaneSeat::Card> seatCards;
    for (const auto& [key, card] : store_.cards())
        if (!joined.contains(key) && !herdrCardIsDead(card) && !card.archived && !card.manuallyDone &&
            herdrDaemonHosted(card, key))
            seatCards.push_back({key, card.cwd, card.sessionTitle});
    if (seatCards.empty())
        return joined;
    std::vector<HerdrUnjoinableOccupant> occupants;
    occupants.reserve(rows.size());
    for (const HerdrWitnessAgent& row : rows)
        occupants.push_back({row.paneID, row.cwd, row.terminalTitleStripped, row.agent});
    for (const auto& [key, pane] : CodexPaneSeat::provenSeats(seatCards, occupants, claimed)) {
        if (const auto row = herdrRosterByPane_.find(pane); row != herdrRosterByPane_.end()) {
            join(key, row->second);
            continue;
        }
        const auto row = std::ranges::find_if(rows, [&](const auto& each) { return each.paneID == pane; });
        if (row != rows.end())
            join(key, *row);
    }
    return joined;
}

// ---- Per-card herdr facts ----

void HerdrChannel::publishPerCard(
    AppStateField field, std::map<std::string, std::string>& stored, const std::optional<RowsBySession>& rows,
    const std::function<std::optional<std::string>(const HerdrWitnessAgent&)>& fact) {
    const auto joined = rows ? *rows : rosterRowsBySession();
    std::map<std::string, std::string> facts;
    for (const auto& [key, row] : joined)
        if (auto value = fact(row))
            facts.emplace(key, std::move(*value));
    store_.publish(field, stored, std::move(facts));
}

void HerdrChannel::rebuildSessionWorkspaceLabels(const std::optional<RowsBySession>& rows) {
    publishPerCard(AppStateField::sessionWorkspaceLabels, sessionWorkspaceLabels_, rows,
                   [this](const HerdrWitnessAgent& row) -> std::optional<std::string> {
                       if (row.workspaceID.empty())
                           return std::nullopt;
                       const auto label = workspaceRoster_.labelsByID.find(row.workspaceID);
                       if (label == workspaceRoster_.labelsByID.end() || label->second.empty())
                           return std::nullopt;
                       return label->second;
                   });
}

void HerdrChannel::rebuildSessionPaneNames(const std::optional<RowsBySession>& rows) {
    publishPerCard(
        AppStateField::sessionPaneNames, sessionPaneNames_, rows,
        [](const HerdrWitnessAgent& row) { return SessionSnapshot::usableHerdrPaneName(row.paneName); });
}

void HerdrChannel::rebuildSessionHerdrAccounts(const std::optional<RowsBySession>& rows) {
    publishPerCard(AppStateField::sessionHerdrAccounts, sessionHerdrAccounts_, rows,
                   [](const HerdrWitnessAgent& row) { return AccountTag::herdrHint(row.tokensLimit); });
}

void HerdrChannel::noteFetchFailure(FetchState& fetch, TimePoint now) {
    fetch.backoff = fetch.backoff == 0 ? fetchFirstBackoff : std::min(fetch.backoff * 2, fetchMaxBackoff);
    fetch.retryAt = now + std::chrono::duration_cast<Duration>(herdrSeconds(fetch.backoff));
}

void HerdrChannel::noteWorkspaceFetchFailure(TimePoint now) {
    noteFetchFailure(workspaceFetch_, now);
}

void HerdrChannel::noteTabRenamed(const std::string& tabID, const std::string& label) {
    if (const auto tab = tabRoster_.tabsByID.find(tabID); tab != tabRoster_.tabsByID.end())
        tab->second.label = label;
    else
        markTabRosterStale();
}

void HerdrChannel::markTabRosterStale() {
    tabRoster_.loadedAt.reset();
    if (tabFetch_.inFlight)
        tabFetchDirty_ = true;
}

void HerdrChannel::runHerdrRequest(RequestKind kind, std::function<void()> request) {
    auto& queue = herdrRequestQueues_[static_cast<std::size_t>(kind)];
    if (!queue) {
        static constexpr std::array<const char*, 3> labels{"herdr-workspaces", "herdr-tabs", "herdr-rename"};
        // Threads of their own: each request waits on herdr's socket for its answer, up to its time-out.
        queue =
            std::make_unique<SerialQueue>(labels[static_cast<std::size_t>(kind)], SerialQueue::Threads::own);
    }
    queue->async(std::move(request));
}

void HerdrChannel::waitForHerdrRequests() {
    for (const auto& queue : herdrRequestQueues_)
        if (queue)
            queue->waitUntilIdle();
}

void HerdrChannel::refreshWorkspaceLabelsIfNeeded(TimePoint now) {
    if (!herdrFetchDue(workspaceRoster_.isFresh(), workspaceFetch_, now))
        return;
    const auto path = witnessSocketPath();
    if (!path) {
        noteWorkspaceFetchFailure(now);
        return;
    }
    workspaceFetch_.inFlight = true;
    runHerdrRequest(RequestKind::workspaces, [clients = links_.clients, path = *path,
                                              queue = links_.mainQueue, alive = links_.alive, this] {
        std::optional<std::vector<HerdrWorkspace>> workspaces;
        if (const auto client = clients(path, listTimeoutSeconds))
            if (auto listed = client->workspaceList())
                workspaces = std::move(*listed);
        queue->post([alive, this, workspaces = std::move(workspaces)] {
            if (!*alive)
                return;
            workspaceFetch_.inFlight = false;
            if (workspaces) {
                workspaceRoster_.ingest(*workspaces);
                workspaceFetch_.retryAt.reset();
                workspaceFetch_.backoff = 0;
            } else {
                noteWorkspaceFetchFailure(links_.clock());
            }
            rebuildSessionWorkspaceLabels(std::nullopt);
        });
    });
}

void HerdrChannel::refreshTabLabelsIfNeeded(TimePoint now) {
    if (!herdrFetchDue(tabRoster_.isFresh(), tabFetch_, now))
        return;
    const auto path = witnessSocketPath();
    if (!path) {
        noteFetchFailure(tabFetch_, now);
        return;
    }
    tabFetch_.inFlight = true;
    tabFetchStartedAt_ = links_.clock();
    runHerdrRequest(RequestKind::tabs, [clients = links_.clients, path = *path, queue = links_.mainQueue,
                                        alive = links_.alive, this] {
        std::optional<std::vector<HerdrTab>> tabs;
        if (const auto client = clients(path, listTimeoutSeconds))
            if (auto listed = client->tabList())
                tabs = std::move(*listed);
        queue->post([alive, this, tabs = std::move(tabs)] {
            if (*alive)
                completeTabFetch(tabs, links_.clock(), *links_.settings);
        });
    });
}

void HerdrChannel::completeTabFetch(const std::optional<std::vector<HerdrTab>>& tabs, TimePoint now,
                                    SettingsBackend& defaults) {
    tabFetch_.inFlight = false;
    const bool dirty = std::exchange(tabFetchDirty_, false);
    if (tabs) {
        tabRoster_.ingest(*tabs);
        tabFetch_.retryAt.reset();
        tabFetch_.backoff = 0;
        // Something changed while the list was on its way: it is used, but it does not count as fresh.
        if (dirty)
            tabRoster_.loadedAt.reset();
        links_.reconcileStoredNames(defaults, tabFetchStartedAt_,
                                    [this](const std::string& tabID) { return tabRoster_.label(tabID); });
    } else {
        noteFetchFailure(tabFetch_, now);
    }
    tabFetchStartedAt_.reset();
    rebuildSessionNameInputs(std::nullopt, defaults);
}

void HerdrChannel::rebuildSessionNameInputs(
    const std::optional<std::map<std::string, HerdrWitnessAgent>>& rows, SettingsBackend& defaults) {
    const auto joined = rows ? *rows : rosterRowsBySession();
    const SessionNameStore::Records records = names_->namesMigratingAppCards(defaults);
    const std::map<std::string, std::string> holders =
        records.empty() ? std::map<std::string, std::string>{}
                        : SessionNameStore::holders(records, names_->claimants(joined));

    struct Inputs {
        std::optional<std::string> tabLabel;
        std::optional<std::string> terminalTitle;
        std::optional<std::string> userName;
        std::optional<std::string> tabTitle;
    };
    // Only the cards that hold a name input or may be given one are looked at, in id order.
    std::set<std::string> candidates;
    for (const auto& [at, key] : store_.cardsOfKind(namedCards_))
        candidates.insert(key);
    for (const auto& [key, row] : joined)
        candidates.insert(key);
    for (const auto& [key, holder] : holders)
        candidates.insert(key);
    std::map<std::string, Inputs> changed;
    for (const std::string& key : candidates) {
        const SessionSnapshot* found = store_.card(key);
        if (found == nullptr)
            continue;
        const SessionSnapshot& card = *found;
        const auto row = joined.find(key);
        const auto tabID = HerdrChannel::tabID(card, row == joined.end() ? nullptr : &row->second,
                                               links_.desktopHosted(card));
        Inputs inputs;
        if (tabID)
            inputs.tabLabel = tabRoster_.label(*tabID);
        if (row != joined.end())
            inputs.terminalTitle = row->second.terminalTitleStripped;
        if (const auto held = holders.find(key); held != holders.end())
            if (const auto record = records.find(held->second); record != records.end())
                inputs.userName = record->second.name;
        inputs.tabTitle = links_.tabTitles->titleOf(card);
        if (inputs.tabLabel != card.herdrTabLabel || inputs.terminalTitle != card.herdrTerminalTitle ||
            inputs.userName != card.userDisplayName || inputs.tabTitle != card.terminalTabTitle)
            changed.emplace(key, std::move(inputs));
    }
    if (changed.empty())
        return;
    std::set<std::string> keys;
    for (const auto& [key, inputs] : changed)
        keys.insert(key);
    store_.update(keys, [&](const std::string& key, SessionSnapshot& card) {
        Inputs& inputs = changed.at(key);
        card.herdrTabLabel = std::move(inputs.tabLabel);
        card.herdrTerminalTitle = std::move(inputs.terminalTitle);
        card.userDisplayName = std::move(inputs.userName);
        card.terminalTabTitle = std::move(inputs.tabTitle);
    });
}

} // namespace vidav
