#include "ZovirOrez/SessionFacts/PersistedSession.h"

#include "ZovirOrez/Support/JSONCoding.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <chrono>

namespace vidav {
namespace {

/// The sessions file keeps dates to the second.
TimePoint wholeSeconds(TimePoint time) {
    return std::chrono::floor<std::chrono::seconds>(time);
}

/// Writes the members of one record object, leaving out what is absent.
class RecordWriter {
public:
    JSONValue json = JSONValue::object();

    void put(const char* key, const std::string& value) { json[key] = value; }
    void put(const char* key, TimePoint value) { json[key] = encodeDate(wholeSeconds(value)); }
    void put(const char* key, bool value) { json[key] = value; }
    void put(const char* key, std::int32_t value) { json[key] = value; }
    void put(const char* key, const std::vector<std::string>& value) { json[key] = value; }
    void put(const char* key, const std::map<std::string, std::string>& value) {
        JSONValue object = JSONValue::object();
        for (const auto& [name, text] : value)
            object[name] = text;
        json[key] = std::move(object);
    }
    void put(const char* key, const std::map<std::string, PromptDraft>& value) {
        JSONValue object = JSONValue::object();
        for (const auto& [name, draft] : value)
            object[name] = draft.toJSON();
        json[key] = std::move(object);
    }
    template <NamedEnum E> void put(const char* key, E value) { json[key] = std::string(rawValue(value)); }
    void put(const char* key, LimitStall value) {
        value.occurredAt = wholeSeconds(value.occurredAt);
        json[key] = value.toJSON();
    }
    void put(const char* key, ServerWait value) {
        value.occurredAt = wholeSeconds(value.occurredAt);
        json[key] = value.toJSON();
    }
    void put(const char* key, PersistedAccountObservation value) {
        value.observedAt = wholeSeconds(value.observedAt);
        json[key] = value.toJSON();
    }
    void put(const char* key, ClaudeAgentList::Identity value) {
        if (value.startedAt)
            value.startedAt = wholeSeconds(*value.startedAt);
        json[key] = value.toJSON();
    }
    template <typename Value> void put(const char* key, const std::optional<Value>& value) {
        if (value)
            put(key, *value);
    }
};

} // namespace

PersistedAccountObservation PersistedAccountObservation::from(const SessionAccountObservation& observation) {
    return {observation.accountUuid, observation.store, observation.observedAt};
}

SessionAccountObservation PersistedAccountObservation::observation() const {
    return {accountUuid, store, observedAt, std::nullopt};
}

JSONValue PersistedAccountObservation::toJSON() const {
    JSONValue json = JSONValue::object();
    json["accountUuid"] = accountUuid;
    json["store"] = store;
    json["observedAt"] = encodeDate(observedAt);
    return json;
}

void PersistedAccountObservation::decodeFields(JSONReader& reader) {
    reader.required("accountUuid", accountUuid);
    reader.required("store", store);
    reader.required("observedAt", observedAt);
}

JSONValue PersistedSession::toJSON() const {
    RecordWriter writer;
    writer.put("sessionId", sessionId);
    writer.put("cwd", cwd);
    writer.put("source", source);
    writer.put("model", model);
    writer.put("sessionTitle", sessionTitle);
    writer.put("sessionTitleSource", sessionTitleSource);
    writer.put("providerSessionId", providerSessionId);
    writer.put("lastUserPrompt", lastUserPrompt);
    writer.put("lastAssistantMessage", lastAssistantMessage);
    writer.put("termApp", termApp);
    writer.put("itermSessionId", itermSessionId);
    writer.put("ttyPath", ttyPath);
    writer.put("kittyWindowId", kittyWindowId);
    writer.put("tmuxPane", tmuxPane);
    writer.put("tmuxClientTty", tmuxClientTty);
    writer.put("tmuxEnv", tmuxEnv);
    writer.put("termBundleId", termBundleId);
    writer.put("cmuxSurfaceId", cmuxSurfaceId);
    writer.put("cmuxWorkspaceId", cmuxWorkspaceId);
    writer.put("zellijPaneId", zellijPaneId);
    writer.put("zellijSessionName", zellijSessionName);
    writer.put("weztermPaneId", weztermPaneId);
    writer.put("cliPid", cliPid);
    writer.put("cliStartTime", cliStartTime);
    writer.put("startTime", startTime);
    writer.put("lastActivity", lastActivity);
    writer.put("transcriptPath", transcriptPath);
    writer.put("closedSubagentIds", closedSubagentIds);
    writer.put("capturedEnvironment", capturedEnvironment);
    writer.put("entrypoint", entrypoint);
    writer.put("failureReason", failureReason);
    writer.put("failureRecoveryHint", failureRecoveryHint);
    writer.put("failureOccurredAt", failureOccurredAt);
    writer.put("promptDrafts", promptDrafts);
    writer.put("turnEndSeen", turnEndSeen);
    writer.put("interrupted", interrupted);
    writer.put("manuallyDone", manuallyDone);
    writer.put("sealVetoed", sealVetoed);
    writer.put("monitorTaskIds", monitorTaskIds);
    writer.put("parked", parked);
    writer.put("manualRestPhase", manualRestPhase);
    writer.put("archived", archived);
    writer.put("archivedAt", archivedAt);
    writer.put("archivedAppTitle", archivedAppTitle);
    writer.put("limitStall", limitStall);
    writer.put("serverWait", serverWait);
    writer.put("lastRealInteractionAt", lastRealInteractionAt);
    writer.put("reappearedAt", reappearedAt);
    writer.put("claudeStore", claudeStore);
    writer.put("accountFirst", accountFirst);
    writer.put("accountLatest", accountLatest);
    writer.put("accountSignedOut", accountSignedOut);
    writer.put("codexAppBundleIsProcessGuess", codexAppBundleIsProcessGuess);
    writer.put("inheritedEnvironment", inheritedEnvironment);
    writer.put("inheritedEnvironmentIsProcessGuess", inheritedEnvironmentIsProcessGuess);
    writer.put("claudeAgentListOnly", claudeAgentListOnly);
    writer.put("claudeAgentListIdentity", claudeAgentListIdentity);
    writer.put("codexParentThreadId", codexParentThreadId);
    writer.put("codexDaemonHosted", codexDaemonHosted);
    return std::move(writer.json);
}

void PersistedSession::decodeFields(JSONReader& reader) {
    reader.required("sessionId", sessionId);
    reader.optional("cwd", cwd);
    reader.required("source", source);
    reader.optional("model", model);
    reader.optional("sessionTitle", sessionTitle);
    reader.optional("sessionTitleSource", sessionTitleSource);
    reader.optional("providerSessionId", providerSessionId);
    reader.optional("lastUserPrompt", lastUserPrompt);
    reader.optional("lastAssistantMessage", lastAssistantMessage);
    reader.optional("termApp", termApp);
    reader.optional("itermSessionId", itermSessionId);
    reader.optional("ttyPath", ttyPath);
    reader.optional("kittyWindowId", kittyWindowId);
    reader.optional("tmuxPane", tmuxPane);
    reader.optional("tmuxClientTty", tmuxClientTty);
    reader.optional("tmuxEnv", tmuxEnv);
    reader.optional("termBundleId", termBundleId);
    reader.optional("cmuxSurfaceId", cmuxSurfaceId);
    reader.optional("cmuxWorkspaceId", cmuxWorkspaceId);
    reader.optional("zellijPaneId", zellijPaneId);
    reader.optional("zellijSessionName", zellijSessionName);
    reader.optional("weztermPaneId", weztermPaneId);
    reader.optional("cliPid", cliPid);
    reader.optional("cliStartTime", cliStartTime);
    reader.required("startTime", startTime);
    reader.required("lastActivity", lastActivity);
    reader.optional("transcriptPath", transcriptPath);
    reader.optional("closedSubagentIds", closedSubagentIds);
    reader.optional("capturedEnvironment", capturedEnvironment);
    reader.optional("entrypoint", entrypoint);
    reader.optional("failureReason", failureReason);
    reader.optional("failureRecoveryHint", failureRecoveryHint);
    reader.optional("failureOccurredAt", failureOccurredAt);
    reader.optional("promptDrafts", promptDrafts);
    reader.optional("turnEndSeen", turnEndSeen);
    reader.optional("interrupted", interrupted);
    reader.optional("manuallyDone", manuallyDone);
    reader.optional("sealVetoed", sealVetoed);
    reader.optional("monitorTaskIds", monitorTaskIds);
    reader.optional("parked", parked);
    // A phase this version does not know (a hand edit, another letter case) costs only the phase.
    std::optional<std::string> restPhase;
    reader.optional("manualRestPhase", restPhase);
    manualRestPhase = restPhase ? enumFromRaw<SessionRestPhase>(*restPhase) : std::nullopt;
    reader.optional("archived", archived);
    reader.optional("archivedAt", archivedAt);
    reader.optional("archivedAppTitle", archivedAppTitle);
    reader.optional("limitStall", limitStall);
    reader.optional("serverWait", serverWait);
    reader.optional("lastRealInteractionAt", lastRealInteractionAt);
    reader.optional("reappearedAt", reappearedAt);
    reader.optional("claudeStore", claudeStore);
    reader.optional("accountFirst", accountFirst);
    reader.optional("accountLatest", accountLatest);
    reader.optional("accountSignedOut", accountSignedOut);
    reader.optional("codexAppBundleIsProcessGuess", codexAppBundleIsProcessGuess);
    reader.optional("inheritedEnvironment", inheritedEnvironment);
    reader.optional("inheritedEnvironmentIsProcessGuess", inheritedEnvironmentIsProcessGuess);
    reader.optional("claudeAgentListOnly", claudeAgentListOnly);
    reader.optional("claudeAgentListIdentity", claudeAgentListIdentity);
    reader.optional("codexParentThreadId", codexParentThreadId);
    reader.optional("codexDaemonHosted", codexDaemonHosted);
}

JSONDecoded<PersistedSession> PersistedSession::fromJSON(const JSONValue& json) {
    return decodeJSON<PersistedSession>(json);
}

SessionSnapshot PersistedSession::restoredCard(const VidavClock& clock) const {
    SessionSnapshot card(startTime, clock);
    card.cwd = cwd;
    card.source = source;
    card.model = model;
    card.sessionTitle = sessionTitle;
    card.sessionTitleSource = sessionTitleSource;
    card.providerSessionId = providerSessionId;
    card.lastUserPrompt = lastUserPrompt;
    card.lastAssistantMessage = lastAssistantMessage;
    card.termApp = termApp;
    card.itermSessionId = itermSessionId;
    card.ttyPath = ttyPath;
    card.kittyWindowId = kittyWindowId;
    card.tmuxPane = tmuxPane;
    card.tmuxClientTty = tmuxClientTty;
    card.tmuxEnv = tmuxEnv;
    card.termBundleId = termBundleId;
    card.cmuxSurfaceId = cmuxSurfaceId;
    card.cmuxWorkspaceId = cmuxWorkspaceId;
    card.zellijPaneId = zellijPaneId;
    card.zellijSessionName = zellijSessionName;
    card.weztermPaneId = weztermPaneId;
    card.cliPid = cliPid;
    card.cliStartTime = cliStartTime;
    card.lastActivity = lastActivity;
    card.transcriptPath = transcriptPath;
    if (closedSubagentIds)
        card.closedSubagentIds = {closedSubagentIds->begin(), closedSubagentIds->end()};
    card.capturedEnvironment = capturedEnvironment.value_or(std::map<std::string, std::string>{});
    card.entrypoint = entrypoint;
    if (failureReason)
        card.failure =
            FailureInfo{*failureReason, failureRecoveryHint, failureOccurredAt.value_or(lastActivity)};
    card.turnEndSeen = turnEndSeen.value_or(false);
    card.interrupted = interrupted.value_or(false);
    card.manuallyDone = manuallyDone.value_or(false);
    card.sealVetoed = sealVetoed.value_or(false);
    if (monitorTaskIds)
        card.monitorTaskIds = {monitorTaskIds->begin(), monitorTaskIds->end()};
    card.parked = parked.value_or(false);
    card.manualRestPhase = manualRestPhase;
    card.archived = archived.value_or(false);
    card.archivedAt = archivedAt;
    if (archivedAppTitle) {
        if (source == "claudechat")
            card.claudechatTitle = archivedAppTitle;
        else if (source == "virare")
            card.virareTitle = archivedAppTitle;
    }
    card.limitStall = limitStall;
    card.serverWait = serverWait;
    card.lastRealInteractionAt = lastRealInteractionAt;
    card.reappearedAt = reappearedAt;
    card.claudeStore = claudeStore;
    if (accountFirst)
        card.accountFirst = accountFirst->observation();
    if (accountLatest)
        card.accountLatest = accountLatest->observation();
    card.accountSignedOut = accountSignedOut.value_or(false);
    card.codexAppBundleIsProcessGuess = codexAppBundleIsProcessGuess.value_or(false);
    card.inheritedEnvironment = inheritedEnvironment.value_or(std::map<std::string, std::string>{});
    card.inheritedEnvironmentIsProcessGuess = inheritedEnvironmentIsProcessGuess.value_or(false);
    card.claudeAgentListOnly = claudeAgentListOnly.value_or(false);
    card.claudeAgentListIdentity = claudeAgentListIdentity;
    card.codexParentThreadId = codexParentThreadId;
    card.codexDaemonHosted = codexDaemonHosted;
    return card;
}

} // namespace vidav
