// The pure per-session status state machine: working, working in the background, needs input, just finished,
// idle.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Status/StatusInput.h"
#include "ZovirOrez/Status/StatusModel.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// Holds nothing but a clock and the tuning constants: every piece of state it reasons about lives in the
/// session it is handed. It reads no files, starts no work, never looks at another session and never fails;
/// an input that does not fit the session's state is ignored. Main thread only, one input at a time.
///
/// Every call reads the clock exactly once and uses that instant for every stamp and comparison it makes.
/// Activity changes only through `move` (or the two helpers of the session that set "needs input"), and any
/// status but "needs input" empties the session's open prompts.
class StatusEngine {
public:
    /// The text that opens a background-task report the agent wakes on.
    static constexpr std::string_view backgroundTaskEnvelopePrefix = "<task-notification>";

    StatusEngine(std::function<TimePoint()> clock, StatusConstants constants);
    StatusEngine(VidavClock clock, StatusConstants constants);

    const VidavClock& clock() const { return clock_; }
    const StatusConstants& constants() const { return constants_; }

    /// Applies one input to `session` and returns what the host must do. Only a hook or a tick ever returns
    /// effects.
    std::vector<SideEffect> apply(const StatusInput& input, SessionSnapshot& session) const;

    /// A turn started outside the hooks (transcripts, app-server threads, chat readers); `realInteraction`
    /// tells whether a human started it. Unlike a prompt hook it never clears a failure or an ask.
    void applyTurnStart(SessionSnapshot& session, bool realInteraction) const;
    /// The turn ended, interrupted or not.
    void applyTurnEnd(SessionSnapshot& session, bool interrupted) const;
    /// The agent is active inside a turn: working unless it waits for the user.
    void applyTurnActivity(SessionSnapshot& session) const;

    /// Settles a session after one of its reaped subagents reported back; returns the withdrawn death record.
    std::optional<ReapedSubagentDeath> applyCompletionFromReapedSubagent(const std::string& agentId,
                                                                         SessionSnapshot& session,
                                                                         TimePoint now) const;

    /// The one primitive that changes a session's activity. A finished flare while a failure is unseen lands
    /// in "needs input" instead; `suppressFlare` marks a flare that is not to be announced (an interrupted
    /// turn).
    void move(AgentActivity target, SessionSnapshot& session, TimePoint now,
              bool suppressFlare = false) const;
    /// Evidence from the agent itself overrules the census: a census-only card's "waiting" is dropped and the
    /// card stops being census-only.
    void takeLiveAuthority(SessionSnapshot& session, TimePoint now) const;
    /// Ends the current turn; a second end of the same turn keeps the first end's `interrupted`.
    void endTurn(SessionSnapshot& session, bool interrupted, TimePoint now) const;

    /// Whether a hook event reports an interrupted stop ("stop_reason" "user" or "interrupted").
    static bool wasInterrupted(const HookEvent& event);
    /// Whether a prompt hook is the agent waking on a background task's report rather than on the user.
    static bool isBackgroundTaskResume(const HookEvent& event);

    /// The three ways a stop-failure payload is read. The failure always exists; the stall needs a rate-limit
    /// error and a last message; the wait needs a server-error error and a last message.
    static FailureInfo failure(const HookEvent& event, TimePoint now);
    static std::optional<LimitStall> limitStall(const HookEvent& event, TimePoint now);
    static std::optional<ServerWait> serverWait(const HookEvent& event, TimePoint now);

private:
    // Dispatch and card actions.
    void observeCensus(ClaudeAgentList::Activity activity, SessionSnapshot& session, TimePoint now) const;
    void moveRest(SessionRestPhase phase, SessionSnapshot& session, TimePoint now) const;
    void confirmFlare(SessionSnapshot& session, TimePoint now) const;

    // Turns and the clock tick.
    /// Clears every mark of an ended or stopped turn and, unless an ask or an unseen failure holds the card,
    /// moves it to working.
    void resumeTurn(SessionSnapshot& session, TimePoint now) const;
    void beginTurn(SessionSnapshot& session, TimePoint now, bool humanResume, bool realActivity,
                   bool spendsArchive) const;
    void noteClaudeTurnPromptId(const HookEvent& event, SessionSnapshot& session) const;
    void restUnobservedTurn(SessionSnapshot& session, TimePoint now) const;
    void endUnobservedTurn(SessionSnapshot& session, TimePoint now) const;
    std::vector<SideEffect> applyTick(const std::string& sessionId, SessionSnapshot& session,
                                      TimePoint now) const;
    std::vector<SideEffect> settleStalledRunningIfDue(SessionSnapshot& session, const std::string& sessionId,
                                                      TimePoint now) const;

