// Which card a census session lives on when it stands on more than one (its hook card, a re-keyed card, a
// census-only card), whether a census-only card can jump and which answer hint it shows, and the redirects
// that bring later hook events and discovered transcripts of a census session onto its one card. It holds
// nothing of its own: it reads the cards through the card store, and the census's processes, herdr's rows and
// the headless channel through its links. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/ClaudeCensus/CensusCarrierPorts.h"
#include "Vidav/ClaudeCensus/DiscoveredFinds.h"
#include "Vidav/Herdr/HerdrRosterRows.h"
#include "Vidav/Herdr/SessionCarriers.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/Port.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class ClaudeCensusCarriers : public SessionCarriers, public CensusDiscoveredKeys {
public:
    using CensusProcesses = CensusProcessesByProfile;

    struct Links {
        /// What the census last saw running each listed session.
        Port<const CensusProcessSightings> census;
        /// Told of each live process that sends a local Claude hook event.
        Port<HookProcessNotes> hookProcesses;
    };

    ClaudeCensusCarriers(const CardStore& store, Links links);
    /// herdr's roster, which is built after the carriers; bound once, before any other call.
    void bind(const HerdrRosterRows& herdr) { herdr_ = &herdr; }
    ClaudeCensusCarriers(const ClaudeCensusCarriers&) = delete;
    ClaudeCensusCarriers& operator=(const ClaudeCensusCarriers&) = delete;

    /// The card keyed by the session id and every local Claude card whose census identity names it.
    std::set<std::string> carrierKeys(const std::string& sessionID) const override;
    /// The one card of `keys` the session lives on: the only one, else among cards of one process the
    /// freshest; absent when the cards disagree or the session runs in two places.
    std::optional<std::string> liveCarrier(const std::set<std::string>& keys,
                                           const std::string& sessionID) const override;

    /// A click may jump: always, but for a local Claude card whose session has no one live carrier, and for
    /// a card known only from Claude's agent list, which needs a herdr pane, a terminal witness or a desktop
    /// host to go to.
    bool canJump(const std::string& sessionId) const;
    /// "claude_list_answer_hint" (or the agent view's hint for a background job) on a waiting census-only
    /// card that cannot jump; absent otherwise.
    std::optional<std::string> answerHintKey(const std::string& sessionId) const;
    static std::optional<std::string> answerHintKey(const SessionSnapshot& card, bool canJump);

    /// A local Claude hook event re-addressed to the one census carrier of its session (of its profile when
    /// it names one); absent to leave it as it is. Records the sending process on the way.
    std::optional<HookEvent> adoptedEvent(const HookEvent& event) const;
    /// The census carrier a discovered Claude transcript belongs to; absent when none or several.
    std::optional<std::string> discoveredKey(const DiscoveredSession& session) const override;

private:
    /// The cards that carry `sessionID`, from the index brought up to date with the changed cards.
    const std::set<std::string>& carriersOf(const std::string& sessionID) const;

    const CardStore& store_;
    // Census session id to the keys of the cards naming it, and each indexed card's id: asked on every hook
    // event, so kept rather than found by looking at every card.
    mutable std::map<std::string, std::set<std::string>> carriersBySession_;
    mutable std::map<std::string, std::string> sessionOfCarrier_;
    Links links_;
    Port<const HerdrRosterRows> herdr_;
};

} // namespace vidav
