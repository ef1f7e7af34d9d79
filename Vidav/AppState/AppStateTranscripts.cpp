// Cards follow their transcripts: the attachment of the application's one tailer with the seed of the card
// from the transcript's end, and the application of each change record the tailer hands back.
#include "Vidav/AppState/AppState.h"

#include "Vidav/Transcripts/TranscriptAsks.h"
#include "Vidav/Transcripts/TranscriptDeltaApplication.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Status/CursorSessionFolding.h"
#include "ZovirOrez/Transcripts/ClaudeTranscriptRows.h"

#include <algorithm>
#include <chrono>

namespace vidav {
namespace {

/// Milliseconds from `from` to `to`, halves rounded away from zero.
long long roundedMillisecondsBetween(TimePoint from, TimePoint to) {
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    constexpr long long perMillisecond = 1'000'000;
    constexpr long long half = perMillisecond / 2;
    return nanoseconds >= 0 ? (nanoseconds + half) / perMillisecond
                            : -((-nanoseconds + half) / perMillisecond);
}

bool isCursorCard(const SessionSnapshot& card) {
    return card.source == "cursor" || card.source == "cursor-cli";
}

} // namespace

void AppState::driverEventLanded(const HookEvent& event, const std::string& sessionId,
                                 bool cardMintedByThisEvent) {
    (void)event;
    const auto card = sessions_.find(sessionId);
    if (card != sessions_.end() && !card->second.isRemote() &&
        (card->second.source == "codex" || card->second.source == "claude"))
        refreshProviderTitle(sessionId, std::nullopt, cardMintedByThisEvent);
    // A remote card's transcript lives on another machine.
    if (card == sessions_.end() || !card->second.isRemote())
        attachTranscriptTailerIfNeeded(sessionId);
}

void AppState::attachTranscriptTailerIfNeeded(const std::string& sessionId) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || !card->second.transcriptPath || card->second.transcriptPath->empty())
        return;
    const std::string path = *card->second.transcriptPath;
    const auto attached = attachedTranscriptPaths_.find(sessionId);
    if (attached != attachedTranscriptPaths_.end() && attached->second == path)
        return;
    // Only a regular file that opens without blocking is followed: a FIFO, a folder or a device named in a
    // payload would otherwise stall the seed's reads on the main thread.
    if (!TranscriptFeed::isFollowable(path)) {
        if (attached != attachedTranscriptPaths_.end()) {
            attachedTranscriptPaths_.erase(attached);
            services_.transcripts->detach(sessionId);
        }
        return;
    }
    attachedTranscriptPaths_[sessionId] = path;
    seedRecentRows(sessionId, path);
    const bool turnSeeded = seedCodexTurn(sessionId, path);
    seedStandingQuestions(sessionId, path);
    if (turnSeeded)
        refreshDerivedState(clock_());
    const auto now = sessions_.find(sessionId);
    services_.transcripts->attach(sessionId, path, now != sessions_.end() && now->second.source == "codex");
}

void AppState::seedRecentRows(const std::string& sessionId, const std::string& path) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.source == "codex")
        return;
    auto rows = ClaudeTranscriptRows::readRecent(path).rows;
    const auto stored = sessions_.find(sessionId);
    if (rows.empty() || stored == sessions_.end())
        return;
    SessionSnapshot& seeded = stored->second;
    const auto lastOf = [&](bool isUser) {
        return std::find_if(rows.rbegin(), rows.rend(),
                            [&](const ChatMessage& row) { return row.isUser == isUser; });
    };
    if (const auto prompt = lastOf(true); prompt != rows.rend())
        seeded.lastUserPrompt = prompt->text;
    if (const auto reply = lastOf(false); reply != rows.rend())
        seeded.lastAssistantMessage = reply->text;
    seeded.recentMessages = std::move(rows);
    notify(AppStateField::sessions);
}

bool AppState::seedCodexTurn(const std::string& sessionId, const std::string& path) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end() || card->second.source != "codex")
        return false;
    SessionSnapshot& seeded = card->second;
    bool turnSeeded = false;
    if (const auto bytes = TranscriptFeed::readTailData(path, codexTurnSeedBytes)) {
        const auto turn =
            JSONLTailer::scanLines(*bytes, std::nullopt, CodexPermissionAskCarry{}).delta.turnStatus;
        const StatusEngine engine = statusEngine_;
        if (turn == ConversationTurnStatus::idle) {
            engine.applyTurnEnd(seeded, false);
            seeded.currentTool.reset();
            seeded.toolDescription.reset();
            turnSeeded = true;
        } else if (turn == ConversationTurnStatus::processing) {
            engine.applyTurnStart(seeded, true);
            seeded.interrupted = false;
            seeded.taskRoundEnded = false;
            turnSeeded = true;
        }
    }
    if (const auto modified = TranscriptFeed::modificationTime(path))
        seeded.lastActivity = *modified;
    notify(AppStateField::sessions);
    return turnSeeded;
}

