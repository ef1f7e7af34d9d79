// Claude child sessions: print-mode children ("claude -p"), parked background jobs and agent-view spares,
// each linked to the live Claude session that started it by proof only (Claude Code's session registry and
// the processes' own facts). In "merge" and "hide" a child's hook events land on its parent's card and the
// child's own card is withdrawn; in "separate" the child keeps its card and its rows leave the parent. Every
// rule answers without a link when a fact cannot be read, a registry entry is ambiguous or a start time
// contradicts the pid.
//
// The channel owns the process facts every child rule reads and what it keeps between passes: the verdicts
// per process generation, the folds by child, the orphan records, the parked jobs' links and the folded
// children's helper rows. It changes cards only through the store and reaches the status driver's door, the
// held asks, the census's clock and the `codex exec` children through its links. Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/HeldAsks.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/ClaudeCensus/CensusChildFolds.h"
#include "Vidav/ClaudeCensus/ClaudeChildFolds.h"
#include "Vidav/ClaudeCensus/ClaudeChildRecords.h"
#include "Vidav/ClaudeCensus/DiscoveredFinds.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/ClaudeCensus/ClaudeChildLink.h"
#include "ZovirOrez/Discovery/DiscoveredSession.h"
#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class ExecChildren;

class ClaudeChildChannel : public CensusChildFolds, public DiscoveredFolds, public ClaudeChildRecords {
public:
    using RegistryEntries = std::vector<ClaudeChildLink::RegistryEntry>;
    using RowWithdrawal = std::function<bool(const std::string& parentKey, const std::string& childId)>;

    /// What the channel is given: the services and the facts other parts own.
    /// Its clock is that of the rows it adds to parent cards.
    struct Links : ChannelBasics {
        // What it asks of the state's chores (in the basics): the sub-session mode ("merge", the default,
        // "hide" or "separate") and the card of a provider's session id.
        /// Whether either ask queue holds a request of the card, or one rewritten onto a parent for a child.
        Port<const HeldAsks> asks;
        /// The status driver's door for one hook event.
        std::function<void(const HookEvent& event)> eventDoor;
        /// The census's clock, which ends the folds it made.
        std::function<TimePoint()> censusNow;
        /// The `codex exec` children.
        Port<ExecChildren> execChildren;
    };

    ClaudeChildChannel(CardStore& store, Links links);
    ClaudeChildChannel(const ClaudeChildChannel&) = delete;
    ClaudeChildChannel& operator=(const ClaudeChildChannel&) = delete;

    // ---- The session registry and the parent cards ----

    /// The session registry ("sessions/*.json", each under 64 KiB) of a configuration folder, in listing
    /// order; absent when the folder cannot be listed.
    static std::optional<RegistryEntries> readSessionRegistry(const std::string& profile);
    /// The pids of the snapshot's background rows that are spares nobody has claimed. `registry` is read
    /// for `profile` when not given.
    std::set<std::int32_t> unclaimedSparePids(const ClaudeAgentList::Snapshot& snapshot,
                                              const std::string& profile,
                                              const std::optional<RegistryEntries>& registry) const override;
    /// The key of the one card that stands for a child's parent session running as `process`; absent when
    /// no card or more than one qualifies.
    std::optional<std::string> parentCard(const std::string& sessionID,
                                          const ClaudeChildLink::ProcessGeneration& process,
                                          const std::optional<std::string>& profile,
                                          const std::optional<std::set<std::string>>& censusSessionIDs) const;

    /// `parentCard` of a session running as `process`, neither profile nor census sessions given.
    std::optional<std::string>
    claudeParentCard(const std::string& sessionID,
                     const ClaudeChildLink::ProcessGeneration& process) const override {
        return parentCard(sessionID, process, std::nullopt, std::nullopt);
    }
    bool isOrphan(const std::string& key) const override { return stores_.orphanChildTasks.contains(key); }

    // ---- Print children and their events ----

