#include "Vidav/Visibility/PanelFoldChannel.h"

#include "Vidav/Card/CoolingCards.h"
#include "ZovirOrez/SessionList/PanelGroups.h"

#include <algorithm>
#include <utility>

namespace vidav {

namespace {

std::optional<std::string> lookup(const PanelFoldChannel::Names& names, const std::string& key) {
    const auto found = names.find(key);
    return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
}

/// Replaces `stored` when it differs; true when it did.
template <typename Value> bool takeIfDifferent(Value& stored, const Value& value) {
    if (stored == value)
        return false;
    stored = value;
    return true;
}

} // namespace

PanelFoldChannel::PanelFoldChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

bool PanelFoldChannel::refreshFacts(const std::string& id, const SessionSnapshot& card, bool candidate,
                                    CardFacts& facts) const {
    // Compared in place first: an event that changes none of the folded facts allocates nothing here.
    const Names& paneNames = links_.herdr->sessionPaneNames();
    const Names& workspaceLabels = links_.herdr->sessionWorkspaceLabels();
    const auto pane = paneNames.find(id);
    const auto label = workspaceLabels.find(id);
    auto thread = links_.codexAppThread(id, card);
    const auto sameOptional = [](const std::optional<std::string>& held, const auto& found, const auto& map) {
        return found == map.end() ? !held.has_value() : held == found->second;
    };
    const TimePoint clockReference = panelClockReference(card);
    const bool unseenFailure = card.holdsUnseenFailure();
    if (facts.candidate == candidate && facts.source == card.source && facts.cwd == card.cwd &&
        facts.termBundleId == card.termBundleId && facts.status == card.status &&
        facts.flareSuppressed == card.flareSuppressed && facts.unseenFailure == unseenFailure &&
        facts.clockReference == clockReference && sameOptional(facts.paneName, pane, paneNames) &&
        sameOptional(facts.workspaceLabel, label, workspaceLabels) && facts.codexAppThread == thread &&
        !facts.pinKey.empty())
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
    facts.paneName = lookup(paneNames, id);
    facts.workspaceLabel = lookup(workspaceLabels, id);
    facts.codexAppThread = std::move(thread);
    facts.pinKey = links_.arrangement->pinKey(id, card);
    facts.orderKey = links_.appCards->appCardKey(id).value_or(id);
    return true;
}

std::vector<PanelGroupMember> PanelFoldChannel::members(const std::set<std::string>& hidden,
                                                        bool keyed) const {
    // The kept facts hold exactly the store's cards after `refresh`, in the same order.
    const SessionMap& cards = store_.cards();
    std::vector<PanelGroupMember> members;
    members.reserve(cards.size());
    auto facts = cards_.begin();
    for (const auto& [id, card] : cards) {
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

const PanelGroups& PanelFoldChannel::groups(const std::set<std::string>& hidden) {
    if (refresh(hidden) || !groups_)
        // A cooling card stays in the needs-you list, placed by its frozen snapshot.
        groups_ = PanelGrouping::derivePanelGroups(members(hidden, true), links_.cooling->coolingSnapshots(),
                                                   pins_, groupOrder_, cardOrder_, cardHomes_);
    return *groups_;
}

const std::vector<std::string>& PanelFoldChannel::needsYouIds(const std::set<std::string>& hidden) {
    (void)refresh(hidden);
    if (groups_)
        return groups_->pinned;
    if (needsYou_)
        return *needsYou_;
    // The same list the fold starts with, from the waiting cards alone rather than every card.
    const SessionMap cooling = links_.cooling->coolingSnapshots();
    needsYouCooling_.clear();
    for (const auto& [id, frozen] : cooling)
        needsYouCooling_.insert(id);
    const SessionMap& cards = store_.cards();
    std::vector<std::pair<const std::string*, const SessionSnapshot*>> needsYou;
    for (const std::string& id : needsInput_)
        if (!hidden.contains(id) && !cooling.contains(id))
            needsYou.emplace_back(&id, &cards.at(id));
    for (const auto& [id, frozen] : cooling) {
        const auto facts = cards_.find(id);
        if (facts != cards_.end() && facts->second.candidate && !hidden.contains(id))
            needsYou.emplace_back(&id, &frozen);
    }
    PanelGrouping::orderNeedsYou(needsYou);
    std::vector<std::string>& ids = needsYou_.emplace();
    ++needsYouGeneration_;
    ids.reserve(needsYou.size());
    for (const auto& [id, card] : needsYou)
        ids.push_back(*id);
    return ids;
}

std::optional<std::string> PanelFoldChannel::naturalGroupLabel(const std::string& sessionId,
                                                               const std::set<std::string>& hidden) {
    (void)groups(hidden); // brings every card's facts up to date
    const auto natural = PanelGrouping::derivePanelGroups(members(hidden, false), {}, PanelPins::none(),
                                                          PanelGroupOrder::none(), PanelCardOrder::none(),
                                                          PanelCardHomes::none());
    for (const auto& group : natural.groups) {
        if (std::find(group.ids.begin(), group.ids.end(), sessionId) != group.ids.end())
            return group.header;
    }
    return std::nullopt;
}

bool PanelFoldChannel::refresh(const std::set<std::string>& hidden) {
    bool changed = false;
    changed |= takeIfDifferent(hidden_, hidden);
    changed |= takeIfDifferent(pins_, links_.arrangement->panelPins());
    changed |= takeIfDifferent(groupOrder_, links_.arrangement->panelGroupOrder());
    changed |= takeIfDifferent(cardOrder_, links_.arrangement->panelCardOrder());
    changed |= takeIfDifferent(cardHomes_, links_.arrangement->panelCardHomes());
    changed |= takeIfDifferent(coolingGeneration_, links_.cooling->rowsGeneration());
    // The needs-you list reads only the hidden cards and the cooling ones of these.
    if (changed)
        dropNeedsYou();

    // The facts read the pane names and workspace labels beside the cards: when those change, every card's
    // facts are looked at again; otherwise only the cards written since the last look.
    const SessionMap& cards = store_.cards();
    CardChanges changes = store_.changesFor(CardChangeTracker::Reader::panelGroups);
    // Both are taken, whether or not the first changed.
    const bool paneNamesChanged = takeIfDifferent(paneNames_, links_.herdr->sessionPaneNames());
    const bool workspaceLabelsChanged =
        takeIfDifferent(workspaceLabels_, links_.herdr->sessionWorkspaceLabels());
    if (paneNamesChanged || workspaceLabelsChanged)
        changes.addAll();
    // A card's facts hold the keys of the needs-you order, so the kept list goes when a card in it, or one
    // coming into it or leaving it, changed.
    const auto touchesNeedsYou = [&](const std::string& id) {
        return needsInput_.contains(id) || needsYouCooling_.contains(id);
    };
    const auto refreshCard = [&](const std::string& id, const SessionSnapshot& card, CardFacts& facts) {
        const bool candidate = !card.archived || card.status == AgentActivity::needsInput;
        const bool factsChanged = refreshFacts(id, card, candidate, facts);
        changed |= factsChanged;
        const bool waiting = candidate && card.status == AgentActivity::needsInput;
        if ((factsChanged || waiting != needsInput_.contains(id)) && (waiting || touchesNeedsYou(id)))
            dropNeedsYou();
        if (waiting)
            needsInput_.insert(id);
        else
            needsInput_.erase(id);
    };
    const auto forget = [&](const std::string& id) {
        if (touchesNeedsYou(id))
            dropNeedsYou();
        needsInput_.erase(id);
    };
    if (changes.all()) {
        // Both maps are ordered by id: one merge walk drops the facts of cards that left and keys new ones.
        auto facts = cards_.begin();
        for (const auto& [id, card] : cards) {
            while (facts != cards_.end() && facts->first < id) {
                forget(facts->first);
                facts = cards_.erase(facts);
                changed = true;
            }
            if (facts == cards_.end() || facts->first != id) {
                facts = cards_.emplace_hint(facts, id, CardFacts{});
                changed = true;
            }
            refreshCard(id, card, facts->second);
            ++facts;
        }
        if (facts != cards_.end()) {
            for (auto gone = facts; gone != cards_.end(); ++gone)
                forget(gone->first);
            cards_.erase(facts, cards_.end());
            changed = true;
        }
    } else {
        changes.visit(
            cards,
            [&](const std::string& id, const SessionSnapshot& card) {
                const auto [facts, added] = cards_.try_emplace(id);
                changed |= added;
                refreshCard(id, card, facts->second);
            },
            [&](const std::string& id) {
                forget(id);
                changed |= cards_.erase(id) > 0;
            });
    }
    // The fold is made again when next asked for.
    if (changed && groups_) {
        groups_.reset();
        ++needsYouGeneration_;
    }
    return changed;
}

void PanelFoldChannel::dropNeedsYou() {
    needsYou_.reset();
    ++needsYouGeneration_;
}

} // namespace vidav
