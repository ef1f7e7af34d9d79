#include "Vidav/AppState/AppState.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/Text.h"

namespace vidav {

std::string AppState::sessionNameKey(const std::string& source, const std::optional<std::string>& cwd,
                                     const std::optional<std::string>& capturedPaneID) {
    if (capturedPaneID && !capturedPaneID->empty())
        return std::string("pane:") + *capturedPaneID;
    return source + "|" + cwd.value_or("");
}

std::optional<std::string> AppState::sessionNameKey(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return std::nullopt;
    if (auto key = appCardKey(sessionId))
        return key;
    // A session inside the desktop chat app may have inherited a herdr pane it does not sit in.
    const auto& environment = card->second.capturedEnvironment;
    const auto pane = environment.find("HERDR_PANE_ID");
    const bool paneCounts =
        pane != environment.end() && !DesktopChatHosts::isClaudeDesktopHostedCard(card->second);
    return sessionNameKey(card->second.source, card->second.cwd,
                          paneCounts ? std::optional<std::string>(pane->second) : std::nullopt);
}

void AppState::commitRename(const std::string& sessionId, std::string_view text, SettingsBackend& defaults) {
    const auto nameKey = sessionNameKey(sessionId);
    if (!nameKey)
        return;
    const std::string name = trimmed(text);
    const auto rows = rosterRowsBySession();
    const SessionNameStore::Records records = sessionNamesMigratingAppCards(defaults);
    const std::vector<SessionNameClaimant> claimants = sessionNameClaimants(rows);
    std::optional<std::string> heldKey;
    if (!records.empty()) {
        const auto holders = SessionNameStore::holders(records, claimants);
        if (const auto held = holders.find(sessionId); held != holders.end())
            heldKey = held->second;
    }

    if (name.empty()) {
        // Clearing touches no herdr tab: the tab keeps whatever it shows.
        if (heldKey)
            SessionNameStore::clear(*heldKey, defaults);
        if (sessions_.at(sessionId).userDisplayName) {
            updateSessions([&](SessionMap& cards) { cards.at(sessionId).userDisplayName.reset(); });
            scheduleSave();
        }
        return;
    }
    const auto held = heldKey ? records.find(*heldKey) : records.end();
    if (held != records.end()) {
        if (canonicallyEqual(held->second.name, name) && held->second.lastLabel &&
            canonicallyEqual(*held->second.lastLabel, name))
            return;
    } else {
        const auto pane = sessionPaneNames().find(sessionId);
        const auto paneName =
            pane == sessionPaneNames().end() ? std::nullopt : std::optional<std::string_view>(pane->second);
        if (canonicallyEqual(sessions_.at(sessionId).resolvedCardTitle(paneName).title, name))
            return;
    }

    const auto claimant = std::ranges::find_if(
        claimants, [&](const SessionNameClaimant& each) { return each.sessionID == sessionId; });
    SessionNameRecord record{.name = name, .updatedAt = clock_(), .sessionID = sessionId};
    if (claimant != claimants.end() && claimant->tabID) {
        record.tabID = claimant->tabID;
        record.lastLabel = tabRoster().label(*claimant->tabID);
    }

    // The held key; else the card's own key when it is free and the card would hold it there; else a key
    // of this session alone, so the name does not take over another card's.
    std::string storeKey = "session:" + sessionId;
    if (heldKey) {
        storeKey = *heldKey;
    } else if (!records.contains(*nameKey)) {
        SessionNameStore::Records trial = records;
        trial.insert_or_assign(*nameKey, record);
        const auto holders = SessionNameStore::holders(trial, claimants);
        if (const auto holder = holders.find(sessionId);
            holder != holders.end() && holder->second == *nameKey)
            storeKey = *nameKey;
    }
    auto stored = SessionNameStore::all(defaults);
    stored.insert_or_assign(storeKey, record);
    SessionNameStore::write(stored, defaults);
    if (sessions_.at(sessionId).userDisplayName != name) {
        updateSessions([&](SessionMap& cards) { cards.at(sessionId).userDisplayName = name; });
        scheduleSave();
    }

    // Only a tab the card has to itself takes its name: renaming a shared tab would name the others too.
    if (appCardKey(sessionId))
        return;
    const auto row = rows.find(sessionId);
    if (row == rows.end() || !row->second.tabID || tabRoster().paneCount(*row->second.tabID) != 1)
        return;
    performTabRename(*row->second.tabID, name, storeKey, defaults);
}

void AppState::performTabRename(const std::string& tabID, const std::string& label,
                                const std::string& storeKey, SettingsBackend& defaults) {
    const auto path = witnessSocketPath();
    if (!path) {
        log("AppState", "tab.rename skipped for " + tabID + " \u2014 no herdr socket; zidize name stands");
        return;
    }
    herdr_->runHerdrRequest(HerdrChannel::RequestKind::rename,
                            [clients = services_.herdrClients, path = *path, tabID, label, storeKey,
                             defaults = &defaults, queue = &mainQueue_, alive = alive_, this] {
                                bool renamed = false;
                                if (const auto client = clients(path, herdrRenameTimeoutSeconds))
                                    renamed = client->renameTab(tabID, label).has_value();
                                queue->post([alive, this, renamed, tabID, label, storeKey, defaults] {
                                    if (!*alive)
                                        return;
                                    if (!renamed) {
                                        // The name stands on the card and in the store; the tab keeps its
                                        // label.
                                        log("AppState",
                                            "tab.rename refused for " + tabID + " \u2014 zidize name stands");
                                        return;
                                    }
                                    if (auto record = SessionNameStore::record(storeKey, *defaults)) {
                                        record->lastLabel = label;
                                        record->updatedAt = clock_();
                                        auto records = SessionNameStore::all(*defaults);
                                        records.insert_or_assign(storeKey, std::move(*record));
                                        SessionNameStore::write(records, *defaults);
                                    }
                                    herdr_->noteTabRenamed(tabID, label);
                                });
                            });
}

void AppState::applyStoredSessionNames(const std::vector<std::string>& ids) {
    const auto records = sessionNamesMigratingAppCards(settings_);
    if (records.empty() || ids.empty())
        return;
    const auto holders = SessionNameStore::holders(records, sessionNameClaimants(rosterRowsBySession()));
    bool named = false;
    for (const auto& id : ids) {
        const auto held = holders.find(id);
        if (held == holders.end())
            continue;
        const std::string& name = records.at(held->second).name;
        if (sessions_.at(id).userDisplayName != name)
            named = true;
    }
    if (!named)
        return;
    updateSessions([&](SessionMap& cards) {
        for (const auto& id : ids)
            if (const auto held = holders.find(id); held != holders.end())
                cards.at(id).userDisplayName = records.at(held->second).name;
    });
}

} // namespace vidav
