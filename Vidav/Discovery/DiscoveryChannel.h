// Found sessions become cards: one discovery batch merged into the cards, each find matched to the card
// that stands for it or made a card of its own, and the fills it makes on a matched card (its process, its
// rows, model, folder and transcript, its Codex parent thread and catalogue title). The channel owns nothing
// of its own: it changes cards only through the card store, and reaches the census, the child folds, the
// subsession passes, the tailer, the title read and the focus through its links. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Claudechat/FoundSessionMerge.h"
#include "Vidav/Discovery/OwningProcessGuesses.h"
#include "Vidav/Platform/RunningBundleIdentifierIndex.h"
#include "Vidav/SessionFacts/UserMarkCarry.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Platform/ProcessIdentity.h"
#include "ZovirOrez/Support/Port.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class ProcessTracking;

class CatalogueArchive;
class CensusDiscoveredKeys;
class DiscoveredFolds;
class CardFocus;
class ReturningStamps;
class SubagentFinds;
class SubsessionPass;
class TitleReads;
class TranscriptFollowing;

class DiscoveryChannel : public FoundSessionMerge, public UserMarkCarry {
public:
    struct Links : ChannelBasics {
        /// The watches of the cards' processes: who owns a card's process, and the watch each card gets.
        std::shared_ptr<ProcessTracking> processes;
        /// The census's card key for a find it already placed, if any.
        Port<const CensusDiscoveredKeys> census;
        /// The Codex catalogue's archive, which holds some finds back.
        Port<CatalogueArchive> archive;
        /// Whether the find is a Claude child, or a `codex exec` child, folded onto its parent's card.
        Port<DiscoveredFolds> claudeChildren;
        Port<DiscoveredFolds> execChildren;
        /// Where a Codex subagent find goes instead of a card of its own.
        Port<SubagentFinds> subagents;
        /// The guesses a matched card takes from its owning process.
        Port<OwningProcessGuesses> owners;
        /// Follows the cards' transcripts.
        Port<TranscriptFollowing> transcripts;
        /// Reads the agent's own title of a card.
        Port<TitleReads> titles;
        /// Records a new card's returning evidence.
        Port<ReturningStamps> returning;
        /// Starts a real turn on the card.
        std::function<void(const std::string& key)> startTurn;
        /// The Codex and Cursor subsession passes, run in this order after each batch.
        std::vector<SubsessionPass*> passes;
        /// A batch that made the first card gives it the focus.
        Port<CardFocus> focus;
        /// The desktop's running applications: a card in its agent's desktop app takes over a find by folder
        /// only while that app runs. Without it none runs.
        RunningBundleIdentifierIndex* runningApplications = nullptr;
        // What it asks of the state's chores (in the basics): the save and refresh after a batch, its log
        // lines, the sub-session mode and the card of a provider session id.
    };

    DiscoveryChannel(CardStore& store, Links links);
    DiscoveryChannel(const DiscoveryChannel&) = delete;
    DiscoveryChannel& operator=(const DiscoveryChannel&) = delete;

    /// Merges one batch of found sessions into the cards: drops what must not become a card, matches each
    /// find to the card that stands for it (its own key, the Codex desktop-app card, a card of the same
    /// source and folder whose provider identity agrees), creates or fills cards, adopts the find's process,
    /// and hands every touched card to the tailer, the process watch and the title read. Once per batch it
    /// picks a focus and schedules one save when anything changed, and refreshes the derived summary (also
    /// for an empty batch).
    void integrate(std::vector<DiscoveredSession> batch) override;
    /// Takes the find's conversation lines onto the card when the store is further than the card, with the
    /// last user and agent lines as its prompt and reply; true when the card changed.
    bool backfillMessages(const std::string& key, const DiscoveredSession& find);
    /// Gives the card under `to` the user's marks of the card it replaces (parked, archived with its time,
    /// a rest phase, done); each mark only when the card lacks it.
    void carryUserMarks(const SessionSnapshot& old, const std::string& to) override;
    /// Records the find's Codex parent thread on a Codex card without one; true when it wrote.
    bool fillCodexParentThread(const DiscoveredSession& find, const std::string& key);
    /// Gives an untitled Codex card the catalogue's title, trimmed; true when it wrote.
    bool fillCodexCatalogueTitle(const std::optional<std::string>& title, const std::string& key);

private:
    /// A new card for a find that matched none.
    void createCard(const DiscoveredSession& find);
    /// Every fill of a find on the card under `key` that stands for it, the card's process watch, tailer and
    /// title read; `titleId` is the provider id the title is read under. True when the card changed.
    bool fillMatched(const DiscoveredSession& find, const std::string& key, const std::string& titleId,
                     bool withEntrypoint);
    /// The discovered process adopted by the card under `key` unless the card keeps a live one of its own;
    /// true when it was.
    bool adoptProcess(const DiscoveredSession& find, const std::string& key);
    /// The find's rows, model, folder and transcript (its entry point too when `withEntrypoint`) on the
    /// card under `key`, judged against the card's `owningProcess`; true when anything changed.
    bool fill(const DiscoveredSession& find, const std::string& key,
              const std::optional<ProcessIdentity>& owningProcess, bool withEntrypoint);

    CardStore& store_;
    Links links_;
};

} // namespace vidav
