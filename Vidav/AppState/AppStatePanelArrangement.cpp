// The user's layout of the panel on the state: the keys a card is pinned, homed and ordered by, its natural
// group, and the writes of a card drop. The stores in the settings are the record; the fields are copies
// reloaded after every write.
#include "Vidav/AppState/AppState.h"

#include "Vidav/AppState/ReplaceIfChanged.h"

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
    if (session.source == "claudechat" || session.source == "virare")
        return sessionId;
    if (const auto thread = services_.desktopChat->codexAppThreadId(sessionId, session))
        return std::string(StatusDriverRouting::codexAppSessionPrefix) + *thread;
    const auto pane = sessionPaneNames().find(sessionId);
    return sessionPinKey(pane == sessionPaneNames().end() ? std::nullopt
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

std::optional<std::string> AppState::appCardKey(const std::string& sessionId) const {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return std::nullopt;
    if (card->second.source == "claudechat" || card->second.source == "virare")
        return sessionId;
    if (const auto thread = services_.desktopChat->codexAppThreadId(sessionId, card->second))
        return std::string(StatusDriverRouting::codexAppSessionPrefix) + *thread;
    return std::nullopt;
}

std::map<std::string, std::string> AppState::panelCardOrderKeys() const {
    std::map<std::string, std::string> keys;
    for (const auto& [id, card] : sessions_) {
        if (const auto key = appCardKey(id))
            keys.emplace(id, *key);
    }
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

namespace {

std::optional<std::string> arrangementLookup(const std::map<std::string, std::string>& map,
                                             const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional<std::string>(found->second);
}

/// Replaces `stored` when it differs; true when it did.
template <typename Value> bool memoTakeIfDifferent(Value& stored, const Value& value) {
    if (stored == value)
        return false;
    stored = value;
    return true;
}

} // namespace

bool AppState::refreshPanelGroupFacts(const std::string& sessionId, const SessionSnapshot& card,
                                      bool candidate, PanelGroupCardFacts& facts) const {
    // Compared in place first: an event that changes none of the folded facts allocates nothing here.
    const auto pane = sessionPaneNames().find(sessionId);
    const auto label = sessionWorkspaceLabels().find(sessionId);
    auto thread = services_.desktopChat->codexAppThreadId(sessionId, card);
    const auto sameOptional = [](const std::optional<std::string>& held, const auto& found, const auto& map) {
        return found == map.end() ? !held.has_value() : held == found->second;
    };
    const TimePoint clockReference = panelClockReference(card);
    const bool unseenFailure = card.holdsUnseenFailure();
    if (facts.candidate == candidate && facts.source == card.source && facts.cwd == card.cwd &&
        facts.termBundleId == card.termBundleId && facts.status == card.status &&
        facts.flareSuppressed == card.flareSuppressed && facts.unseenFailure == unseenFailure &&
        facts.clockReference == clockReference && sameOptional(facts.paneName, pane, sessionPaneNames()) &&
        sameOptional(facts.workspaceLabel, label, sessionWorkspaceLabels()) &&
        facts.codexAppThread == thread && !facts.pinKey.empty())
        return false;
    facts.candidate = candidate;
    facts.source = card.source;
    if (facts.cwd != card.cwd || facts.pinKey.empty())
        facts.folder = PanelGrouping::folderPlace(card.cwd);
    facts.cwd = card.cwd;
    facts.termBundleId = card.termBundleId;
    facts.status = card.status;
    facts.flareSuppressed = card.flareSuppressed;
    facts.unseenFailure = unseenFailure;
    facts.clockReference = clockReference;
    facts.paneName = arrangementLookup(sessionPaneNames(), sessionId);
    facts.workspaceLabel = arrangementLookup(sessionWorkspaceLabels(), sessionId);
    facts.codexAppThread = std::move(thread);
    facts.pinKey = pinKey(sessionId, card);
    facts.orderKey = appCardKey(sessionId).value_or(sessionId);
    return true;
}

std::vector<PanelGroupMember> AppState::panelGroupMembers(const std::set<std::string>& hidden,
                                                          bool keyed) const {
    // The memo holds exactly the cards of `sessions_` after panelGroups, in the same order.
    std::vector<PanelGroupMember> members;
    members.reserve(sessions_.size());
    auto facts = panelGroupsMemo_.cards.begin();
    for (const auto& [id, card] : sessions_) {
        const auto& each = (facts++)->second;
        if (!each.candidate || hidden.contains(id))
            continue;
        const std::string* workspace = each.workspaceLabel ? &*each.workspaceLabel : nullptr;
        if (keyed)
            members.push_back({&id, &card, workspace, &each.pinKey, &each.orderKey, &each.folder});
        else
            members.push_back({&id, &card, workspace, nullptr, nullptr, &each.folder});
    }
    return members;
}

const PanelGroups& AppState::panelGroups(const std::set<std::string>& hidden) {
    auto& memo = panelGroupsMemo_;
    if (refreshPanelGroupsMemo(hidden) || !memo.groups)
        // A cooling card stays in the needs-you list, placed by its frozen snapshot.
        memo.groups =
            PanelGrouping::derivePanelGroups(panelGroupMembers(hidden, true), resolution_->coolingSnapshots(),
                                             panelPins_, panelGroupOrder_, panelCardOrder_, panelCardHomes_);
    return *memo.groups;
}

std::vector<std::string> AppState::needsYouIds(const std::set<std::string>& hidden) {
    auto& memo = panelGroupsMemo_;
    (void)refreshPanelGroupsMemo(hidden);
    if (memo.groups)
        return memo.groups->pinned;
    // The same list the fold starts with, from the waiting cards alone rather than every card.
    const SessionMap cooling = resolution_->coolingSnapshots();
    std::vector<std::pair<const std::string*, const SessionSnapshot*>> needsYou;
    for (const std::string& id : memo.needsInput)
        if (!hidden.contains(id) && !cooling.contains(id))
            needsYou.emplace_back(&id, &sessions_.at(id));
    for (const auto& [id, frozen] : cooling) {
        const auto facts = memo.cards.find(id);
        if (facts != memo.cards.end() && facts->second.candidate && !hidden.contains(id))
            needsYou.emplace_back(&id, &frozen);
    }
    PanelGrouping::orderNeedsYou(needsYou);
    std::vector<std::string> ids;
    ids.reserve(needsYou.size());
    for (const auto& [id, card] : needsYou)
        ids.push_back(*id);
    return ids;
}

bool AppState::refreshPanelGroupsMemo(const std::set<std::string>& hidden) {
    auto& memo = panelGroupsMemo_;
    bool changed = false;
    changed |= memoTakeIfDifferent(memo.hidden, hidden);
    changed |= memoTakeIfDifferent(memo.pins, panelPins_);
    changed |= memoTakeIfDifferent(memo.groupOrder, panelGroupOrder_);
    changed |= memoTakeIfDifferent(memo.cardOrder, panelCardOrder_);
    changed |= memoTakeIfDifferent(memo.cardHomes, panelCardHomes_);
    changed |= memoTakeIfDifferent(memo.coolingGeneration, resolution_->rowsGeneration());

    // The facts read the pane names and workspace labels beside the cards: when those change, every card's
    // facts are looked at again; otherwise only the cards written since the last look.
    CardChanges cards = cardChanges_.take(CardChangeTracker::Reader::panelGroups, sessions_);
    if (memoTakeIfDifferent(memo.paneNames, sessionPaneNames()) |
        memoTakeIfDifferent(memo.workspaceLabels, sessionWorkspaceLabels()))
        cards.addAll();
    const auto refreshFacts = [&](const std::string& id, const SessionSnapshot& card,
                                  PanelGroupCardFacts& facts) {
        const bool candidate = !card.archived || card.status == AgentActivity::needsInput;
        changed |= refreshPanelGroupFacts(id, card, candidate, facts);
        if (candidate && card.status == AgentActivity::needsInput)
            memo.needsInput.insert(id);
        else
            memo.needsInput.erase(id);
    };
    if (cards.all()) {
        // Both maps are ordered by id: one merge walk drops the facts of cards that left and keys new ones.
        auto facts = memo.cards.begin();
        for (const auto& [id, card] : sessions_) {
            while (facts != memo.cards.end() && facts->first < id) {
                memo.needsInput.erase(facts->first);
                facts = memo.cards.erase(facts);
                changed = true;
            }
            if (facts == memo.cards.end() || facts->first != id) {
                facts = memo.cards.emplace_hint(facts, id, PanelGroupCardFacts{});
                changed = true;
            }
            refreshFacts(id, card, facts->second);
            ++facts;
        }
        if (facts != memo.cards.end()) {
            for (auto gone = facts; gone != memo.cards.end(); ++gone)
                memo.needsInput.erase(gone->first);
            memo.cards.erase(facts, memo.cards.end());
            changed = true;
        }
    } else {
        cards.visit(
            sessions_,
            [&](const std::string& id, const SessionSnapshot& card) {
                const auto [facts, added] = memo.cards.try_emplace(id);
                changed |= added;
                refreshFacts(id, card, facts->second);
            },
            [&](const std::string& id) {
                memo.needsInput.erase(id);
                changed |= memo.cards.erase(id) > 0;
            });
    }
    // The fold is made again when next asked for.
    if (changed)
        memo.groups.reset();
    return changed;
}

std::optional<std::string> AppState::naturalGroupLabel(const std::string& sessionId) {
    const auto hidden = hiddenSessionIds();
    (void)panelGroups(hidden); // brings every card's facts up to date
    // No pins, pin keys, order or homes: the group the card would fall into by itself.
    const auto groups = PanelGrouping::derivePanelGroups(panelGroupMembers(hidden, false), {},
                                                         PanelPins::none(), PanelGroupOrder::none(),
                                                         PanelCardOrder::none(), PanelCardHomes::none());
    for (const auto& group : groups.groups) {
        if (std::find(group.ids.begin(), group.ids.end(), sessionId) != group.ids.end())
            return group.header;
    }
    return std::nullopt;
}

void AppState::moveCard(const std::string& sessionId, const std::string& key, const std::string& from,
                        const std::string& to, std::optional<std::size_t> seat,
                        const std::vector<std::string>& amongDrawn, SettingsBackend& defaults) {
    const auto orderKey = [this](const std::string& id) { return appCardKey(id).value_or(id); };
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
                                            appCardKey(sessionId).value_or(sessionId), *home));
    reloadPanelArrangement(defaults);
}

void AppState::reloadPanelArrangement(const SettingsBackend& defaults) {
    if (replaceIfChanged(panelCardOrder_, PanelCardOrderStore::load(defaults)))
        notify(AppStateField::panelCardOrder);
    if (replaceIfChanged(panelCardHomes_, PanelCardHomeStore::load(defaults)))
        notify(AppStateField::panelCardHomes);
}

} // namespace vidav
