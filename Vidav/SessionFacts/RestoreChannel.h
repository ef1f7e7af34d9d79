// The previous run's cards at start-up: which saved records come back, each tied to its process only while
// that process is still the same one, Codex terminal cards judged by what the running Codex processes hold,
// and a Codex thread saved twice folded into one card. The channel owns the two readers of the running Codex
// processes that restore (and the proof of life of what it restored) ask; it changes cards only through the
// card store and reaches the trial, the queued reads, the subsession passes and the focus through its links.
// Main thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/ChannelBasics.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/SessionFacts/CodexRestoreTrials.h"
#include "Vidav/SessionFacts/LiveCodexEvidence.h"
#include "Vidav/SessionFacts/RestoredCardReads.h"
#include "Vidav/SessionFacts/UserMarkCarry.h"
#include "Vidav/Subsessions/CardFocus.h"
#include "Vidav/Subsessions/ProcessWatch.h"
#include "Vidav/Subsessions/SubsessionPass.h"
#include "Vidav/Subsessions/TranscriptFollowing.h"
#include "ZovirOrez/Codex/CodexVisibility.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/SessionFacts/PersistedSession.h"
#include "ZovirOrez/Support/Port.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vidav {

class StatusEngine;

class RestoreChannel : public LiveCodexEvidence {
public:
    /// What the running Codex processes say of a saved Codex terminal card's thread.
    enum class CodexVerdict { none, live, trial };
    using EvidenceReader = std::function<CodexLiveThreadEvidence()>;
    using DaemonThreadsReader = std::function<std::set<std::string>()>;

    /// A saved record comes back only when it was active within this long, unless something keeps it.
    static constexpr Duration recency = std::chrono::seconds(1800);
    /// The kernel derives its boot time, and so every start time, from the wall clock: a start saved by an
    /// earlier run may differ from this run's reading of the same process by a second.
    static constexpr Duration startTolerance = std::chrono::seconds(1);

    struct Links : ChannelBasics {
        /// Applies a saved limit stall or server wait to a card.
        const StatusEngine* engine = nullptr;
        /// The readers in effect when none is set: the process table's Codex evidence and the threads the
        /// managed daemon holds.
        EvidenceReader scanEvidence;
        DaemonThreadsReader scanDaemonThreads;
        /// Whether the integration of an agent's source is on.
        std::function<bool(const std::string& source)> integrationEnabled;
        /// The reads each restored card queues: its returning evidence, its title, its git facts, its
        /// account.
        Port<ReturningReads> returning;
        Port<TitleReads> titles;
        Port<GitProbes> git;
        Port<AccountResolution> accounts;
        /// And the watch of its process.
        Port<ProcessWatch> processes;
        std::function<void(const std::string& key, const std::map<std::string, PromptDraft>& drafts)>
            restoreDrafts;
        /// Hands an unseen failure of one card on to another.
        std::function<void(const std::string& from, const std::string& to)> handOnFailure;
        /// Gives a replacing card the user's marks of the card it replaces.
        Port<UserMarkCarry> marks;
        /// Follows the cards' transcripts.
        Port<TranscriptFollowing> transcripts;
        /// The Codex and Cursor subsession passes, run in this order.
        std::vector<SubsessionPass*> passes;
        /// The restore gives the focus to a card when none has it.
        Port<CardFocus> focus;
        // What it asks of the state's chores (in the basics): the refresh and the save once the restore is
        // done.
    };

    RestoreChannel(CardStore& store, Links links);
    /// The trial of restored Codex terminal cards, which is built after the restore; bound once, before the
    /// restore runs.
    void bind(CodexRestoreTrials& trials) { trials_ = &trials; }
    RestoreChannel(const RestoreChannel&) = delete;
    RestoreChannel& operator=(const RestoreChannel&) = delete;

    /// Replaces the readers restore and the proof of life ask; an empty one keeps the links' default.
    void setReaders(EvidenceReader evidence, DaemonThreadsReader daemonThreads);
    /// The running Codex processes' evidence, by the reader in effect.
    CodexLiveThreadEvidence readEvidence() const override;

    /// Brings back the saved cards that still matter, each tied to its process only when that process is
    /// still the same one, never over a card that exists; folds a Codex thread saved twice, runs the
    /// subsession passes, picks a focus (the first card not idle, else the first) and arms the save of
    /// exactly what survived.
    void restore(const std::vector<PersistedSession>& persisted);
    /// Folds each restored "codexapp:<thread>" card into the restored card of its thread.
    void reconcileCodexAppCards();

    static void applyPersistedAccount(const PersistedSession& record, SessionSnapshot& card);
    /// A saved failure as an open one: unseen, the card waiting for the user, a tombstone without a process.
    static void applyPersistedFailure(const PersistedSession& record, SessionSnapshot& card, TimePoint now);

private:
    CodexVerdict codexVerdict(const PersistedSession& record,
                              const std::function<const CodexLiveThreadEvidence&()>& evidence) const;
    /// The desktop chat app's or Virare's title of an archived card whose integration is on.
    void applyArchivedAppTitle(const PersistedSession& record, SessionSnapshot& card) const;
    /// The saved record as this run's card, or none when it is a husk.
    std::optional<SessionSnapshot> restoredCard(const PersistedSession& record, CodexVerdict verdict,
                                                TimePoint now) const;

    CardStore& store_;
    Links links_;
    Port<CodexRestoreTrials> trials_;
    EvidenceReader evidence_;
    DaemonThreadsReader daemonThreads_;
};

} // namespace vidav
