// The names the user gives cards: where a card's name is stored, which live cards hold the stored names and
// with what evidence, the rename popover's commit (and the herdr tab that takes the name with it), the
// desktop-app cards' records moved to their own keys, and stored names judged by the labels of the herdr
// tabs they were given in. The names live in the settings, so the channel holds no state of its own; it
// changes cards only through the card store and reaches herdr through the port it is given
// (`HerdrTabRenames`). Main thread, but for the tab rename it starts.
#pragma once

#include "Vidav/Card/AppCardKeyLookup.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Herdr/HerdrLabelClient.h"
#include "Vidav/Herdr/HerdrTabRenames.h"
#include "Vidav/Herdr/StoredCardNames.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/SessionFacts/SessionNameStore.h"
#include "ZovirOrez/Support/MainQueue.h"
#include "ZovirOrez/Support/Port.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class SettingsBackend;

class CardNameChannel : public StoredCardNames {
public:
    using RowsBySession = HerdrTabRenames::RowsBySession;

    /// A tab rename's outcome is applied on the main queue, only while the token holds true; restored cards
    /// find their names in the settings.
    struct Links : ChannelBasics {
        /// The roster, the tab labels and the pane names, and the queue a tab rename runs on.
        Port<HerdrTabRenames> herdr;
        HerdrClientFactory herdrClients;
        /// A desktop-app card's own key (the chat app's cards their id, a Codex app thread's card its
        /// "codexapp:" key); absent for every other card.
        Port<const AppCardKeyLookup> appCards;
        /// The Codex desktop-app thread a card stands for.
        std::function<std::optional<std::string>(const std::string& sessionId, const SessionSnapshot&)>
            codexAppThread;
        /// The card runs inside the desktop chat app.
        std::function<bool(const SessionSnapshot&)> desktopHosted;
        // What it asks of the state's chores (in the basics): the cards the panel does not show, the save
        // after a name changed, and the log lines.
    };

    /// How long a herdr tab rename may take.
    static constexpr double tabRenameTimeoutSeconds = 2.0;

    CardNameChannel(CardStore& store, Links links);
    CardNameChannel(const CardNameChannel&) = delete;
    CardNameChannel& operator=(const CardNameChannel&) = delete;

    /// Where a card's own name is stored: "pane:" and the herdr pane, else the source, "|" and the folder.
    static std::string nameKey(const std::string& source, const std::optional<std::string>& cwd,
                               const std::optional<std::string>& capturedPaneID);
    /// The card's name key: its desktop-app card key when it has one; absent for an unknown card.
    std::optional<std::string> nameKey(const std::string& sessionId) const;
    /// Every card as a claimant of the stored names, in ascending id order, with its herdr facts from `rows`.
    std::vector<SessionNameClaimant> claimants(const RowsBySession& rows) const override;
    /// The stored names with the records of desktop-app cards moved to their card keys; writes the store
    /// back when that moved anything.
    SessionNameStore::Records namesMigratingAppCards(SettingsBackend& defaults) const override;
    /// Judges each stored name that remembers a herdr tab by the label the tab shows now (`observedLabel`
    /// of its tab id): the first label is remembered, the user's name or the remembered label keeps it,
    /// any other label drops it. Records stored after `notNewerThan` are left alone.
    static void
    reconcileStoredNames(SettingsBackend& defaults, std::optional<TimePoint> notNewerThan,
                         const std::function<std::optional<std::string>(const std::string&)>& observedLabel);
    /// The rename popover's commit: `text` trimmed; empty clears the card's own name, a name that changes
    /// nothing is left alone, any other is stored under the card's name key in `defaults`, and a herdr tab
    /// the card has to itself takes it too.
    void commitRename(const std::string& sessionId, std::string_view text, SettingsBackend& defaults);
    /// Renames a herdr tab off the main thread; on success records the label on the name under `storeKey`.
    void renameTab(const std::string& tabID, const std::string& label, const std::string& storeKey,
                   SettingsBackend& defaults);
    /// Gives the cards `ids` the names stored in the settings that they hold (a record of their own first,
    /// else the one under their name key), so a name outlives a restart of the application.
    void applyStoredNames(const std::vector<std::string>& ids);

private:
    void log(const std::string& line) const;

    CardStore& store_;
    Links links_;
};

} // namespace vidav
