// The change record of one session for one read of its transcript: what the application applies to the card.
#pragma once

#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// The change record of one session for one read of its transcript.
struct ConversationTailDelta {
    std::string sessionId;
    std::optional<std::string> lastUserPrompt;
    std::optional<std::string> lastAssistantMessage;
    std::optional<ConversationTurnStatus> turnStatus;
    bool hasActivity = false;
    std::optional<CursorQuestionSignal> cursorQuestion;
    std::optional<CodexQuestionSignal> codexQuestion;
    std::vector<CodexQuestionLifecycleEvent> codexQuestionEvents;
    std::optional<CodexAsyncQuestionSignal> codexAsyncQuestion;
    std::optional<CodexPermissionAskSignal> codexPermissionAsk;
    std::optional<CodexPermissionAskState> codexPermissionAskState;
    bool codexAsyncAsksCleared = false;
    std::vector<CodexAsyncQuestionSignal> codexAsyncQuestionEvents;
    std::vector<std::string> completedBackgroundTaskIds;
    std::optional<TailErrorRecord> tailErrorRecord;
    bool lastAssistantMessageIsRealReply = true;
    std::optional<ClaudeTranscriptInterrupt> claudeInterrupt;

    /// The record for `sessionId` of what a scan found.
    static ConversationTailDelta fromScan(std::string sessionId,
                                          const JSONLTailer::ScanResult::Delta& scanned);

    /// True when nothing was found; `sessionId` and `lastAssistantMessageIsRealReply` play no part.
    bool isEmpty() const;

    bool operator==(const ConversationTailDelta&) const = default;
};

} // namespace vidav
