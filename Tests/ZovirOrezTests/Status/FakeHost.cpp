#include "FakeHost.h"

#include "ZovirOrez/Status/StatusDriverDefinitions.h"

#include <gtest/gtest.h>

// Every operation compiled against the fake, once, so a fault in one the tests do not call yet still stops
// the build.
template class vidav::StatusDriver<vidav::testing::FakePermission, vidav::testing::FakeQuestion>;

namespace vidav::testing {

namespace {

std::string text(const std::optional<std::string>& value) {
    return value.value_or("nil");
}

std::string text(bool value) {
    return value ? "true" : "false";
}

std::string text(StatusDriverLogCategory category) {
    switch (category) {
    case StatusDriverLogCategory::permissionDeny:
        return "permissionDeny";
    case StatusDriverLogCategory::appState:
        return "appState";
    case StatusDriverLogCategory::cardActions:
        return "cardActions";
    }
    return "?";
}

std::string text(const std::vector<std::string>& values) {
    std::string out = "[";
    for (const std::string& value : values)
        out += (out.size() > 1 ? "," : "") + value;
    return out + "]";
}

std::string text(const StatusDriverAnswers& answers) {
    std::string out = "{";
    for (const auto& [key, values] : answers)
        out += (out.size() > 1 ? "," : "") + key + "=" + text(values);
    return out + "}";
}

HookEvent eventFor(std::string_view name, const std::optional<std::string>& sessionId, JSONValue extra) {
    extra["session_id"] = sessionId ? JSONValue(*sessionId) : JSONValue(nullptr);
    return hookEvent(name, std::move(extra));
}

} // namespace

std::string describeEvent(const HookEvent& event) {
    return event.eventName + "@" + text(event.sessionId);
}

FakePermission FakePermission::make(const std::optional<std::string>& sessionId, std::string promptId,
                                    JSONValue extra) {
    return FakePermission(eventFor("PermissionRequest", sessionId, std::move(extra)), std::move(promptId));
}

FakeQuestion::FakeQuestion(HookEvent event, std::string promptId, FakeQuestionChannel channel,
                           bool isFromPermission)
    : event_(std::move(event)), promptId_(std::move(promptId)),
      question_(QuestionPayload::from(event_).value_or(QuestionPayload{})), channel_(channel),
      isFromPermission_(isFromPermission) {}

FakeQuestion FakeQuestion::make(const std::optional<std::string>& sessionId, std::string promptId,
                                FakeQuestionChannel channel, bool isFromPermission, JSONValue extra) {
    return FakeQuestion(
        eventFor(isFromPermission ? "PermissionRequest" : "Notification", sessionId, std::move(extra)),
        std::move(promptId), channel, isFromPermission);
}

FakeHost::FakeHost(const TestClock& clock, StatusConstants constants)
    : engine(clock.clock(), constants), clock_(clock) {}

std::vector<std::string> FakeHost::callsTo(std::string_view name) const {
    std::vector<std::string> matching;
    for (const std::string& call : calls)
        if (call.starts_with(name) && call.size() > name.size() && call[name.size()] == '(')
            matching.push_back(call);
    return matching;
}

SessionSnapshot& FakeHost::addCard(const std::string& sessionId, std::string source) {
    SessionSnapshot card(std::nullopt, clock_.clock());
    card.source = std::move(source);
    return cards.insert_or_assign(sessionId, std::move(card)).first->second;
}

std::vector<std::string> FakeHost::permissionIds() const {
    std::vector<std::string> ids;
    for (const FakePermission& request : permissions)
        ids.push_back(request.promptId());
    return ids;
}

std::vector<std::string> FakeHost::questionIds() const {
    std::vector<std::string> ids;
    for (const FakeQuestion& question : questions)
        ids.push_back(question.promptId());
    return ids;
}

void FakeHost::record(std::string_view name, const std::vector<std::string>& arguments) {
    std::string line(name);
    line += "(";
    for (std::size_t index = 0; index < arguments.size(); ++index)
        line += (index == 0 ? "" : ", ") + arguments[index];
    calls.push_back(line + ")");
}

void FakeHost::noteQuestionAnswered(const std::string& promptId) {
    if (!answeredQuestionIds.insert(promptId).second)
        ADD_FAILURE() << "question " << promptId << " was answered twice";
}

void FakeHost::executeEffect(const SideEffect& effect, const std::string& sessionId) {
    record("executeEffect", {describe(effect), sessionId});
    if (onExecuteEffect)
        onExecuteEffect(effect, sessionId);
}

void FakeHost::handleEvent(const HookEvent& event) {
    record("handleEvent", {describeEvent(event)});
    if (onHandleEvent)
        onHandleEvent(event);
}

void FakeHost::driverPromptEnded(const std::string& promptId) {
    record("driverPromptEnded", {promptId});
    if (onPromptEnded)
        onPromptEnded(promptId);
}

std::optional<TailErrorRecord> FakeHost::transcriptTailError(const std::string& transcriptPath) {
    record("transcriptTailError", {transcriptPath});
    const auto found = tailErrorsByPath.find(transcriptPath);
    return found == tailErrorsByPath.end() ? std::nullopt : std::optional(found->second);
}

std::optional<HookEvent> FakeHost::hostAdoptedEvent(const HookEvent& event) {
    record("hostAdoptedEvent", {describeEvent(event)});
    return adoptEvent ? adoptEvent(event) : std::nullopt;
}

bool FakeHost::codexRolloutIsInternal(const std::string& rolloutPath) {
    record("codexRolloutIsInternal", {rolloutPath});
    return internalRolloutPaths.contains(rolloutPath);
}

bool FakeHost::isPromptEngaged(const std::string& promptId) {
    record("isPromptEngaged", {promptId});
    return engagedPromptIds.contains(promptId);
}

std::optional<std::string> FakeHost::completedGitProbeCwd(const std::string& sessionId) {
    record("completedGitProbeCwd", {sessionId});
    const auto found = completedGitProbeCwds.find(sessionId);
    return found == completedGitProbeCwds.end() ? std::nullopt : std::optional(found->second);
}

bool FakeHost::canPersistCodexAlwaysAllowRule(const HookEvent& event) {
    record("canPersistCodexAlwaysAllowRule", {describeEvent(event)});
    return canPersistCodexRule;
}

void FakeHost::persistCodexAlwaysAllowRule(const HookEvent& event, std::function<void(bool)> done) {
    record("persistCodexAlwaysAllowRule", {describeEvent(event)});
    if (holdCodexRuleWrites)
        heldCodexRuleWrites.push_back(std::move(done));
    else
        done(persistCodexRuleSucceeds);
}

void FakeHost::answerPermission(const FakePermission& request, std::string_view reply) {
    record("answerPermission", {request.promptId(), std::string(reply)});
    if (!answeredPermissionIds.insert(request.promptId()).second)
        ADD_FAILURE() << "permission " << request.promptId() << " was answered twice";
}

void FakeHost::answerQuestion(const FakeQuestion& question, std::string_view reply) {
    record("answerQuestion", {question.promptId(), std::string(reply)});
    // A question owed to a Codex channel is not answered by this call.
    if (!question.isCodexAppServer() && !question.isCodexCLI())
        noteQuestionAnswered(question.promptId());
}

void FakeHost::abandonQuestion(const FakeQuestion& question, const std::string& sessionId,
                               const std::string& reason) {
    record("abandonQuestion", {question.promptId(), sessionId, reason});
    if (abandonsOnChannels)
        abandonQuestionOnItsChannel(question, sessionId, reason);
}

void FakeHost::resolveCodexAppServerQuestion(const FakeQuestion& question,
                                             const std::optional<StatusDriverAnswers>& answers) {
    record("resolveCodexAppServerQuestion", {question.promptId(), answers ? text(*answers) : "nil"});
    noteQuestionAnswered(question.promptId());
}

void FakeHost::codexCLISubmit(const StatusDriverAnswers& answers, const std::string& promptId) {
    record("codexCLISubmit", {text(answers), promptId});
    noteQuestionAnswered(promptId);
}

void FakeHost::codexCLIReturnToCodex(const std::string& promptId) {
    record("codexCLIReturnToCodex", {promptId});
    noteQuestionAnswered(promptId);
}

void FakeHost::codexCLIAbandon(const std::string& promptId) {
    record("codexCLIAbandon", {promptId});
    noteQuestionAnswered(promptId);
}

void FakeHost::driverMonitorSession(const std::string& sessionId) {
    record("driverMonitorSession", {sessionId});
}

void FakeHost::driverWithdrawStandaloneCodexSubagentCard(const HookEvent& event,
                                                         const std::string& parentKey) {
    record("driverWithdrawStandaloneCodexSubagentCard", {describeEvent(event), parentKey});
}

void FakeHost::repairProviderIdentityIfContradicted(const HookEvent& event) {
    record("repairProviderIdentityIfContradicted", {describeEvent(event)});
}

void FakeHost::driverHumanPromptArrived(const std::string& sessionId) {
    record("driverHumanPromptArrived", {sessionId});
}

void FakeHost::driverEventReduced(const HookEvent& event, const std::string& sessionId,
                                  const std::string& normalizedEventName,
                                  const std::optional<std::string>& cwdBeforeReduce) {
    record("driverEventReduced",
           {describeEvent(event), sessionId, normalizedEventName, text(cwdBeforeReduce)});
}

void FakeHost::driverEventWillRunEffects(const HookEvent& event, const std::string& sessionId) {
    record("driverEventWillRunEffects", {describeEvent(event), sessionId});
}

void FakeHost::driverEventLanded(const HookEvent& event, const std::string& sessionId,
                                 bool cardMintedByThisEvent) {
    record("driverEventLanded", {describeEvent(event), sessionId, text(cardMintedByThisEvent)});
}

void FakeHost::driverEventDone(const HookEvent& event, const std::string& sessionId,
                               const std::string& normalizedEventName) {
    record("driverEventDone", {describeEvent(event), sessionId, normalizedEventName});
}

void FakeHost::driverRepointActiveSession(const std::string& ifItWas) {
    record("driverRepointActiveSession", {ifItWas});
}

void FakeHost::bindDraftKey(const std::string& promptId, const std::string& sessionId, PromptKind kind,
                            const HookEvent& event, const std::vector<std::string>& questionTexts,
                            bool isSecret, const std::optional<std::string>& nativeDiscriminator) {
    record("bindDraftKey", {promptId, sessionId, std::string(rawValue(kind)), describeEvent(event),
                            text(questionTexts), text(isSecret), text(nativeDiscriminator)});
}

void FakeHost::clearPromptEngagement(const std::string& promptId) {
    record("clearPromptEngagement", {promptId});
}

void FakeHost::driverFirstAskQueued(PromptKind kind, const std::string& sessionId, const HookEvent& event) {
    record("driverFirstAskQueued", {std::string(rawValue(kind)), sessionId, describeEvent(event)});
}

void FakeHost::driverQuestionDismissed(bool dismissed, const std::string& promptId) {
    record("driverQuestionDismissed", {text(dismissed), promptId});
}

void FakeHost::driverSessionLeavingSurface(const std::string& sessionId) {
    record("driverSessionLeavingSurface", {sessionId});
}

void FakeHost::driverCarryForeignAsks(const std::string& leavingCardId) {
    record("driverCarryForeignAsks", {leavingCardId});
}

void FakeHost::driverSessionRemoved(const std::string& sessionId) {
    record("driverSessionRemoved", {sessionId});
}

void FakeHost::driverShowNextPending() {
    record("driverShowNextPending", {});
}

void FakeHost::driverPermissionHeadLeft() {
    record("driverPermissionHeadLeft", {});
}

void FakeHost::driverRefresh() {
    record("driverRefresh", {});
}

void FakeHost::driverPermissionsDrained(const std::string& sessionId) {
    record("driverPermissionsDrained", {sessionId});
}

void FakeHost::driverLog(const std::string& line, StatusDriverLogCategory category) {
    record("driverLog", {line, text(category)});
}

// The fake keeps no per-card readers, so it has nothing to tell of a card scope.
void FakeHost::driverCardScopeOpened(const std::string& sessionId) {
    (void)sessionId;
}

void FakeHost::driverCardScopeClosed() {}

} // namespace vidav::testing
