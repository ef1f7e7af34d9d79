#include "Vidav/Card/CardNameChannel.h"

#include "ZovirOrez/Session/HeadlessRun.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <utility>

namespace vidav {

CardNameChannel::CardNameChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

void CardNameChannel::log(const std::string& line) const {
    links_.chores->log(StateChores::stateCategory, line);
}

std::string CardNameChannel::nameKey(const std::string& source, const std::optional<std::string>& cwd,
                                     const std::optional<std::string>& capturedPaneID) {
    if (capturedPaneID && !capturedPaneID->empty())
        return std::string("pane:") + *capturedPaneID;
    return source + "|" + cwd.value_or("");
}

std::optional<std::string> CardNameChannel::nameKey(const std::string& sessionId) const {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card)
        return std::nullopt;
    if (auto key = links_.appCards->appCardKey(sessionId))
        return key;
    // A session inside the desktop chat app may have inherited a herdr pane it does not sit in.
    const auto& environment = card->capturedEnvironment;
    const auto pane = environment.find("HERDR_PANE_ID");
    const bool paneCounts = pane != environment.end() && !links_.desktopHosted(*card);
    return nameKey(card->source, card->cwd,
                   paneCounts ? std::optional<std::string>(pane->second) : std::nullopt);
}

std::vector<SessionNameClaimant> CardNameChannel::claimants(const RowsBySession& rows) const {
    const std::set<std::string> hidden = links_.chores->hiddenSessionIds();
    std::vector<SessionNameClaimant> claimants;
    claimants.reserve(store_.cards().size());
    for (const auto& [id, card] : store_.cards()) {
        auto key = nameKey(id);
        if (!key)
            continue;
        const auto row = rows.find(id);
        auto tabID = HerdrTabRenames::tabID(card, row == rows.end() ? nullptr : &row->second,
                                            links_.desktopHosted(card));
        claimants.push_back(SessionNameClaimant{
            .sessionID = id,
            .key = std::move(*key),
            .isActive = !card.isTombstone && !card.exitSealed && !card.archived,
            .tabID = std::move(tabID),
            .startTime = card.startTime,
            .paneID = row == rows.end() ? std::nullopt : std::optional<std::string>(row->second.paneID),
            .isQuiet = HeadlessRun::isHeadless(card) || hidden.contains(id),
            .keyIsTheCard = links_.appCards->appCardKey(id).has_value()});
    }
    return claimants;
}

SessionNameStore::Records CardNameChannel::namesMigratingAppCards(SettingsBackend& defaults) const {
    SessionNameStore::Records records = SessionNameStore::all(defaults);
    if (records.empty())
        return records;
    std::vector<SessionNameStore::AppCardMove> moves;
    std::set<std::string> terminalSeats;
    for (const auto& [id, card] : store_.cards()) {
        std::optional<std::string> pane;
        if (!links_.desktopHosted(card))
            if (const auto captured = card.capturedEnvironment.find("HERDR_PANE_ID");
                captured != card.capturedEnvironment.end())
                pane = captured->second;
        std::string seat = nameKey(card.source, card.cwd, pane);
        const std::optional<std::string> cardKey = links_.appCards->appCardKey(id);
        if (!cardKey) {
            terminalSeats.insert(std::move(seat));
            continue;
        }
        std::set<std::string> owners{id, *cardKey};
        if (const auto thread = links_.codexAppThread(id, card))
            owners.insert(*thread);
        moves.push_back({*cardKey, std::move(seat), std::move(owners), card.startTime});
    }
    if (moves.empty())
        return records;
    SessionNameStore::Records moved = SessionNameStore::migrated(records, std::move(moves), terminalSeats);
    if (moved != records)
        SessionNameStore::write(moved, defaults);
    return moved;
}

void CardNameChannel::reconcileStoredNames(
    SettingsBackend& defaults, std::optional<TimePoint> notNewerThan,
    const std::function<std::optional<std::string>(const std::string&)>& observedLabel) {
    const SessionNameStore::Records snapshot = SessionNameStore::all(defaults);
    const auto remember = [&](const std::string& key, SessionNameRecord record, const std::string& label) {
        auto records = SessionNameStore::all(defaults);
        record.lastLabel = label;
        records.insert_or_assign(key, std::move(record));
        SessionNameStore::write(records, defaults);
    };
    for (const auto& [key, record] : snapshot) {
        if (!record.tabID)
            continue;
        const auto label = observedLabel(*record.tabID);
        if (!label || (notNewerThan && record.updatedAt > *notNewerThan))
            continue;
        if (!record.lastLabel) {
            remember(key, record, *label);
        } else if (canonicallyEqual(*label, *record.lastLabel)) {
            continue;
        } else if (canonicallyEqual(*label, record.name)) {
            remember(key, record, *label);
        } else {
            // The tab was renamed outside the application: the name it was given no longer stands.
            SessionNameStore::clear(key, defaults);
        }
    }
}

