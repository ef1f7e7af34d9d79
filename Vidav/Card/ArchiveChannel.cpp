#include "Vidav/Card/ArchiveChannel.h"

#include "Vidav/Card/AppCardRestores.h"

#include "Vidav/Card/ArchiveUndoVoice.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Support/EnumText.h"

#include <algorithm>
#include <string_view>

namespace vidav {
namespace {

bool listsAsArchivedRow(const SessionSnapshot& card) {
    // A card that waits for the user is drawn in the panel even while archived, so the list leaves it out.
    return card.archived && card.status != AgentActivity::needsInput;
}

std::optional<std::string_view> archivedRowPaneName(const std::map<std::string, std::string>& names,
                                                    const std::string& sessionId) {
    const auto found = names.find(sessionId);
    if (found == names.end())
        return std::nullopt;
    return std::string_view(found->second);
}

/// The offer can still be redeemed on `card`: archived at the offer's time and not waiting for input.
bool redeemableOn(const SessionSnapshot* card, const ArchiveUndoOffer& offer) {
    return card != nullptr && card->archived && card->archivedAt == offer.archivedAt &&
           card->status != AgentActivity::needsInput;
}

} // namespace

ArchiveChannel::ArchiveChannel(CardStore& store, Links links) : store_(store), links_(std::move(links)) {}

std::optional<ArchiveUndoOffer> ArchiveChannel::archive(const std::string& sessionId) {
    if (!links_.archiveCard(sessionId))
        return std::nullopt;
    links_.compactBar->compactBarDidHideSession(sessionId);
    links_.chores->scheduleSave();
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr || !card->archived || !card->archivedAt)
        return std::nullopt;
    return ArchiveUndoOffer{sessionId, *card->archivedAt};
}

void ArchiveChannel::setCandidate(std::optional<ArchiveUndoOffer> offer) {
    store_.publish(AppStateField::archiveUndoCandidate, candidate_, std::move(offer));
}

std::optional<ArchiveUndoOffer> ArchiveChannel::offer() const {
    if (!candidate_ || !redeemableOn(store_.card(candidate_->sessionId), *candidate_))
        return std::nullopt;
    return candidate_;
}

void ArchiveChannel::offerUndo(const std::optional<ArchiveUndoOffer>& offer) {
    if (!offer || offer == candidate_ || !redeemableOn(store_.card(offer->sessionId), *offer))
        return;
    setCandidate(offer);
    const L10n& l10n = L10n::shared();
    std::string announcement = l10n["archive_undo_notice"];
    announcement += " \u00B7 ";
    announcement += l10n["archive_undo_action"];
    ArchiveUndoVoice::post(announcement);
}

void ArchiveChannel::undoLast() {
    const std::optional<ArchiveUndoOffer> redeemed = offer();
    setCandidate(std::nullopt);
    if (!redeemed || !links_.unarchiveCard(redeemed->sessionId))
        return;
    links_.appCards->noteRestored(redeemed->sessionId, links_.clock());
    links_.chores->scheduleSave();
}

void ArchiveChannel::withdrawStale() {
    if (candidate_ && !offer())
        setCandidate(std::nullopt);
}

const std::set<std::string>& ArchiveChannel::listedIds() const {
    const CardChanges changes = store_.changesFor(CardChangeTracker::Reader::archivedRows);
    if (changes.all()) {
        listedIds_.clear();
        for (const auto& [id, card] : store_.cards())
            if (listsAsArchivedRow(card))
                listedIds_.insert(id);
        return listedIds_;
    }
    changes.visit(
        store_.cards(),
        [this](const std::string& id, const SessionSnapshot& card) {
            if (listsAsArchivedRow(card))
                listedIds_.insert(id);
            else
                listedIds_.erase(id);
        },
        [this](const std::string& id) { listedIds_.erase(id); });
    return listedIds_;
}

std::vector<ArchivedRow> ArchiveChannel::rows() const {
    std::vector<ArchivedRow> rows;
    const auto& paneNames = links_.herdr->sessionPaneNames();
    for (const std::string& id : listedIds()) {
        const SessionSnapshot* card = store_.card(id);
        if (card == nullptr)
            continue;
        rows.push_back(
            {id, card->resolvedCardTitle(archivedRowPaneName(paneNames, id)).title, card->archivedAt});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ArchivedRow& left, const ArchivedRow& right) {
        if (left.archivedAt.has_value() != right.archivedAt.has_value())
            return left.archivedAt.has_value();
        if (left.archivedAt != right.archivedAt)
            return *left.archivedAt > *right.archivedAt;
        return left.id < right.id;
    });
    return rows;
}

std::size_t ArchiveChannel::rowCount() const {
    return listedIds().size();
}

bool ArchiveChannel::restore(const std::string& sessionId) {
    if (!links_.unarchiveCard(sessionId))
        return false;
    links_.appCards->noteRestored(sessionId, links_.clock());
    links_.chores->scheduleSave();
    return true;
}

void ArchiveChannel::removeArchived(const std::string& sessionId) {
    links_.removeArchivedCard(sessionId, [this](const std::string& id) { noteConversationRemoved(id); });
}

void ArchiveChannel::park(const std::string& sessionId) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr || card->parked)
        return;
    links_.chores->log(StateChores::stateCategory, "🅿️ park session=" + sessionId);
    store_.statusInput(StatusInput::sessionParked(), sessionId);
    links_.chores->scheduleSave();
}

void ArchiveChannel::unpark(const std::string& sessionId) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr || !card->parked)
        return;
    links_.chores->log(StateChores::stateCategory, "🅿️ unpark session=" + sessionId);
    store_.statusInput(StatusInput::sessionUnparked(), sessionId);
    links_.chores->scheduleSave();
}

void ArchiveChannel::moveRest(const std::string& sessionId, SessionRestPhase phase) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr)
        return;
    const AgentActivity status = card->status;
    // Only a resting card has a phase to move.
    if (status == AgentActivity::working || status == AgentActivity::workingBackground ||
        status == AgentActivity::needsInput)
        return;
    links_.chores->log(StateChores::stateCategory,
                       "↕︎ move session=" + sessionId + " to=" + std::string(rawValue(phase)));
    store_.statusInput(StatusInput::restMoved(phase), sessionId);
    links_.chores->scheduleSave();
}

void ArchiveChannel::noteConversationRemoved(const std::string& sessionId) {
    static constexpr std::string_view prefix = "claudechat:";
    const SessionSnapshot* card = store_.card(sessionId);
    if (card == nullptr || card->source != "claudechat" || !card->claudechatLastActivityAt)
        return;
    links_.chores->log(StateChores::stateCategory,
                       "🅧 removed claudechat row=" + sessionId + " kept away until new activity");
    const std::string conversation =
        sessionId.starts_with(prefix) ? sessionId.substr(prefix.size()) : sessionId;
    dismissedConversations_[conversation] = *card->claudechatLastActivityAt;
}

} // namespace vidav
