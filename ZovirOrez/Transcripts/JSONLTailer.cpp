#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include "ZovirOrez/Support/JSONCoding.h"

#include <algorithm>

namespace vidav {

bool JSONLTailer::ScanResult::Delta::isEmpty() const {
    return !lastUserPrompt && !lastAssistantMessage && !turnStatus && !hasActivity && !cursorQuestion &&
           !codexQuestion && codexQuestionEvents.empty() && !codexAsyncQuestion && !codexPermissionAsk &&
           !codexPermissionAskState && !codexAsyncAsksCleared && codexAsyncQuestionEvents.empty() &&
           backgroundCompletions.empty() && !tailError && !claudeInterrupt;
}

std::vector<std::string> JSONLTailer::ScanResult::Delta::completedBackgroundTaskIds() const {
    std::vector<std::string> ids;
    ids.reserve(backgroundCompletions.size() * 2);
    for (const BackgroundCompletion& completion : backgroundCompletions) {
        ids.push_back(completion.taskId);
        ids.push_back(completion.toolUseId);
    }
    return ids;
}

JSONLTailer::ScanResult JSONLTailer::scanLines(std::string_view bytes,
                                               const std::optional<std::string>& initialCodexTurnID,
                                               const CodexPermissionAskCarry& initialPermissionCarry) {
    ScanResult result;
    PermissionScan permission{.reachesPerson = initialPermissionCarry.reachesPerson,
                              .pendingAsks = initialPermissionCarry.standing};
    std::optional<std::string> turnID;
    if (initialCodexTurnID && !initialCodexTurnID->empty())
        turnID = initialCodexTurnID;

    std::size_t lineStart = 0;
    for (std::size_t newline = bytes.find('\n'); newline != std::string_view::npos;
         newline = bytes.find('\n', lineStart)) {
        if (newline > lineStart)
            apply(bytes.substr(lineStart, newline - lineStart), result.delta, turnID, permission);
        lineStart = newline + 1;
    }

    result.delta.codexPermissionAsk = permission.signal();
    if (result.delta.codexPermissionAsk)
        result.delta.codexPermissionAskState = CodexPermissionAskState{
            .standing = permission.pendingAsks, .answered = permission.answeredCallIds};
    result.trailingFragment = std::string(bytes.substr(lineStart));
    result.finalCodexTurnID = std::move(turnID);
    result.finalPermissionCarry = {.reachesPerson = permission.reachesPerson,
                                   .standing = std::move(permission.pendingAsks)};
    return result;
}

std::optional<ConversationTurnStatus> JSONLTailer::latestTurnStatus(std::string_view bytes) {
    return scanLines(bytes, std::nullopt, {}).delta.turnStatus;
}

std::optional<CursorQuestionSignal> JSONLTailer::latestCursorQuestion(std::string_view bytes) {
    return scanLines(bytes, std::nullopt, {}).delta.cursorQuestion;
}

std::optional<CodexQuestionSignal> JSONLTailer::latestCodexQuestion(std::string_view bytes) {
    return scanLines(bytes, std::nullopt, {}).delta.codexQuestion;
}

JSONLTailer::StatusSignals JSONLTailer::scanForStatusSignals(std::string_view bytes) {
    ScanResult scan;
    if (bytes.empty() || bytes.back() != '\n') {
        std::string completed(bytes);
        completed.push_back('\n');
        scan = scanLines(completed, std::nullopt, {});
    } else {
        scan = scanLines(bytes, std::nullopt, {});
    }
    return {scan.delta.completedBackgroundTaskIds(), std::move(scan.delta.tailError)};
}

bool JSONLTailer::isCodexAppOriginator(const std::optional<std::string>& originator) {
    return originator && std::ranges::find(codexAppOriginators, *originator) != codexAppOriginators.end();
}

std::optional<TimePoint> JSONLTailer::recordTimestamp(std::optional<std::string_view> text) {
    if (!text || text->empty())
        return std::nullopt;
    return parseISO8601(*text);
}

} // namespace vidav