void AppState::seedStandingQuestions(const std::string& sessionId, const std::string& path) {
    const auto card = sessions_.find(sessionId);
    if (card == sessions_.end())
        return;
    const auto modified = TranscriptFeed::modificationTime(path);
    const bool fresh = modified && clock_() - *modified < standingQuestionMaxAge;
    SessionSnapshot working = card->second;
    auto asks = codexAppAsks_.contains(sessionId) ? codexAppAsks_.at(sessionId) : std::vector<CodexAppAsk>{};
    const StatusEngine engine = statusEngine_;
    const auto target = [&] { return TranscriptAsks::AskTarget{working, asks, sessionId, engine, clock_()}; };
    bool updated = false;

    if (isCursorCard(working)) {
        if (CursorSessionFolding::parentConversationId(path) != sessionId)
            return;
        const auto signal = TranscriptAsks::latestCursorTailQuestion(path);
        if (signal && (signal->kind == CursorQuestionSignal::Kind::cleared || fresh))
            updated = TranscriptAsks::applyCursorQuestionSignal(*signal, target(), path).applied();
    } else if (working.source == "codex" && fresh) {
        const auto facts = TranscriptAsks::latestCodexTailQuestionFacts(path);
        if (!facts)
            return;
        if (facts->blocking && facts->blocking->kind == CodexQuestionLifecycleEvent::Kind::pending) {
            auto* controller = services_.codex->cliQuestionsController();
            if (controller)
                controller->receiveRolloutEvents({*facts->blocking}, sessionId, true,
                                                 facts->blocking->callId);
            // The controller may have changed the card meanwhile.
            if (const auto again = sessions_.find(sessionId); again != sessions_.end())
                working = again->second;
            if (controller && controller->ownsSession(sessionId))
                return;
            updated = TranscriptAsks::applyCodexQuestionSignal(
                          CodexQuestionSignal::pending(facts->blocking->callId, facts->blocking->questions),
                          target(), path)
                          .applied();
        } else if (!facts->async.empty()) {
            for (const auto& signal : facts->async) {
                auto result = CodexQuestionApplication::ignored();
                switch (signal.kind) {
                case CodexAsyncQuestionSignal::Kind::asked:
                    if (working.source == "codex" &&
                        JSONLTailer::isCodexAppOriginator(CodexRolloutReaders::originator(path)))
                        result = TranscriptAsks::raiseCodexAppAsk(
                            CodexAppAsk{signal.callId, CodexAppAsk::Channel::question,
                                        signal.questions.empty() ? std::nullopt
                                                                 : signal.questions.front().displayText()},
                            target(), path);
                    break;
                case CodexAsyncQuestionSignal::Kind::replied:
                    result = TranscriptAsks::lowerCodexAppAsks(
                        CodexAppAsk::Channel::question,
                        std::set<std::string>(signal.callIds.begin(), signal.callIds.end()), true, target());
                    break;
                case CodexAsyncQuestionSignal::Kind::cleared:
                    result = TranscriptAsks::lowerCodexAppAsks(CodexAppAsk::Channel::question, std::nullopt,
                                                               false, target());
                    break;
                }
                updated = updated || result.applied();
            }
        }
    }
    if (!updated)
        return;
    storeCodexAppAsks(sessionId, std::move(asks));
    sessions_.insert_or_assign(sessionId, std::move(working));
    notify(AppStateField::sessions);
}

void AppState::storeCodexAppAsks(const std::string& sessionId, std::vector<CodexAppAsk> asks) {
    if (asks.empty())
        codexAppAsks_.erase(sessionId);
    else
        codexAppAsks_[sessionId] = std::move(asks);
}