void CardNameChannel::commitRename(const std::string& sessionId, std::string_view text,
                                   SettingsBackend& defaults) {
    const auto ownKey = nameKey(sessionId);
    if (!ownKey)
        return;
    const std::string name = trimmed(text);
    const auto rows = links_.herdr->rosterRowsBySession();
    const SessionNameStore::Records records = namesMigratingAppCards(defaults);
    const std::vector<SessionNameClaimant> everyClaimant = claimants(rows);
    std::optional<std::string> heldKey;
    if (!records.empty()) {
        const auto holders = SessionNameStore::holders(records, everyClaimant);
        if (const auto held = holders.find(sessionId); held != holders.end())
            heldKey = held->second;
    }
    const auto setOwnName = [&](std::optional<std::string> value) {
        if (store_.card(sessionId)->userDisplayName == value)
            return;
        store_.update({sessionId}, [&](const std::string&, SessionSnapshot& card) {
            card.userDisplayName = std::move(value);
        });
        links_.chores->scheduleSave();
    };

    if (name.empty()) {
        // Clearing touches no herdr tab: the tab keeps whatever it shows.
        if (heldKey)
            SessionNameStore::clear(*heldKey, defaults);
        setOwnName(std::nullopt);
        return;
    }
    const auto held = heldKey ? records.find(*heldKey) : records.end();
    if (held != records.end()) {
        if (canonicallyEqual(held->second.name, name) && held->second.lastLabel &&
            canonicallyEqual(*held->second.lastLabel, name))
            return;
    } else {
        const auto& paneNames = links_.herdr->sessionPaneNames();
        const auto pane = paneNames.find(sessionId);
        const auto paneName =
            pane == paneNames.end() ? std::nullopt : std::optional<std::string_view>(pane->second);
        if (canonicallyEqual(store_.card(sessionId)->resolvedCardTitle(paneName).title, name))
            return;
    }

    const auto claimant = std::ranges::find_if(
        everyClaimant, [&](const SessionNameClaimant& each) { return each.sessionID == sessionId; });
    SessionNameRecord record{
        .name = name, .updatedAt = SessionNameStore::storedTime(links_.clock()), .sessionID = sessionId};
    if (claimant != everyClaimant.end() && claimant->tabID) {
        record.tabID = claimant->tabID;
        record.lastLabel = links_.herdr->tabRoster().label(*claimant->tabID);
    }

    // The held key; else the card's own key when it is free and the card would hold it there; else a key
    // of this session alone, so the name does not take over another card's.
    std::string storeKey = "session:" + sessionId;
    if (heldKey) {
        storeKey = *heldKey;
    } else if (!records.contains(*ownKey)) {
        SessionNameStore::Records trial = records;
        trial.insert_or_assign(*ownKey, record);
        const auto holders = SessionNameStore::holders(trial, everyClaimant);
        if (const auto holder = holders.find(sessionId); holder != holders.end() && holder->second == *ownKey)
            storeKey = *ownKey;
    }
    auto stored = SessionNameStore::all(defaults);
    stored.insert_or_assign(storeKey, record);
    SessionNameStore::write(stored, defaults);
    setOwnName(name);

    // Only a tab the card has to itself takes its name: renaming a shared tab would name the others too.
    if (links_.appCards->appCardKey(sessionId))
        return;
    const auto row = rows.find(sessionId);
    if (row == rows.end() || !row->second.tabID ||
        links_.herdr->tabRoster().paneCount(*row->second.tabID) != 1)
        return;
    renameTab(*row->second.tabID, name, storeKey, defaults);
}

void CardNameChannel::renameTab(const std::string& tabID, const std::string& label,
                                const std::string& storeKey, SettingsBackend& defaults) {
    const auto path = links_.herdr->witnessSocketPath();
    if (!path) {
        log("tab.rename skipped for " + tabID + " \u2014 no herdr socket; zidize name stands");
        return;
    }
    links_.herdr->runRenameRequest([clients = links_.herdrClients, path = *path, tabID, label, storeKey,
                                    defaults = &defaults, queue = links_.mainQueue, alive = links_.alive,
                                    this] {
        bool renamed = false;
        if (const auto client = clients(path, tabRenameTimeoutSeconds))
            renamed = client->renameTab(tabID, label).has_value();
        queue->post([alive, this, renamed, tabID, label, storeKey, defaults] {
            if (!*alive)
                return;
            if (!renamed) {
                // The name stands on the card and in the store; the tab keeps its label.
                log("tab.rename refused for " + tabID + " \u2014 zidize name stands");
                return;
            }
            if (auto record = SessionNameStore::record(storeKey, *defaults)) {
                record->lastLabel = label;
                record->updatedAt = SessionNameStore::storedTime(links_.clock());
                auto records = SessionNameStore::all(*defaults);
                records.insert_or_assign(storeKey, std::move(*record));
                SessionNameStore::write(records, *defaults);
            }
            links_.herdr->noteTabRenamed(tabID, label);
        });
    });
}

void CardNameChannel::applyStoredNames(const std::vector<std::string>& ids) {
    const auto records = namesMigratingAppCards(*links_.settings);
    if (records.empty() || ids.empty())
        return;
    const auto holders = SessionNameStore::holders(records, claimants(links_.herdr->rosterRowsBySession()));
    // Every card of `ids` that holds a name takes it, in one write, once one of them would change.
    std::set<std::string> holding;
    bool changes = false;
    for (const auto& id : ids) {
        const auto held = holders.find(id);
        if (held == holders.end())
            continue;
        holding.insert(id);
        const SessionSnapshot* card = store_.card(id);
        changes = changes || (card && card->userDisplayName != records.at(held->second).name);
    }
    if (!changes)
        return;
    store_.update(holding, [&](const std::string& id, SessionSnapshot& card) {
        card.userDisplayName = records.at(holders.at(id)).name;
    });
}

} // namespace vidav
