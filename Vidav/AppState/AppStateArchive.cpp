// Archiving cards and taking them back: the one undoable single-card archive with its announcement, the
// archived list's rows and its restore and remove, and the priority mark and rest moves of a card.
#include "Vidav/AppState/AppState.h"
#include "Vidav/Card/ArchiveUndoVoice.h"
#include "Vidav/L10n/L10n.h"

#include <algorithm>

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

} // namespace

std::optional<ArchiveUndoOffer> AppState::archiveSession(const std::string& sessionId) {
    if (!archiveCard(sessionId))
        return std::nullopt;
    compactBarDidHideSession(sessionId);
    scheduleSave();
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || !card->second.archived || !card->second.archivedAt)
        return std::nullopt;
    return ArchiveUndoOffer{sessionId, *card->second.archivedAt};
}

void AppState::setArchiveUndoCandidate(std::optional<ArchiveUndoOffer> offer) {
    assign(AppStateField::archiveUndoCandidate, archiveUndoCandidate_, std::move(offer));
}

std::optional<ArchiveUndoOffer> AppState::archiveUndoOffer() const {
    if (!archiveUndoCandidate_)
        return std::nullopt;
    const auto card = sessions_.find(archiveUndoCandidate_->sessionId);
    if (card == sessions_.end() || !card->second.archived ||
        card->second.archivedAt != archiveUndoCandidate_->archivedAt ||
        card->second.status == AgentActivity::needsInput)
        return std::nullopt;
    return archiveUndoCandidate_;
}

void AppState::offerArchiveUndo(const std::optional<ArchiveUndoOffer>& offer) {
    if (!offer || offer == archiveUndoCandidate_)
        return;
    const auto card = sessions_.find(offer->sessionId);
    if (card == sessions_.end() || !card->second.archived || card->second.archivedAt != offer->archivedAt ||
        card->second.status == AgentActivity::needsInput)
        return;
    setArchiveUndoCandidate(offer);
    const L10n& l10n = L10n::shared();
    std::string announcement = l10n["archive_undo_notice"];
    announcement += " \u00B7 ";
    announcement += l10n["archive_undo_action"];
    ArchiveUndoVoice::post(announcement);
}

void AppState::undoLastArchive() {
    const std::optional<ArchiveUndoOffer> offer = archiveUndoOffer();
    setArchiveUndoCandidate(std::nullopt);
    if (!offer || !unarchiveCard(offer->sessionId))
        return;
    noteAppCardRestored(offer->sessionId, clock_());
    scheduleSave();
}

void AppState::withdrawStaleArchiveUndo() {
    if (archiveUndoCandidate_ && !archiveUndoOffer())
        setArchiveUndoCandidate(std::nullopt);
}

std::vector<ArchivedRow> AppState::archivedRows() const {
    std::vector<ArchivedRow> rows;
    for (const auto& [id, card] : sessions_) {
        if (!listsAsArchivedRow(card))
            continue;
        rows.push_back(
            {id, card.resolvedCardTitle(archivedRowPaneName(sessionPaneNames(), id)).title, card.archivedAt});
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

std::size_t AppState::archivedRowCount() const {
    return static_cast<std::size_t>(std::count_if(sessions_.begin(), sessions_.end(), [](const auto& entry) {
        return listsAsArchivedRow(entry.second);
    }));
}

bool AppState::restoreArchivedSession(const std::string& sessionId) {
    if (!unarchiveCard(sessionId))
        return false;
    noteAppCardRestored(sessionId, clock_());
    scheduleSave();
    return true;
}

void AppState::removeArchivedSession(const std::string& sessionId) {
    removeArchivedCard(sessionId, [this](const std::string& id) { noteClaudechatConversationRemoved(id); });
}

void AppState::parkSession(const std::string& sessionId) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.parked)
        return;
    log("AppState", "🅿️ park session=" + sessionId);
    promptInput(StatusInput::sessionParked(), sessionId);
    scheduleSave();
}

void AppState::unparkSession(const std::string& sessionId) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || !card->second.parked)
        return;
    log("AppState", "🅿️ unpark session=" + sessionId);
    promptInput(StatusInput::sessionUnparked(), sessionId);
    scheduleSave();
}

void AppState::moveSessionRest(const std::string& sessionId, SessionRestPhase phase) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return;
    const AgentActivity status = card->second.status;
    // Only a resting card has a phase to move.
    if (status == AgentActivity::working || status == AgentActivity::workingBackground ||
        status == AgentActivity::needsInput)
        return;
    log("AppState", "↕︎ move session=" + sessionId + " to=" + std::string(rawValue(phase)));
    promptInput(StatusInput::restMoved(phase), sessionId);
    scheduleSave();
}

void AppState::noteAppCardRestored(const std::string& sessionId, TimePoint at) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || sessionId == "virare:vm")
        return;
    if (card->second.source == "claudechat" || card->second.source == "virare")
        setAppCardRestoredAt(sessionId, at);
}

void AppState::noteClaudechatConversationRemoved(const std::string& sessionId) {
    static constexpr std::string_view prefix = "claudechat:";
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.source != "claudechat" ||
        !card->second.claudechatLastActivityAt)
        return;
    log("AppState", "🅧 removed claudechat row=" + sessionId + " kept away until new activity");
    const std::string conversation =
        sessionId.starts_with(prefix) ? sessionId.substr(prefix.size()) : sessionId;
    dismissedClaudechatConversations_[conversation] = *card->second.claudechatLastActivityAt;
}

} // namespace vidav
