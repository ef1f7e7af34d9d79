// The proof of life of restored Codex terminal cards. The sessions file brings such a card back; only a
// running Codex holding its thread's writer lock proves it live. A card that may be live (its thread resumed,
// or held by the managed daemon) stays on trial for a while and is withdrawn if nothing proves it by then.
// The channel owns the trial's clock and the process evidence it keeps; it removes cards only through the
// card store and reaches the cards on trial, the herdr witness and the process scan through its links. Main
// thread only.
#pragma once

#include "Vidav/CardStore/CardStore.h"
#include "Vidav/CardStore/StateChores.h"
#include "Vidav/Discovery/CodexTrialReads.h"
#include "Vidav/Herdr/HerdrWitnessRows.h"
#include "Vidav/SessionFacts/CodexRestoreTrials.h"
#include "Vidav/SessionFacts/LiveCodexEvidence.h"
#include "ZovirOrez/Codex/CodexVisibility.h"
#include "ZovirOrez/Herdr/HerdrWitnessAgent.h"
#include "ZovirOrez/Support/Port.h"
#include "ZovirOrez/Support/Time.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace vidav {

class CodexRestoreProofChannel : public CodexRestoreTrials, public CodexTrialReads {
public:
    using Trials = std::map<std::string, TimePoint>;

    /// What the channel is given: the facts other parts own and the services it calls.
    struct Links {
        /// The running Codex processes' evidence.
        Port<const LiveCodexEvidence> evidence;
        /// The herdr witness: whether it is usable now, and its roster rows joined to card keys.
        Port<const HerdrWitnessRows> herdr;
        /// Where a withdrawn card's line goes.
        StateChores* chores = nullptr;
    };

    /// An unproven card restored while the herdr witness was never usable goes this long after its restore.
    static constexpr Duration trialWithoutHerdr = std::chrono::seconds(300);
    /// Once the witness has been usable, an unproven card goes this long after the later of the first pass
    /// that saw it usable and its restore.
    static constexpr Duration trialWithHerdr = std::chrono::seconds(60);
    /// Evidence younger than this is reused: the scan walks the whole process table.
    static constexpr Duration evidenceCacheLife = std::chrono::seconds(30);

    CodexRestoreProofChannel(CardStore& store, Links links);
    CodexRestoreProofChannel(const CodexRestoreProofChannel&) = delete;
    CodexRestoreProofChannel& operator=(const CodexRestoreProofChannel&) = delete;

    /// The restored cards on trial, with when they were restored (`codexTentativeRestores`).
    const Trials& trials() const { return trials_; }
    /// Puts the card on trial from `restoredAt`, or takes it off without one; tells `codexTentativeRestores`
    /// when that changed the trial.
    void setTrial(const std::string& sessionId, std::optional<TimePoint> restoredAt);
    void startTrial(const std::string& key, TimePoint at) override { setTrial(key, at); }
    bool onTrial(const std::string& sessionId) const override { return trials_.contains(sessionId); }

    /// One pass over the cards on trial, in key order: a card gone, parked, archived or marked done leaves
    /// the trial; one with activity since its restore or proven live stays and leaves it; an unproven one is
    /// withdrawn (logged, removed as ended) once its trial time is over. `rows` are the roster rows by card
    /// (joined through the links when absent, and only when some card is on trial).
    void settle(TimePoint now, const std::optional<RowsBySession>& rows);
    /// A local Codex terminal card proven live now: by a writer lock of the user's own Codex on its thread,
    /// or, for a card the managed daemon hosts, only by a roster row while the herdr witness is usable.
    bool provenLive(const std::string& sessionId, const std::optional<RowsBySession>& rows,
                    TimePoint now) override;
    /// The running Codex processes' evidence, read again only when the last reading is `evidenceCacheLife`
    /// old or dated after `now`.
    CodexLiveThreadEvidence evidence(TimePoint now);
    /// The first settling pass that ran while the herdr witness was usable; never cleared.
    std::optional<TimePoint> witnessUsableSince() const { return witnessUsableSince_; }

    /// Scans the process table (the reader in effect) for the threads the running Codex processes hold open
    /// or resume, the application's own app-server children left out.
    static CodexLiveThreadEvidence scanProcesses();

private:
    struct EvidenceReading {
        TimePoint at;
        CodexLiveThreadEvidence evidence;
    };

    CardStore& store_;
    Links links_;
    Trials trials_;
    std::optional<TimePoint> witnessUsableSince_;
    std::optional<EvidenceReading> evidenceCache_;
};

} // namespace vidav
