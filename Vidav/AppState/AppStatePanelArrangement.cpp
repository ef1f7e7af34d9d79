// The user's layout of the panel on the state: the keys a card is pinned, homed and ordered by, its natural
// group, and the writes of a card drop. The stores in the settings are the record; the fields are copies
// reloaded after every write.
#include "Vidav/AppState/AppState.h"

#include "Vidav/AppState/ReplaceIfChanged.h"

#include "Vidav/Claudechat/AppCardKeys.h"
#include "ZovirOrez/SessionList/PanelGrouping.h"
#include "ZovirOrez/SessionList/PanelPinsStore.h"
#include "ZovirOrez/SessionList/PanelStoreData.h"
#include "ZovirOrez/Status/StatusDriverRouting.h"

#include <algorithm>

namespace vidav {

PanelPins AppState::loadPanelPins(const SettingsBackend& defaults) {
    return PanelPins{PanelPinsStore::list(PanelPinsStore::workspacesKey, defaults),
                     PanelPinsStore::list(PanelPinsStore::sessionsKey, defaults)};
}

void AppState::setPanelPins(PanelPins pins) {
    if (replaceIfChanged(panelPins_, std::move(pins)))
        notify(AppStateField::panelPins);
}

void AppState::setPanelGroupOrder(PanelGroupOrder order) {
    if (replaceIfChanged(panelGroupOrder_, std::move(order)))
        notify(AppStateField::panelGroupOrder);
}

void AppState::setSessionPaneName(const std::string& sessionId, std::optional<std::string> paneName) {
    herdr_->setSessionPaneName(sessionId, std::move(paneName));
}

void AppState::setSessionWorkspaceLabel(const std::string& sessionId, std::optional<std::string> label) {
    herdr_->setSessionWorkspaceLabel(sessionId, std::move(label));
}

std::string AppState::pinKey(const std::string& sessionId, const SessionSnapshot& session) const {
    if (auto key = AppCardKeys::appCardKey(sessionId, session))
        return std::move(*key);
    const auto pane = herdr_->sessionPaneNames().find(sessionId);
    return sessionPinKey(pane == herdr_->sessionPaneNames().end() ? std::nullopt
                                                                  : std::optional<std::string>(pane->second),
                         session.cwd, session.source);
}

std::optional<std::string> AppState::pinKey(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return std::nullopt;
    return pinKey(sessionId, card->second);
}

std::map<std::string, std::string> AppState::panelPinKeys() const {
    std::map<std::string, std::string> keys;
    for (const auto& [id, card] : sessions_)
        keys.emplace(id, pinKey(id, card));
    return keys;
}

std::set<std::string> AppState::pinnedSessionIds() const {
    std::set<std::string> pinned;
    if (panelPins_.pinnedSessions.empty())
        return pinned;
    const std::set<std::string> keys(panelPins_.pinnedSessions.begin(), panelPins_.pinnedSessions.end());
    for (const auto& [id, key] : panelPinKeys()) {
        if (keys.contains(key))
            pinned.insert(id);
    }
    return pinned;
}

const PanelGroups& AppState::panelGroups(const std::set<std::string>& hidden) {
    return panelFold_->groups(hidden);
}

const std::vector<std::string>& AppState::needsYouIds(const std::set<std::string>& hidden) {
    return panelFold_->needsYouIds(hidden);
}

std::optional<std::string> AppState::naturalGroupLabel(const std::string& sessionId) {
    return panelFold_->naturalGroupLabel(sessionId, hiddenSessionIds());
}

void AppState::moveCard(const std::string& sessionId, const std::string& key, const std::string& from,
                        const std::string& to, std::optional<std::size_t> seat,
                        const std::vector<std::string>& amongDrawn, SettingsBackend& defaults) {
    const auto orderKey = [this](const std::string& id) { return appCards_->appCardKey(id).value_or(id); };
    const std::string cardKey = orderKey(sessionId);
    if (from != to) {
        PanelCardOrderStore::save(defaults, PanelCardOrderStore::load(defaults).removing(cardKey, from));
        const PanelCardHomes homes = PanelCardHomeStore::load(defaults);
        PanelCardHomeStore::save(defaults, to == naturalGroupLabel(sessionId) ? homes.releasing(key)
                                                                              : homes.moving(key, to));
    }
    if (!seat) {
        PanelCardOrderStore::save(defaults, PanelCardOrderStore::load(defaults).appended(cardKey, to));
    } else {
        std::vector<std::string> drawnKeys;
        drawnKeys.reserve(amongDrawn.size());
        for (const auto& id : amongDrawn)
            drawnKeys.push_back(orderKey(id));
        PanelCardOrderStore::save(defaults,
                                  PanelCardOrderStore::load(defaults).moved(cardKey, to, *seat, drawnKeys));
    }
    reloadPanelArrangement(defaults);
}

void AppState::releaseCardHome(const std::string& sessionId, SettingsBackend& defaults) {
    const auto key = pinKey(sessionId);
    if (!key)
        return;
    const auto home = panelCardHomes_.home(*key);
    if (!home)
        return;
    PanelCardHomeStore::save(defaults, PanelCardHomeStore::load(defaults).releasing(*key));
    PanelCardOrderStore::save(defaults, PanelCardOrderStore::load(defaults).removing(
                                            appCards_->appCardKey(sessionId).value_or(sessionId), *home));
    reloadPanelArrangement(defaults);
}

void AppState::reloadPanelArrangement(const SettingsBackend& defaults) {
    if (replaceIfChanged(panelCardOrder_, PanelCardOrderStore::load(defaults)))
        notify(AppStateField::panelCardOrder);
    if (replaceIfChanged(panelCardHomes_, PanelCardHomeStore::load(defaults)))
        notify(AppStateField::panelCardHomes);
}

} // namespace vidav