    /// A Claude session found by a discovery scan is a child that stays folded onto its parent (the scan
    /// makes no card for it); an orphan is recorded on the way.
    bool discoveredChildFolds(const DiscoveredSession& session) override;
    /// The child's event rewritten to land on the parent card under the child's id; absent when the payload
    /// does not survive the rewrite.
    static std::optional<HookEvent> foldedChildEvent(const HookEvent& event, const std::string& parentKey,
                                                     const std::string& childId, const std::string& agentType,
                                                     bool hideMode);
    /// The pid of the agent process that ran the hook ("_ppid"), when it is 2 … 2^31-1.
    static std::optional<std::int32_t> hookProcessId(const HookEvent& event);
    /// The print-child verdict of a process, remembered per process generation. `event` gives the entry
    /// point ("CLAUDE_CODE_ENTRYPOINT" of its "_captured_env").
    ClaudePrintChildVerdict printChildLink(std::int32_t pid, const HookEvent* event);
    /// Records the child card as an orphan of the parent session; an absent parent removes the record.
    void markOrphan(const std::string& key, const std::optional<std::string>& parentSessionID) override;
    /// The door for hook events of Claude print children: the event rewritten onto the parent's card (in
    /// "hide" mode marked as a hidden sub-session ask); in "separate" mode, or without a proven parent card,
    /// nothing.
    std::optional<HookEvent> foldedEvent(const HookEvent& event);
    /// Whether the card waits on the user: needs input, shows a prompt or holds a queued ask.
    bool cardIsAsking(const std::string& sessionId) const override;
    /// Withdraws the child's own card; in "merge" a working child becomes a row of the parent card.
    void foldChildCard(const std::string& childId, const std::string& parentKey,
                       const std::string& agentType) override;
    /// The door for events rewritten onto a parent card: they land there (not in "hide"), and the child's
    /// end ends its child task in every mode.
    void foldedEventDoor(const HookEvent& event);
    /// Records a helper row of a folded child; past 127 entries the map first keeps only live row ids.
    void noteFoldedChildHelper(const std::string& rowId, const std::string& childId);
    /// The agent types of rows made from folded child cards: "claude -p" and "codex exec".
    static const std::set<std::string>& hookedChildAgentTypes();

    // ---- Background jobs and agent-view spares ----

    /// Whether the hook process is a Claude background job ("CLAUDE_CODE_SESSION_KIND" "bg"), read once per
    /// process generation.
    bool hookProcessIsBackgroundJob(std::int32_t pid);
    /// A parked background job's event rewritten onto the card of the session that parked it (its own cards
    /// withdrawn); absent to let the next door try.
    std::optional<HookEvent> parkedJobFoldedEvent(const HookEvent& event);
    /// The census's verdict on one record: a parked background job folds onto the one card of the session
    /// that parked it (its own cards `existing` withdrawn, the fold and its activity noted in `pass`), keeps
    /// its own card, or keeps it as an orphan of a parent that is gone.
    ClaudeParkedJobVerdict parkedJobVerdict(const ClaudeAgentList::Record& record, const std::string& profile,
                                            const std::vector<std::string>& existing,
                                            ClaudeChildFoldPass& pass) override;
    /// The event comes from an agent-view spare nobody has claimed and is dropped.
    bool agentViewSpareEvent(const HookEvent& event);

    // ---- Fold passes of the census ----

    /// The session registry a fold pass over `snapshot` needs: none without a background record, nor outside
    /// the folding modes unless some card shows a parked child's question.
    std::optional<RegistryEntries> passRegistry(const ClaudeAgentList::Snapshot& snapshot,
                                                const std::string& profile) const override;
    /// The end of a fold pass: the pass's folds replace those of its profile, and memos of dead or reused
    /// processes and orphan records of gone cards are dropped.
    void finishFoldPass(const ClaudeChildFoldPass& pass, TimePoint now) override;
    /// Ends the folds of `profile` as an empty pass would (all profiles, with the parked-job memory and the
    /// orphan marks, when absent).
    void withdrawFolds(const std::optional<std::string>& profile) override;

    // ---- The child-session mode ----

    /// Brings the Claude child cards already shown into line with the mode: print children fold onto their
    /// parents ("merge", "hide"; in "hide" every child row goes first), children of a gone or ambiguous
    /// parent are marked orphans, asking children wait; in "separate" only the separated rows are reconciled.
    /// True when a card or row changed.
    bool applyModeToKnownSessions();
    /// In "separate": takes the rows of children that show as cards of their own (or whose session just
    /// ended) off their Claude parents and ends their child tasks there. True when something changed.
    bool reconcileSeparatedRows(const std::optional<std::string>& endedSession);

    // ---- What it keeps ----

    const ClaudeChildLink::ProcessFacts& processFacts() const override { return facts_; }
    /// Replaces the process facts every child rule reads (tests give canned ones).
    void setProcessFacts(ClaudeChildLink::ProcessFacts facts) { facts_ = std::move(facts); }
    const ClaudeChildStores& stores() const override { return stores_; }
    ClaudeChildStores& stores() { return stores_; }

private:
    /// The profile an event names ("_claude_config_dir"), else the configured one.
    std::optional<std::string> eventProfile(const HookEvent& event) const;
    /// The one remover of child rows from Claude parent cards: every "claude -p" and "codex exec" row and
    /// every folded helper row whose (parent key, child id) `withdraw` accepts; with `settling` the withdrawn
    /// hooked rows also end their child tasks on the parent. True when a row went.
    bool withdrawChildRows(bool settling, const RowWithdrawal& withdraw);

    CardStore& store_;
    Links links_;
    ClaudeChildLink::ProcessFacts facts_ = ClaudeChildLink::liveProcessFacts();
    ClaudeChildStores stores_;
};

} // namespace vidav
