// Archiving cards and taking them back: the one undoable single-card archive with its announcement, the
// archived list's rows and its restore and remove, and the priority mark and rest moves of a card. It owns
// the undo candidate and the removed desktop-chat conversations; it reads cards through the card store, moves
// them through the status driver's card actions given as links, and feeds the driver through the store.
// Main thread only.
#pragma once

#include "Vidav/Card/ArchiveUndoOffer.h"
#include "Vidav/Card/ArchivedRow.h"
#include "Vidav/Card/CompactBarHides.h"
#include "Vidav/Card/DismissedConversations.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Herdr/HerdrCardNames.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Support/Port.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class AppCardRestores;

class ArchiveChannel : public DismissedConversations {
public:
    struct Links {
        VidavClock clock;
        /// The status driver's card actions: false for a card they refuse (gone, waiting, archived or not).
        std::function<bool(const std::string& sessionId)> archiveCard;
        std::function<bool(const std::string& sessionId)> unarchiveCard;
        /// Ends an archived card for good, calling `beforeRemoval` with its id first.
        std::function<void(const std::string& sessionId,
                           const std::function<void(const std::string&)>& beforeRemoval)>
            removeArchivedCard;
        /// The compact bar, which lets an archived card go.
        Port<CompactBarHides> compactBar;
        /// Told of each desktop-app card that came back.
        Port<AppCardRestores> appCards;
        /// The save after each move, and the moves' log lines.
        StateChores* chores = nullptr;
        /// herdr's names of the cards: their pane names title the archived rows.
        Port<const HerdrCardNames> herdr;
    };

    ArchiveChannel(CardStore& store, Links links);
    ArchiveChannel(const ArchiveChannel&) = delete;
    ArchiveChannel& operator=(const ArchiveChannel&) = delete;

    /// Archives the card; on success hides it from the compact bar, arms the save and returns the offer to
    /// undo it. Absent when the driver refused.
    std::optional<ArchiveUndoOffer> archive(const std::string& sessionId);
    /// The raw candidate: the latest single-card archive offered for undo.
    const std::optional<ArchiveUndoOffer>& candidate() const { return candidate_; }
    void setCandidate(std::optional<ArchiveUndoOffer> offer);
    /// The candidate while it can still be redeemed: its card exists, is archived with the same time and
    /// does not wait for input.
    std::optional<ArchiveUndoOffer> offer() const;
    /// Makes a valid offer current and announces it once; absent, current or stale offers do nothing.
    void offerUndo(const std::optional<ArchiveUndoOffer>& offer);
    /// Withdraws the candidate and, when it was still valid, brings its card back and arms the save.
    void undoLast();
    /// Drops a candidate that can no longer be redeemed.
    void withdrawStale();
    /// Archived cards that do not wait for input: newest archive first, equal times by id, undated last.
    std::vector<ArchivedRow> rows() const;
    std::size_t rowCount() const;
    /// Brings an archived card back; false (nothing recorded or saved) when it was not archived.
    bool restore(const std::string& sessionId);
    /// Ends an archived card for good; a desktop-chat conversation's is remembered first.
    void removeArchived(const std::string& sessionId);
    /// The priority mark on and off, and the manual rest phase; each arms the save.
    void park(const std::string& sessionId);
    void unpark(const std::string& sessionId);
    void moveRest(const std::string& sessionId, SessionRestPhase phase);
    /// A desktop-chat conversation's card was removed from the archive: its conversation is remembered with
    /// its last activity, so the card is not rebuilt until the conversation shows newer activity. Nothing
    /// for other cards or a chat card without an activity time.
    void noteConversationRemoved(const std::string& sessionId);
    const std::map<std::string, TimePoint>& dismissedConversations() const override {
        return dismissedConversations_;
    }
    void keepDismissedConversations(const std::function<bool(const std::string&)>& keep) override {
        std::erase_if(dismissedConversations_, [&](const auto& entry) { return !keep(entry.first); });
    }

private:
    /// Brings the ids of the cards the list shows up to date with the cards changed since last time.
    const std::set<std::string>& listedIds() const;

    CardStore& store_;
    Links links_;
    // The list is asked again on every change of any card: it keeps its own ids so that it looks only at
    // the cards that changed, not at every card the store holds.
    mutable std::set<std::string> listedIds_;
    std::optional<ArchiveUndoOffer> candidate_;
    std::map<std::string, TimePoint> dismissedConversations_;
};

} // namespace vidav
