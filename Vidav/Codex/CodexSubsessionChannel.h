// Codex subagent threads as "pluginSessionMode" shows them: folded into rows of their parent's card
// ("merge"), withdrawn ("hide") or cards of their own ("separate"). A thread is a subagent when its rollout's
// first record or Codex's state database names the thread that spawned it; its card folds onto the nearest
// thread up that chain with a card. Every pass runs on the main thread over a copy of the cards taken at its
// start and reads the rollouts and the state database synchronously; a card whose held asks cannot go, or
// that shows a desktop-app ask, stays. The channel owns what the row sync last read of each parent's rollout;
// the card work it shares with the other agents is `SubagentRows`'.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/HeldAsks.h"
#include "Vidav/ClaudeCensus/HeadlessRows.h"
#include "Vidav/Discovery/CodexFinds.h"
#include "Vidav/Subsessions/SubagentRows.h"
#include "Vidav/Subsessions/SubsessionPass.h"
#include "Vidav/Transcripts/AppAskPorts.h"
#include "Vidav/Transcripts/ParentRowSync.h"
#include "ZovirOrez/Codex/CodexHelperActivity.h"
#include "ZovirOrez/Codex/CodexThreadKind.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Support/Port.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vidav {

class CodexSubsessionChannel : public ParentRowSync, public SubagentFinds, public SubsessionPass {
public:
    /// What was last read of a Codex parent rollout's subagent records: the rollout's size then, and each
    /// helper thread's latest activity in the tail read.
    struct RecordsRead {
        std::uint64_t size = 0;
        std::map<std::string, CodexHelperActivity> latest;
        bool operator==(const RecordsRead&) const = default;
    };
    /// What one pass has learnt of each Codex thread's spawner (absent: it has none).
    using MetadataMemo = std::map<std::string, std::optional<CodexSubagentMetadata>>;

    struct Links {
        SubagentRows::Links rows;
        /// Whether an ask in either queue belongs to the card. The rows' chores give "pluginSessionMode":
        /// "merge", "hide" or "separate" (other texts do nothing).
        Port<const HeldAsks> asks;
        /// Whether a card shows an ask of a Codex desktop-app thread.
        Port<const AppAskTranscripts> appAsks;
        /// The rows the census's headless runs placed; those rows are never separated.
        Port<const HeadlessRows> headless;
    };

    /// A fold-target climb gives up after this many parents without a card.
    static constexpr int foldTargetMaxHops = 8;
    /// How much of a parent rollout's end the row sync reads.
    static constexpr std::uint64_t tailBytes = 131'072;

    CodexSubsessionChannel(CardStore& store, Links links);
    CodexSubsessionChannel(const CodexSubsessionChannel&) = delete;
    CodexSubsessionChannel& operator=(const CodexSubsessionChannel&) = delete;

    /// "merge" folds every known Codex subagent card into a row of its parent (or grandparent) card;
    /// "hide" withdraws them. Internal threads are withdrawn in both. True when a card was written or
    /// withdrawn.
    bool applyModeToKnownSessions();
    /// The card a subagent of `parentThreadId` folds onto: the thread's own card unless it is in
    /// `withdrawing`, else its spawner's, at most `foldTargetMaxHops` up; absent for a cycle.
    std::optional<std::string> foldTarget(const std::string& parentThreadId,
                                          const std::set<std::string>& withdrawing, MetadataMemo& memo);
    /// After each hook event: a Codex subagent's own card goes once its event landed on its parent's card
    /// (merge and hide), its asks carried and its failure handed over.
    void withdrawStandaloneCard(const HookEvent& event, const std::string& parentKey);
    /// In "separate": drops the rows of parents whose subagent has a card of its own; true when one went.
    bool reconcileSeparatedRows();
    /// The mode applied to the known cards, then the separated rows reconciled, each whatever the other
    /// answered.
    bool runSubsessionPass() override;
    /// Updates the rows of Codex cards from their rollouts' helper activities; true when a card changed.
    bool syncRowsFromParentRollouts() override;
    /// Gives the parent card the rows a withdrawn child held, closed when they are stale for `parent`.
    void handUpHeldRows(const SubagentRows::Rows& rows, const std::string& parentKey,
                        const SessionSnapshot& parent, TimePoint now);
    /// Turns every Codex row into a card of its own; true when one was.
    bool separateRows();
    /// Drops every Codex card's rows; true when a card lost some.
    bool hideRows();
    /// A discovered Codex subagent thread goes onto its parent's card (merge) or nowhere (hide); true when it
    /// was dealt with and must not become a card.
    bool routeDiscovered(const DiscoveredSession& find) override;
    /// `foldTarget` of a found thread's parent, with nothing withdrawing and a memo of its own.
    std::optional<std::string> discoveredFoldTarget(const std::string& parentThread) override;

    /// Per parent card, what the row sync last read of its rollout.
    const std::map<std::string, RecordsRead>& recordsRead() const { return recordsRead_; }
    /// Records a read; tells `codexSubagentRecordsRead`.
    void setRecordsRead(const std::string& key, RecordsRead read);
    /// The card is gone: its read is forgotten; tells `codexSubagentRecordsRead`.
    void forget(const std::string& key);

private:
    /// The card a subagent (card `key`, thread `thread`) of `parentThreadId` folds onto, and that card as it
    /// is before the fold (liveness, focus and promotion are judged against it); absent when there is none,
    /// or it is the subagent's own.
    std::optional<std::pair<std::string, SessionSnapshot>>
    foldParent(const std::string& parentThreadId, const std::string& key, const std::string& thread,
               const std::set<std::string>& withdrawing, MetadataMemo& memo);
    /// The "merge" fold of one Codex subagent card onto its fold target; true when it changed something.
    bool foldCard(const std::string& key, const SessionSnapshot& child, const CodexSubagentMetadata& metadata,
                  const std::set<std::string>& withdrawing, MetadataMemo& memo, TimePoint now);
    /// Withdraws the card in "hide", its asks carried to `parentThreadId`'s card; false when they cannot go.
    bool hideCard(const std::string& key, const std::string& parentThreadId, MetadataMemo& memo);
    /// Withdraws a subagent's card onto `parentKey` before its row is written, its held rows handed up; false
    /// when its asks cannot go.
    bool withdrawOnto(const std::string& key, const std::string& parentKey, const SessionSnapshot& parent,
                      TimePoint now);

    CardStore& store_;
    Links links_;
    SubagentRows rows_;
    std::map<std::string, RecordsRead> recordsRead_;
};

} // namespace vidav
