// The herdr witness on the application's side: its events applied to the cards, and the join of herdr's
// rows to card keys that every per-card herdr fact reads.
#include "Vidav/AppState/AppState.h"

#include "ZovirOrez/AccountUsage/AccountTag.h"
#include "ZovirOrez/Codex/CodexVisibility.h"
#include "ZovirOrez/Platform/ProcessInfo.h"
#include "ZovirOrez/Session/CodexTerminalRuleCard.h"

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

} // namespace

// ---- Starting and stopping ----

void AppState::startWitnessSubscriber() {
    if (witnessSubscriber_)
        return;
    HerdrWitnessSubscriber::Options options;
    options.socketPath = [this] { return witnessSocketPath(); };
    options.clock = VidavClock::system();
    options.constants = StatusConstants::standard;
    // Whatever thread the subscriber reports on, the event is applied on the main thread while the state
    // lives.
    options.onEvent = [queue = &mainQueue_, alive = alive_, this](HerdrWitnessSubscriber::Event event) {
        queue->post([alive, this, event = std::move(event)] {
            if (*alive)
                applyWitnessEvent(event);
        });
    };
    options.tickInterval = 1.0;
    options.resyncInterval = 30.0;
    witnessSubscriber_ = services_.herdrSubscribers(std::move(options));
    if (!witnessSubscriber_)
        return;
    refreshWitnessJoins();
    if (!witnessQueue_)
        witnessQueue_ = std::make_unique<SerialQueue>("herdr-witness");
    witnessQueue_->async([subscriber = witnessSubscriber_] { subscriber->start(); });
}

void AppState::stopWitnessSubscriber() {
    if (!witnessSubscriber_)
        return;
    auto subscriber = std::exchange(witnessSubscriber_, nullptr);
    witnessQueue_->async([subscriber = std::move(subscriber)] { subscriber->stop(); });
}

void AppState::waitForWitnessQueue() {
    if (witnessQueue_)
        witnessQueue_->waitUntilIdle();
}

std::optional<std::string> AppState::witnessSocketPath() const {
    return witnessSocketPaths_.resolve(services_.herdrSocketPath);
}

// ---- Events ----

void AppState::applyWitnessEvent(const HerdrWitnessSubscriber::Event& event) {
    using Subscriber = HerdrWitnessSubscriber;
    if (const auto* sample = std::get_if<Subscriber::Sample>(&event)) {
        const auto target =
            claudeAgentListLiveCarrier(claudeAgentListCarrierKeys(sample->sessionID), sample->sessionID);
        if (!target)
            return;
        WitnessSample reading = sample->reading;
        const SessionSnapshot& card = sessions_.at(*target);
        // Neither a daemon's Codex nor the desktop chat app shows its agent in the pane herdr reads.
        if (herdrDaemonHosted(card, *target) || DesktopChatHosts::isClaudeDesktopHostedCard(card))
            reading = WitnessSample{WitnessSample::PaneStatus::unknown, false};
        const bool localCodexTerminal = CodexTerminalRule::isLocalCodexTerminalCard(card, *target);
        promptInput(StatusInput::witnessSample(reading), *target);
        using Status = WitnessSample::PaneStatus;
        if ((reading.status == Status::idle || reading.status == Status::working ||
             reading.status == Status::done) &&
            !localCodexTerminal)
            resolveOrphanPermissions(*target, "witness-" + std::string(herdrStatusName(reading.status)));
        return;
    }
    if (const auto* usable = std::get_if<Subscriber::Usable>(&event)) {
        assign(AppStateField::herdrWitnessUsable, herdrWitnessUsable_, std::optional<bool>(usable->value));
        if (usable->value)
            return;
        std::vector<std::string> reading;
        for (const auto& [key, card] : sessions_)
            if (card.witnessStatus)
                reading.push_back(key);
        for (const std::string& key : reading)
            if (sessions_.contains(key))
                promptInput(StatusInput::witnessUnusable(), key);
        return;
    }
    if (const auto* roster = std::get_if<Subscriber::Roster>(&event)) {
        std::map<std::string, HerdrWitnessAgent> byPane;
        for (const HerdrWitnessAgent& row : roster->rows)
            byPane.insert_or_assign(row.paneID, row);
        assign(AppStateField::herdrRoster, herdrRosterByPane_, std::move(byPane));
        assign(AppStateField::herdrRoster, herdrRoster_, roster->rows);
        workspaceRoster_.loadedAt.reset();
        refreshWorkspaceLabelsIfNeeded(clock_());
        rebuildSessionWorkspaceLabels(std::nullopt);
        rebuildSessionPaneNames(std::nullopt);
        rebuildSessionHerdrAccounts(std::nullopt);
        markTabRosterStale();
        refreshTabLabelsIfNeeded(clock_());
        rebuildSessionNameInputs(std::nullopt, settings_);
        return;
    }
    if (const auto* renamed = std::get_if<Subscriber::TabRenamed>(&event)) {
        if (const auto tab = tabRoster_.tabsByID.find(renamed->tabID); tab != tabRoster_.tabsByID.end())
            tab->second.label = renamed->label;
        else
            markTabRosterStale();
        reconcileStoredNames(settings_, std::nullopt,
                             [&](const std::string& tabID) -> std::optional<std::string> {
                                 if (tabID == renamed->tabID)
                                     return renamed->label;
                                 return std::nullopt;
                             });
        rebuildSessionNameInputs(std::nullopt, settings_);
        return;
    }
    // Resynced: the labels may have moved under an unchanged roster; the joins have not.
    workspaceRoster_.loadedAt.reset();
    refreshWorkspaceLabelsIfNeeded(clock_());
    markTabRosterStale();
    refreshTabLabelsIfNeeded(clock_());
}

