// The panel's fold of the cards into the needs-you list and the ordered groups, kept between asks: what the
// fold reads of each card (its folder place, its keys, its status) is brought up to date from the cards the
// change log names, the fold runs again only when one of those facts or the arrangement changed, and the
// collapsed pill's needs-you list comes from the waiting cards alone without folding the groups. It owns the
// kept facts and the last fold; the cards come from the card store, everything else the fold reads through
// its links. Main thread only.
#pragma once

#include "Vidav/Card/AppCardKeyLookup.h"
#include "Vidav/CardStore/CardStore.h"
#include "Vidav/Herdr/HerdrCardNames.h"
#include "Vidav/Visibility/UserArrangement.h"
#include "ZovirOrez/SessionList/PanelGroups.h"
#include "ZovirOrez/Support/Port.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class CoolingCards;

class PanelFoldChannel {
public:
    using Names = std::map<std::string, std::string>;
    struct Links {
        /// The herdr pane names and workspace labels by card.
        Port<const HerdrCardNames> herdr;
        /// The Codex desktop thread a card shows; absent for other cards.
        std::function<std::optional<std::string>(const std::string& id, const SessionSnapshot& card)>
            codexAppThread;
        Port<const AppCardKeyLookup> appCards;
        /// The user's arrangement of the panel, and the key the user's pins and homes name the card by; its
        /// place in a group is kept under its app card key, else its id.
        Port<const UserArrangement> arrangement;
        /// The cards that cool down after an answer.
        Port<const CoolingCards> cooling;
    };

    PanelFoldChannel(CardStore& store, Links links);
    PanelFoldChannel(const PanelFoldChannel&) = delete;
    PanelFoldChannel& operator=(const PanelFoldChannel&) = delete;

    /// The fold without the `hidden` cards and the archived ones that do not wait.
    const PanelGroups& groups(const std::set<std::string>& hidden);
    /// The needs-you list of `groups(hidden)` in its order, without folding the groups when they are not
    /// kept. Kept until a card in it, a card that joins or leaves it, the hidden cards or the cooling ones
    /// change: the collapsed pill asks at every event, and hundreds of waiting asks are not sorted again
    /// for an event on another card. Valid until the next call.
    const std::vector<std::string>& needsYouIds(const std::set<std::string>& hidden);
    /// Moves whenever the list `needsYouIds` gives may have changed, or the clock of a card in it: what is
    /// read from the list can be kept while it stands.
    std::uint64_t needsYouGeneration() const { return needsYouGeneration_; }
    /// The group the card would fall into by itself: no pins, keys, order or homes.
    std::optional<std::string> naturalGroupLabel(const std::string& sessionId,
                                                 const std::set<std::string>& hidden);

private:
    /// What the fold reads of one card and the keys made of it: the card is keyed again only when these
    /// change, and the fold runs again only when any card's facts change.
    struct CardFacts {
        bool candidate = false;
        std::string source;
        std::optional<std::string> cwd;
        std::optional<std::string> termBundleId;
        AgentActivity status = AgentActivity::idle;
        bool flareSuppressed = false;
        bool unseenFailure = false;
        TimePoint clockReference{};
        std::optional<std::string> paneName;
        std::optional<std::string> workspaceLabel;
        std::optional<std::string> codexAppThread;
        std::string pinKey;
        std::string orderKey;
        PanelFolderPlace folder;
    };

    void dropNeedsYou();
    /// Brings every input of the fold up to date; true when any changed (the fold is then dropped).
    bool refresh(const std::set<std::string>& hidden);
    /// Brings the card's facts up to date; true when any of them changed.
    bool refreshFacts(const std::string& id, const SessionSnapshot& card, bool candidate,
                      CardFacts& facts) const;
    /// The fold's members over the kept facts (call `refresh` first), without the `hidden` cards and the
    /// archived ones that do not wait; `keyed` false leaves out the pin and card-order keys.
    std::vector<PanelGroupMember> members(const std::set<std::string>& hidden, bool keyed) const;

    CardStore& store_;
    Links links_;
    // The last fold and what it was made from.
    std::map<std::string, CardFacts> cards_;
    std::set<std::string> hidden_;
    PanelPins pins_;
    PanelGroupOrder groupOrder_ = PanelGroupOrder::none();
    PanelCardOrder cardOrder_ = PanelCardOrder::none();
    PanelCardHomes cardHomes_ = PanelCardHomes::none();
    std::uint64_t coolingGeneration_ = 0;
    Names paneNames_;
    Names workspaceLabels_;
    /// The candidate cards that need input, kept with their facts.
    std::set<std::string> needsInput_;
    std::optional<PanelGroups> groups_;
    /// The needs-you list made without the fold, and the cooling cards it was made with.
    std::optional<std::vector<std::string>> needsYou_;
    std::set<std::string> needsYouCooling_;
    std::uint64_t needsYouGeneration_ = 0;
};

} // namespace vidav
