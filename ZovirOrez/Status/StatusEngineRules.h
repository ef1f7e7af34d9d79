// The status engine's rules: free functions over the one session an input concerns. Internal to the engine;
// `StatusEngine` reads the clock and dispatches here. Each rule takes the session, the call's one instant
// and, when it (or a rule it runs) compares against a threshold, the engine's constants.
#pragma once

#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/Session/WitnessSample.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusConstants.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptInterrupt.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav::status_engine {

// Readings shared by the rule files.

/// Working or working in the background.
inline bool isRunning(AgentActivity status) {
    return status == AgentActivity::working || status == AgentActivity::workingBackground;
}

/// A subagent that runs or waits keeps its parent running.
inline bool hasActiveSubagent(const SessionSnapshot& session) {
    return session.activeSubagentCount() > 0;
}

/// A payload key that counts only when it holds text: trimmed, and absent when blank.
std::optional<std::string> payloadText(const HookEvent& event, const char* key);

/// The event's subagent id, trimmed; absent for the main agent (no id, or a blank one).
std::optional<std::string> subagentId(const HookEvent& event);

// Moving a session, the census and the card actions.

/// The one primitive that changes a session's activity. A finished flare while a failure is unseen lands in
/// "needs input" instead; `suppressFlare` marks a flare that is not to be announced (an interrupted turn).
void move(AgentActivity target, SessionSnapshot& session, TimePoint now, bool suppressFlare = false);
/// Evidence from the agent itself overrules the census: a census-only card's "waiting" is dropped (the card
/// moves to idle) and the card stops being census-only.
void takeLiveAuthority(SessionSnapshot& session, TimePoint now);
void observeCensus(ClaudeAgentList::Activity activity, SessionSnapshot& session, TimePoint now);
void moveRest(SessionRestPhase phase, SessionSnapshot& session, TimePoint now);
void confirmFlare(SessionSnapshot& session, TimePoint now);

// Turns and the clock tick.

/// Whether a hook event reports an interrupted stop ("stop_reason" "user" or "interrupted").
bool wasInterrupted(const HookEvent& event);
/// Whether a prompt hook is the agent waking on a background task's report rather than on the user.
bool isBackgroundTaskResume(const HookEvent& event);
/// Clears every mark of an ended or stopped turn and, unless an ask or an unseen failure holds the card,
/// moves it to working.
void resumeTurn(SessionSnapshot& session, TimePoint now);
void beginTurn(SessionSnapshot& session, TimePoint now, bool humanResume, bool realActivity,
               bool spendsArchive);
/// A turn started outside the hooks; unlike a prompt hook it never clears a failure or an ask.
void applyTurnStart(SessionSnapshot& session, bool realInteraction, TimePoint now);
void applyTurnEnd(SessionSnapshot& session, bool interrupted, TimePoint now,
                  const StatusConstants& constants);
void applyTurnActivity(SessionSnapshot& session, TimePoint now);
/// Ends the current turn; a second end of the same turn keeps the first end's `interrupted`.
void endTurn(SessionSnapshot& session, bool interrupted, TimePoint now, const StatusConstants& constants);

/// After asks closed without an answer from the card: the asks still open keep the card waiting; otherwise it
/// works again, or keeps waiting on an unseen failure. `interrupted` (a closed ask stood for an interrupt)
/// ends the turn as interrupted either way.
void settleAfterAsksClosed(SessionSnapshot& session, bool interrupted, TimePoint now,
                           const StatusConstants& constants);
void noteClaudeTurnPromptId(const HookEvent& event, SessionSnapshot& session);
void restUnobservedTurn(SessionSnapshot& session, TimePoint now);
void endUnobservedTurn(SessionSnapshot& session, TimePoint now, const StatusConstants& constants);
/// Whether a tick could change `session` or ask anything of the host; false only where `applyTick` surely
/// does nothing.
bool tickMayAct(const SessionSnapshot& session);
std::vector<SideEffect> applyTick(const std::string& sessionId, SessionSnapshot& session, TimePoint now,
                                  const StatusConstants& constants);
std::vector<SideEffect> settleStalledRunningIfDue(SessionSnapshot& session, const std::string& sessionId,
                                                  TimePoint now, const StatusConstants& constants);

// Hook events.

std::vector<SideEffect> applyHook(const HookEvent& event, SessionSnapshot& session, TimePoint now,
                                  const StatusConstants& constants);