void AppState::applyTranscriptDelta(const ConversationTailDelta& record) {
    const std::string& id = record.sessionId;
    const auto card = sessions_.find(id);
    if (card == sessions_.end())
        return;
    SessionSnapshot working = card->second;
    auto asks = codexAppAsks_.contains(id) ? codexAppAsks_.at(id) : std::vector<CodexAppAsk>{};
    auto* controller = services_.codex->cliQuestionsController();
    const auto attached = attachedTranscriptPaths_.find(id);
    const StatusEngine engine = statusEngine_;
    const TranscriptDeltaApplication::Context context{
        id, attached == attachedTranscriptPaths_.end() ? std::nullopt : std::optional(attached->second),
        engine, clock_, controller != nullptr && controller->ownsSession(id)};
    const auto outcome = TranscriptDeltaApplication::applyToCard(record, working, asks, context);
    for (int k = 0; k < outcome.freshAsks; ++k)
        services_.sounds->handleEvent("PermissionRequest");
    storeCodexAppAsks(id, std::move(asks));

    if (outcome.changed) {
        working.lastActivity = clock_();
        sessions_.insert_or_assign(id, std::move(working));
        notify(AppStateField::sessions);
    }

    if (controller) {
        std::optional<std::string> legacyCallId;
        if (record.codexQuestion && record.codexQuestion->kind == CodexQuestionSignal::Kind::pending)
            legacyCallId = record.codexQuestion->callId;
        controller->receiveRolloutEvents(record.codexQuestionEvents, id, false, legacyCallId);
    }

    if (outcome.pendingStall) {
        promptInput(StatusInput::limitStallDetected(*outcome.pendingStall, false), id);
    } else if (outcome.pendingWait) {
        promptInput(StatusInput::serverWaitDetected(*outcome.pendingWait, false), id);
    } else {
        if (outcome.clearStall)
            promptInput(StatusInput::limitStallCleared(LimitStall::Source::transcript), id);
        if (outcome.clearWait)
            promptInput(StatusInput::serverWaitCleared(ServerWait::Source::transcript), id);
        if (outcome.withdrawFailure)
            promptInput(StatusInput::failureWithdrawnByContinuation(), id);
    }

    if (record.claudeInterrupt)
        applyTranscriptInterrupt(id, *record.claudeInterrupt);

    if (record.turnStatus || outcome.asksTouched || outcome.tasksChanged)
        refreshDerivedState(clock_());

    if (outcome.newAskKind && codexWaitIsAnsweredInChatGPT(id))
        autoOpenForAppAsk(id, *outcome.newAskKind, defaultFrontmostTest());
}

void AppState::applyTranscriptInterrupt(const std::string& sessionId,
                                        const ClaudeTranscriptInterrupt& interrupt) {
    const auto stored = sessions_.find(sessionId);
    if (stored == sessions_.end() || stored->second.source != "claude")
        return;
    const std::optional<SessionSnapshot> before = stored->second;
    promptInput(StatusInput::transcriptTurnInterrupted(interrupt), sessionId);
    const auto afterFound = sessions_.find(sessionId);
    std::optional<SessionSnapshot> after;
    if (afterFound != sessions_.end()) {
        after = afterFound->second;
        if (afterFound->second.isAtRest() &&
            (afterFound->second.currentTool || afterFound->second.toolDescription)) {
            afterFound->second.currentTool.reset();
            afterFound->second.toolDescription.reset();
            notify(AppStateField::sessions);
            refreshDerivedState(clock_());
        }
    }

    std::string identity = "time";
    if (interrupt.promptId) {
        if (!before || !before->claudeTurnPromptId)
            identity = "noid";
        else
            identity = *before->claudeTurnPromptId == *interrupt.promptId ? "match" : "mismatch";
    }
    std::string outcome;
    if (!after)
        outcome = "refused";
    else if (!after->pendingInterruptAskIds.empty())
        outcome = "held";
    else if (!after->turnEndStamped)
        outcome = "refused";
    else if (!before || !before->turnEndStamped)
        outcome = "ended";
    else
        outcome = "refused";
    const std::string lag = interrupt.occurredAt
                                ? std::to_string(roundedMillisecondsBetween(*interrupt.occurredAt, clock_()))
                                : std::string("-");
    std::string line("transcript-interrupt session=");
    line.append(sessionId)
        .append(" toolUse=")
        .append(interrupt.forToolUse ? "true" : "false")
        .append(" identity=")
        .append(identity)
        .append(" outcome=")
        .append(outcome)
        .append(" lagMs=")
        .append(lag);
    driverLog(line, StatusDriverLogCategory::appState);
}

void AppState::autoOpenForAppAsk(const std::string& sessionId, PromptKind kind,
                                 const FrontmostTest& isTerminalFrontmost) {
    (void)isTerminalFrontmost;
    std::string line("auto-open-app-ask session=");
    line.append(sessionId).append(" kind=").append(kind == PromptKind::permission ? "permission"
                                                                                  : "question");
    log("AppState", line);
}

} // namespace vidav
