#include "ZovirOrez/Transcripts/ConversationTailDelta.h"

namespace vidav {

ConversationTailDelta ConversationTailDelta::fromScan(std::string sessionId,
                                                      const JSONLTailer::ScanResult::Delta& scanned) {
    return {.sessionId = std::move(sessionId),
            .lastUserPrompt = scanned.lastUserPrompt,
            .lastAssistantMessage = scanned.lastAssistantMessage,
            .turnStatus = scanned.turnStatus,
            .hasActivity = scanned.hasActivity,
            .cursorQuestion = scanned.cursorQuestion,
            .codexQuestion = scanned.codexQuestion,
            .codexQuestionEvents = scanned.codexQuestionEvents,
            .codexAsyncQuestion = scanned.codexAsyncQuestion,
            .codexPermissionAsk = scanned.codexPermissionAsk,
            .codexPermissionAskState = scanned.codexPermissionAskState,
            .codexAsyncAsksCleared = scanned.codexAsyncAsksCleared,
            .codexAsyncQuestionEvents = scanned.codexAsyncQuestionEvents,
            .completedBackgroundTaskIds = scanned.completedBackgroundTaskIds(),
            .tailErrorRecord = scanned.tailError,
            .lastAssistantMessageIsRealReply = scanned.lastAssistantMessageIsRealReply,
            .claudeInterrupt = scanned.claudeInterrupt};
}

bool ConversationTailDelta::isEmpty() const {
    return !lastUserPrompt && !lastAssistantMessage && !turnStatus && !hasActivity && !cursorQuestion &&
           !codexQuestion && codexQuestionEvents.empty() && !codexAsyncQuestion && !codexPermissionAsk &&
           !codexPermissionAskState && !codexAsyncAsksCleared && codexAsyncQuestionEvents.empty() &&
           completedBackgroundTaskIds.empty() && !tailErrorRecord && !claudeInterrupt;
}

} // namespace vidav
