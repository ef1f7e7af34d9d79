#include "Vidav/Transcripts/TranscriptDeltaApplication.h"

#include "Vidav/Transcripts/TranscriptAsks.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusDriverSniff.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <algorithm>

namespace vidav::TranscriptDeltaApplication {
namespace {

/// Sets the card's line and adds a row unless the newest row of that side already says it; false when the
/// line was the card's already.
bool takeLine(const std::optional<std::string>& line, std::optional<std::string>& cardLine, bool isUser,
              SessionSnapshot& card) {
    if (!line || cardLine == line)
        return false;
    cardLine = *line;
    const auto last = std::find_if(card.recentMessages.rbegin(), card.recentMessages.rend(),
                                   [&](const ChatMessage& row) { return row.isUser == isUser; });
    if (last == card.recentMessages.rend() || last->text != *line)
        card.addRecentMessage(ChatMessage(isUser, *line), recentMessageLimit);
    return true;
}

/// The signals of the record's desktop-app question list to apply: an ask withdrawn later in the same list
/// (cleared, or replied to by its call id) is passed over.
std::vector<CodexAsyncQuestionSignal>
standingAsyncSignals(const std::vector<CodexAsyncQuestionSignal>& events) {
    std::vector<CodexAsyncQuestionSignal> kept;
    for (std::size_t k = 0; k < events.size(); ++k) {
        const auto& signal = events[k];
        if (signal.kind == CodexAsyncQuestionSignal::Kind::asked) {
            const bool withdrawn =
                std::any_of(events.begin() + static_cast<std::ptrdiff_t>(k) + 1, events.end(),
                            [&](const CodexAsyncQuestionSignal& later) {
                                return later.kind == CodexAsyncQuestionSignal::Kind::cleared ||
                                       (later.kind == CodexAsyncQuestionSignal::Kind::replied &&
                                        std::find(later.callIds.begin(), later.callIds.end(),
                                                  signal.callId) != later.callIds.end());
                            });
            if (withdrawn)
                continue;
        }
        kept.push_back(signal);
    }
    return kept;
}

} // namespace

Outcome applyToCard(const ConversationTailDelta& record, SessionSnapshot& card,
                    std::vector<CodexAppAsk>& asks, const Context& context) {
    Outcome outcome;
    const auto target = [&] {
        return TranscriptAsks::AskTarget{card, asks, context.sessionId, context.engine, context.clock()};
    };
    const auto& path = context.transcriptPath;

    outcome.changed = record.hasActivity;
    if (record.hasActivity)
        card.lastActivity = context.clock();

    if (record.turnStatus) {
        if (*record.turnStatus == ConversationTurnStatus::processing) {
            context.engine.applyTurnStart(card, true);
            card.interrupted = false;
            card.taskRoundEnded = false;
        } else {
            context.engine.applyTurnEnd(card, false);
            card.currentTool.reset();
            card.toolDescription.reset();
        }
        card.lastActivity = context.clock();
        outcome.changed = true;
    }

    if (takeLine(record.lastUserPrompt, card.lastUserPrompt, true, card))
        outcome.changed = true;
    const bool replyChanged = takeLine(record.lastAssistantMessage, card.lastAssistantMessage, false, card);
    if (replyChanged)
        outcome.changed = true;

    if (!record.completedBackgroundTaskIds.empty()) {
        const auto before = card.backgroundTasks.size();
        for (const auto& id : record.completedBackgroundTaskIds)
            (void)context.engine.apply(StatusInput::ledgerTaskCompleted(id), card);
        outcome.tasksChanged = card.backgroundTasks.size() != before;
        if (outcome.tasksChanged)
            outcome.changed = true;
    }

    if (record.tailErrorRecord && card.lastTailError != record.tailErrorRecord) {
        card.lastTailError = record.tailErrorRecord;
        outcome.changed = true;
        if (bucket(card.status) == StatusBucket::running &&
            StatusDriverSniff::errorBelongsToCurrentEpisode(*record.tailErrorRecord, card)) {
            outcome.pendingStall = StatusDriverSniff::limitStall(*record.tailErrorRecord, context.clock);
            outcome.pendingWait = StatusDriverSniff::serverWait(*record.tailErrorRecord, context.clock);
        }
    }

    if (replyChanged && !record.tailErrorRecord) {
        outcome.clearStall = card.limitStall.has_value();
        outcome.clearWait = card.serverWait.has_value();
        outcome.withdrawFailure = record.lastAssistantMessageIsRealReply && card.failure.has_value();
    }

    bool askChanged = false;
    const auto tookQuestion = [&](const CodexQuestionApplication& result) {
        if (!result.applied())
            return;
        askChanged = true;
        outcome.changed = true;
        if (result.raisedFresh()) {
            ++outcome.freshAsks;
            outcome.newAskKind = PromptKind::question;
        }
    };

    if (record.cursorQuestion) {
        const auto result = TranscriptAsks::applyCursorQuestionSignal(*record.cursorQuestion, target(), path);
        if (result.applied()) {
            askChanged = true;
            outcome.changed = true;
            if (result.raisedFresh())
                ++outcome.freshAsks;
        }
    }

    if (record.codexQuestion && !context.controllerOwnsSession)
        tookQuestion(TranscriptAsks::applyCodexQuestionSignal(*record.codexQuestion, target(), path));

    const bool asksEnd = record.turnStatus == ConversationTurnStatus::idle || record.codexAsyncAsksCleared;
    if (!record.codexAsyncQuestionEvents.empty()) {
        for (const auto& signal : standingAsyncSignals(record.codexAsyncQuestionEvents))
            tookQuestion(TranscriptAsks::applyCodexAsyncQuestionSignal(signal, target(), path));
    } else {
        const auto& single = record.codexAsyncQuestion;
        if (single && single->kind == CodexAsyncQuestionSignal::Kind::replied)
            tookQuestion(TranscriptAsks::applyCodexAsyncQuestionSignal(*single, target(), path));
        if (asksEnd)
            tookQuestion(TranscriptAsks::lowerCodexAppAsks(CodexAppAsk::Channel::question, std::nullopt,
                                                           false, target()));
        if (single && single->kind != CodexAsyncQuestionSignal::Kind::replied)
            tookQuestion(TranscriptAsks::applyCodexAsyncQuestionSignal(*single, target(), path));
    }

    std::optional<CodexQuestionApplication> permission;
    std::optional<CodexPermissionAskSignal> permissionSignal;
    if (asksEnd && !record.codexPermissionAskState) {
        permissionSignal = record.codexPermissionAsk.value_or(CodexPermissionAskSignal::cleared());
        permission =
            TranscriptAsks::applyCodexPermissionAskSignal(*permissionSignal, std::nullopt, target(), path);
    } else if (record.codexPermissionAsk) {
        permissionSignal = record.codexPermissionAsk;
        permission = TranscriptAsks::applyCodexPermissionAskSignal(
            *permissionSignal, record.codexPermissionAskState, target(), path);
    }
    const bool permissionApplied = permission && permission->applied();
    if (permissionApplied) {
        outcome.changed = true;
        if (permission->raisedFresh() && permissionSignal->kind == CodexPermissionAskSignal::Kind::asked) {
            ++outcome.freshAsks;
            outcome.newAskKind = PromptKind::permission;
        }
    }
    if (permissionApplied || askChanged) {
        outcome.asksTouched = true;
        if (card.source == "codex")
            TranscriptAsks::syncCodexAppAskHeader(card, asks);
    }
    return outcome;
}

} // namespace vidav::TranscriptDeltaApplication