    // Hook events.
    std::vector<SideEffect> applyHook(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void keepWorkingUnlessWaiting(SessionSnapshot& session, TimePoint now) const;
    void resetForSessionStart(SessionSnapshot& session, TimePoint now) const;

    // Prompts.
    void openPrompt(const OpenPrompt& prompt, SessionSnapshot& session, TimePoint now) const;
    void resolvePrompt(const std::string& id, SessionSnapshot& session, TimePoint now) const;
    void disconnectPrompt(const std::string& id, SessionSnapshot& session, TimePoint now) const;
    void dismissNeedsYou(SessionSnapshot& session, TimePoint now) const;
    void applyTranscriptInterrupt(const ClaudeTranscriptInterrupt& interrupt, SessionSnapshot& session,
                                  TimePoint now) const;

    // Failures, usage-limit stalls and server waits.
    void applyStopFailure(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void pinFailure(const FailureInfo& failure, SessionSnapshot& session, TimePoint now) const;
    void applyLimitStall(const LimitStall& stall, SessionSnapshot& session, TimePoint now) const;
    void applyServerWait(const ServerWait& wait, SessionSnapshot& session, TimePoint now) const;
    void withdrawFailureOnContinuation(SessionSnapshot& session, TimePoint now) const;
    void clearFailureAndStops(SessionSnapshot& session) const;
    /// What a session resumes when a stop on it is lifted: working while a subagent runs or waits, working in
    /// the background while the ledger holds real work, else idle.
    static AgentActivity continuationActivity(const SessionSnapshot& session);

    // The multiplexer witness.
    bool usableWitness(const SessionSnapshot& session, TimePoint now) const;
    void applyWitnessSample(const WitnessSample& sample, SessionSnapshot& session, TimePoint now) const;
    void restartWitnessRestRun(SessionSnapshot& session, TimePoint now) const;
    void pinFromWitnessBlockedIfDue(SessionSnapshot& session, const std::string& sessionId,
                                    TimePoint now) const;
    void promoteFromWitnessWorkingIfDue(SessionSnapshot& session, TimePoint now) const;

    // Child tasks.
    void applyChildTasks(const ChildTaskObservation& observation, SessionSnapshot& session,
                         TimePoint now) const;
    void endHookedChildTask(const std::string& child, SessionSnapshot& session, TimePoint now) const;

    // Notifications and elicitation.
    void applyNotification(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void openElicitation(const std::string& sessionId, SessionSnapshot& session, TimePoint now) const;
    void closeElicitation(SessionSnapshot& session, TimePoint now) const;

    // The background-task ledger.
    void learnMonitorFromWake(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void completeLedgerTaskFromEnvelope(const HookEvent& event, SessionSnapshot& session,
                                        TimePoint now) const;
    void openLedgerEntryForExplicitLaunch(const HookEvent& event, SessionSnapshot& session,
                                          TimePoint now) const;
    void applyLaunchResult(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void applyShellKill(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void learnMonitorFromArm(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void restateLedger(const HookEvent& event, SessionSnapshot& session, TimePoint now) const;
    void removeLedgerEntries(const std::vector<std::string>& ids, SessionSnapshot& session,
                             TimePoint now) const;

    // Subagent reaping and recorded deaths.
    void reapSilentSubagents(SessionSnapshot& session, TimePoint now) const;
    void accountRecordedDeaths(SessionSnapshot& session, TimePoint now) const;
    void applySubagentStopFailure(const std::string& agentId, const HookEvent& event,
                                  SessionSnapshot& session, TimePoint now) const;
    void absorbRecordedDeaths(SessionSnapshot& session) const;
    void withdrawFailurePinnedFromAbsorbedDeaths(SessionSnapshot& session, TimePoint now) const;

    VidavClock clock_;
    StatusConstants constants_;
};

} // namespace vidav