void keepWorkingUnlessWaiting(SessionSnapshot& session, TimePoint now);
void resetForSessionStart(SessionSnapshot& session, TimePoint now);

// Prompts.

void openPrompt(const OpenPrompt& prompt, SessionSnapshot& session, TimePoint now);
void resolvePrompt(const std::string& id, SessionSnapshot& session, TimePoint now);
void disconnectPrompt(const std::string& id, SessionSnapshot& session, TimePoint now,
                      const StatusConstants& constants);
void dismissNeedsYou(SessionSnapshot& session, TimePoint now);
void applyTranscriptInterrupt(const ClaudeTranscriptInterrupt& interrupt, SessionSnapshot& session,
                              TimePoint now, const StatusConstants& constants);

// Failures, usage-limit stalls and server waits.

/// The three ways a stop-failure payload is read. The failure always exists; the stall needs a rate-limit
/// error and a last message; the wait needs a server-error error and a last message.
FailureInfo failure(const HookEvent& event, TimePoint now);
std::optional<LimitStall> limitStall(const HookEvent& event, TimePoint now);
std::optional<ServerWait> serverWait(const HookEvent& event, TimePoint now);
void applyStopFailure(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void pinFailure(const FailureInfo& failure, SessionSnapshot& session, TimePoint now);
void applyLimitStall(const LimitStall& stall, SessionSnapshot& session, TimePoint now);
void applyServerWait(const ServerWait& wait, SessionSnapshot& session, TimePoint now);
void withdrawFailureOnContinuation(SessionSnapshot& session, TimePoint now);
void clearFailureAndStops(SessionSnapshot& session);
/// What a session resumes when a stop on it is lifted: working while a subagent runs or waits, working in the
/// background while the ledger holds real work, else idle.
AgentActivity continuationActivity(const SessionSnapshot& session);

// The multiplexer witness.

bool usableWitness(const SessionSnapshot& session, TimePoint now, const StatusConstants& constants);
void applyWitnessSample(const WitnessSample& sample, SessionSnapshot& session, TimePoint now,
                        const StatusConstants& constants);
void restartWitnessRestRun(SessionSnapshot& session, TimePoint now);
void pinFromWitnessBlockedIfDue(SessionSnapshot& session, const std::string& sessionId, TimePoint now,
                                const StatusConstants& constants);
void promoteFromWitnessWorkingIfDue(SessionSnapshot& session, TimePoint now,
                                    const StatusConstants& constants);

// Child tasks.

void applyChildTasks(const ChildTaskObservation& observation, SessionSnapshot& session, TimePoint now);
void endHookedChildTask(const std::string& child, SessionSnapshot& session, TimePoint now);

// Notifications and elicitation.

/// A "Notification" hook: an ask the agent announces, an elicitation opened or answered, or the agent
/// resting at its prompt.
void applyNotification(const HookEvent& event, SessionSnapshot& session, TimePoint now,
                       const StatusConstants& constants);
/// Opens the session's one elicitation ask, or counts one more on it; a blank id reads as "default".
void openElicitation(const std::string& sessionId, SessionSnapshot& session, TimePoint now);
/// Counts one elicitation answered and removes the ask with the last.
void closeElicitation(SessionSnapshot& session, TimePoint now, const StatusConstants& constants);

// The background-task ledger.

void learnMonitorFromWake(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void completeLedgerTaskFromEnvelope(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void openLedgerEntryForExplicitLaunch(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void applyLaunchResult(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void applyShellKill(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void learnMonitorFromArm(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void restateLedger(const HookEvent& event, SessionSnapshot& session, TimePoint now);
void removeLedgerEntries(const std::vector<std::string>& ids, SessionSnapshot& session, TimePoint now);

// Subagent reaping and recorded deaths.

void reapSilentSubagents(SessionSnapshot& session, TimePoint now, const StatusConstants& constants);
void accountRecordedDeaths(SessionSnapshot& session, TimePoint now);
void applySubagentStopFailure(const std::string& agentId, const HookEvent& event, SessionSnapshot& session,
                              TimePoint now);
void absorbRecordedDeaths(SessionSnapshot& session);
void withdrawFailurePinnedFromAbsorbedDeaths(SessionSnapshot& session, TimePoint now);
std::optional<ReapedSubagentDeath> applyCompletionFromReapedSubagent(const std::string& agentId,
                                                                     SessionSnapshot& session, TimePoint now);

} // namespace vidav::status_engine
