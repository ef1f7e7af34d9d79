// One card as the sessions file keeps it across a restart of the application.
#pragma once

#include "ZovirOrez/AccountUsage/SessionAccountObservation.h"
#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"
#include "ZovirOrez/Session/SessionRestPhase.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Session/StatusModel.h"
#include "ZovirOrez/SessionFacts/PromptDraft.h"
#include "ZovirOrez/Support/JSONDecoded.h"
#include "ZovirOrez/Support/JSONValueFwd.h"
#include "ZovirOrez/Support/Time.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class JSONReader;

/// An account observation without its e-mail address, which our files never hold.
struct PersistedAccountObservation {
    std::string accountUuid;
    std::string store;
    TimePoint observedAt{};

    bool operator==(const PersistedAccountObservation&) const = default;

    static PersistedAccountObservation from(const SessionAccountObservation& observation);
    SessionAccountObservation observation() const;

    JSONValue toJSON() const;
    void decodeFields(JSONReader& reader);
};

/// The record of one saved card. Every member is written under its own name; an absent one is left out, and
/// a flag is written only when true (but `codexDaemonHosted`, which is written as false too).
struct PersistedSession {
    std::string sessionId;
    std::optional<std::string> cwd;
    std::string source;
    std::optional<std::string> model;
    std::optional<std::string> sessionTitle;
    std::optional<SessionTitleSource> sessionTitleSource;
    std::optional<std::string> providerSessionId;
    std::optional<std::string> lastUserPrompt;
    std::optional<std::string> lastAssistantMessage;
    std::optional<std::string> termApp;
    std::optional<std::string> itermSessionId;
    std::optional<std::string> ttyPath;
    std::optional<std::string> kittyWindowId;
    std::optional<std::string> tmuxPane;
    std::optional<std::string> tmuxClientTty;
    std::optional<std::string> tmuxEnv;
    std::optional<std::string> termBundleId;
    std::optional<std::string> cmuxSurfaceId;
    std::optional<std::string> cmuxWorkspaceId;
    std::optional<std::string> zellijPaneId;
    std::optional<std::string> zellijSessionName;
    std::optional<std::string> weztermPaneId;
    std::optional<std::int32_t> cliPid;
    std::optional<TimePoint> cliStartTime;
    TimePoint startTime{};
    TimePoint lastActivity{};
    std::optional<std::string> transcriptPath;
    std::optional<std::vector<std::string>> closedSubagentIds; ///< ascending
    std::optional<std::map<std::string, std::string>> capturedEnvironment;
    std::optional<std::string> entrypoint;
    std::optional<std::string> failureReason;
    std::optional<std::string> failureRecoveryHint;
    std::optional<TimePoint> failureOccurredAt;
    std::optional<std::map<std::string, PromptDraft>> promptDrafts; ///< by saved draft key
    std::optional<bool> turnEndSeen;
    std::optional<bool> interrupted;
    std::optional<bool> manuallyDone;
    std::optional<bool> sealVetoed;
    std::optional<std::vector<std::string>> monitorTaskIds; ///< ascending
    std::optional<bool> parked;
    std::optional<SessionRestPhase> manualRestPhase;
    std::optional<bool> archived;
    std::optional<TimePoint> archivedAt;
    std::optional<std::string> archivedAppTitle;
    std::optional<LimitStall> limitStall;
    std::optional<ServerWait> serverWait;
    std::optional<TimePoint> lastRealInteractionAt;
    std::optional<TimePoint> reappearedAt;
    std::optional<std::string> claudeStore;
    std::optional<PersistedAccountObservation> accountFirst;
    std::optional<PersistedAccountObservation> accountLatest;
    std::optional<bool> accountSignedOut;
    std::optional<bool> codexAppBundleIsProcessGuess;
    std::optional<std::map<std::string, std::string>> inheritedEnvironment;
    std::optional<bool> inheritedEnvironmentIsProcessGuess;
    std::optional<bool> claudeAgentListOnly;
    std::optional<ClaudeAgentList::Identity> claudeAgentListIdentity;
    std::optional<std::string> codexParentThreadId;
    std::optional<bool> codexDaemonHosted;

    /// Dates as written: whole seconds, also inside nested values.
    JSONValue toJSON() const;
    /// Strict: `sessionId`, `source`, `startTime` and `lastActivity` are required; any other member may be
    /// missing or null, but one of the wrong type fails the record.
    [[nodiscard]] static JSONDecoded<PersistedSession> fromJSON(const JSONValue& json);
    void decodeFields(JSONReader& reader);

    /// The card this record brings back, minted with the saved start time and carrying every saved field. A
    /// saved failure comes back unacknowledged, dated `lastActivity` when its date is missing. The drafts are
    /// not part of the card: they go back to the draft store.
    SessionSnapshot restoredCard(const VidavClock& clock) const;
};

} // namespace vidav