// ---- The join ----

std::vector<HerdrWitnessAgent> AppState::orderedRosterRows() const {
    if (!herdrRoster_.empty())
        return herdrRoster_;
    std::vector<HerdrWitnessAgent> rows;
    rows.reserve(herdrRosterByPane_.size());
    for (const auto& [pane, row] : herdrRosterByPane_)
        rows.push_back(row);
    return rows;
}

bool AppState::isDeadPerZidize(const std::string& sessionId) const {
    for (const std::string& key : claudeAgentListCarrierKeys(sessionId)) {
        const auto card = sessions_.find(key);
        if (card != sessions_.end() && !herdrCardIsDead(card->second))
            return false;
    }
    return true;
}

bool AppState::isClaudeDesktopHostedCard(const std::string& key) const {
    const auto card = sessions_.find(key);
    return card != sessions_.end() && DesktopChatHosts::isClaudeDesktopHostedCard(card->second);
}

bool AppState::herdrJoinProcessLooksAlive(const SessionSnapshot& card) {
    if (!card.cliPid)
        return !card.archived;
    const std::int32_t pid = *card.cliPid;
    if (pid <= 0)
        return true;
    if (const auto stat = ProcessInfo::readStat(pid))
        return !ProcessInfo::isZombie(*stat);
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

std::map<std::string, HerdrWitnessAgent> AppState::rosterRowsBySession() const {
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
    for (const auto& [key, card] : sessions_)
        if (card.source == "claude" && !card.isRemote() && card.claudeAgentListIdentity &&
            card.claudeAgentListIdentity->sessionID)
            censusCarriers[*card.claudeAgentListIdentity->sessionID].insert(key);
    const auto carriersOf = [&](const std::string& sessionID) {
        std::set<std::string> keys;
        if (const auto census = censusCarriers.find(sessionID); census != censusCarriers.end())
            keys = census->second;
        if (sessions_.contains(sessionID))
            keys.insert(sessionID);
        return keys;
    };
    const auto hostedElsewhere = [&](const std::string& key, const SessionSnapshot& card) {
        return herdrDaemonHosted(card, key) || DesktopChatHosts::isClaudeDesktopHostedCard(card);
    };

    // 2. Rows that name a session, the last in roster order first, so the latest row of a session wins.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (!row->sessionID || row->sessionID->empty() || claimed.contains(row->paneID))
            continue;
        const auto target = claudeAgentListLiveCarrier(carriersOf(*row->sessionID), *row->sessionID);
        if (!target || joined.contains(*target))
            continue;
        const auto card = sessions_.find(*target);
        if (card == sessions_.end() || hostedElsewhere(*target, card->second))
            continue;
        join(*target, *row);
    }

    // 3. Cards that captured a pane take its row, or rescue it from a dead session.
    const auto isDeadSession = [&](const std::string& sessionID) {
        for (const std::string& key : carriersOf(sessionID))
            if (const auto card = sessions_.find(key);
                card != sessions_.end() && !herdrCardIsDead(card->second))
                return false;
        return true;
    };
    for (const auto& [key, card] : sessions_) {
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
        if (herdrCardIsDead(card) || session == key || !isDeadSession(session))
            continue;
        if (!paneClaimed) {
            join(key, row);
            continue;
        }
        const auto holder =
            std::ranges::find_if(joined, [&](const auto& entry) { return entry.second.paneID == *pane; });
        if (holder == joined.end() || !isDeadSession(holder->first))
            continue;
        joined.erase(holder);
        join(key, row);
    }

    // 4. Codex cards a managed daemon hosts get a pane only through a proven seat.
    std::vector<CodexPaneSeat::Card> seatCards;
    for (const auto& [key, card] : sessions_)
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

void AppState::rebuildSessionWorkspaceLabels(
    const std::optional<std::map<std::string, HerdrWitnessAgent>>& rows) {
    const auto joined = rows ? *rows : rosterRowsBySession();
    std::map<std::string, std::string> labels;
    for (const auto& [key, row] : joined) {
        if (row.workspaceID.empty())
            continue;
        const auto label = workspaceRoster_.labelsByID.find(row.workspaceID);
        if (label != workspaceRoster_.labelsByID.end() && !label->second.empty())
            labels.emplace(key, label->second);
    }
    assign(AppStateField::sessionWorkspaceLabels, sessionWorkspaceLabels_, std::move(labels));
}

void AppState::rebuildSessionPaneNames(const std::optional<std::map<std::string, HerdrWitnessAgent>>& rows) {
    const auto joined = rows ? *rows : rosterRowsBySession();
    std::map<std::string, std::string> names;
    for (const auto& [key, row] : joined)
        if (auto name = SessionSnapshot::usableHerdrPaneName(row.paneName))
            names.emplace(key, std::move(*name));
    assign(AppStateField::sessionPaneNames, sessionPaneNames_, std::move(names));
}

void AppState::rebuildSessionHerdrAccounts(
    const std::optional<std::map<std::string, HerdrWitnessAgent>>& rows) {
    const auto joined = rows ? *rows : rosterRowsBySession();
    std::map<std::string, std::string> accounts;
    for (const auto& [key, row] : joined)
        if (auto hint = AccountTag::herdrHint(row.tokensLimit))
            accounts.emplace(key, std::move(*hint));
    assign(AppStateField::sessionHerdrAccounts, sessionHerdrAccounts_, std::move(accounts));
}

} // namespace vidav
