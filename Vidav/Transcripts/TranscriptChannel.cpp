// Cards follow their transcripts: the attachment of the application's one tailer with the seed of the card
// from the transcript's end, and the application of each change record the tailer hands back.
#include "Vidav/Transcripts/TranscriptChannel.h"

#include "Vidav/Transcripts/EventSounds.h"
#include "Vidav/Transcripts/RolloutQuestions.h"
#include "Vidav/Transcripts/TranscriptAsks.h"
#include "Vidav/Transcripts/TranscriptDeltaApplication.h"
#include "Vidav/Transcripts/TranscriptFeed.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Status/CursorSessionFolding.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Status/StatusInput.h"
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

TranscriptChannel::TranscriptChannel(CardStore& store, Links links)
    : store_(store), links_(std::move(links)) {}

void TranscriptChannel::attachIfNeeded(const std::string& sessionId) {
    const SessionSnapshot* card = store_.card(sessionId);
    // A remote card's transcript is a file on its host, whatever path it names.
    if (!card || card->isRemote() || !card->transcriptPath || card->transcriptPath->empty())
        return;
    const std::string path = *card->transcriptPath;
    const auto attached = attachedPaths_.find(sessionId);
    if (attached != attachedPaths_.end() && attached->second == path)
        return;
    // Only a regular file that opens without blocking is followed: a FIFO, a folder or a device named in a
    // payload would otherwise stall the seed's reads on the main thread.
    if (!TranscriptFeed::isFollowable(path)) {
        if (attached != attachedPaths_.end()) {
            attachedPaths_.erase(attached);
            links_.feed->detach(sessionId);
        }
        return;
    }
    attachedPaths_[sessionId] = path;
    seedRecentRows(sessionId, path);
    const bool turnSeeded = seedCodexTurn(sessionId, path);
    seedStandingQuestions(sessionId, path);
    if (turnSeeded)
        links_.chores->refreshDerivedState(links_.clock());
    const SessionSnapshot* now = store_.card(sessionId);
    links_.feed->attach(sessionId, path, now && now->source == "codex");
}

void TranscriptChannel::seedRecentRows(const std::string& sessionId, const std::string& path) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || card->source == "codex")
        return;
    auto rows = ClaudeTranscriptRows::readRecent(path).rows;
    if (rows.empty())
        return;
    store_.update({sessionId}, [&](const std::string&, SessionSnapshot& seeded) {
        const auto lastOf = [&](bool isUser) {
            return std::find_if(rows.rbegin(), rows.rend(),
                                [&](const ChatMessage& row) { return row.isUser == isUser; });
        };
        if (const auto prompt = lastOf(true); prompt != rows.rend())
            seeded.lastUserPrompt = prompt->text;
        if (const auto reply = lastOf(false); reply != rows.rend())
            seeded.lastAssistantMessage = reply->text;
        seeded.recentMessages = std::move(rows);
    });
}

bool TranscriptChannel::seedCodexTurn(const std::string& sessionId, const std::string& path) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card || card->source != "codex")
        return false;
    bool turnSeeded = false;
    store_.update({sessionId}, [&](const std::string&, SessionSnapshot& seeded) {
        if (const auto bytes = TranscriptFeed::readTailData(path, codexTurnSeedBytes)) {
            const auto turn =
                JSONLTailer::scanLines(*bytes, std::nullopt, CodexPermissionAskCarry{}).delta.turnStatus;
            const StatusEngine engine = *links_.engine;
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
    });
    return turnSeeded;
}

void TranscriptChannel::seedStandingQuestions(const std::string& sessionId, const std::string& path) {
    const SessionSnapshot* card = store_.card(sessionId);
    if (!card)
        return;
    const auto modified = TranscriptFeed::modificationTime(path);
    const bool fresh = modified && links_.clock() - *modified < standingQuestionMaxAge;
    SessionSnapshot working = *card;
    auto asks = codexAppAsks_.contains(sessionId) ? codexAppAsks_.at(sessionId) : std::vector<CodexAppAsk>{};
    const StatusEngine engine = *links_.engine;
    const auto target = [&] {
        return TranscriptAsks::AskTarget{working, asks, sessionId, engine, links_.clock()};
    };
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
            links_.cliQuestions->receiveRolloutQuestionEvents({*facts->blocking}, sessionId, true,
                                                              facts->blocking->callId);
            // The questions may have changed the card meanwhile.
            if (const SessionSnapshot* again = store_.card(sessionId))
                working = *again;
            if (links_.cliQuestions->ownsQuestionSession(sessionId))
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
    storeCard(sessionId, std::move(working));
}

void TranscriptChannel::storeCard(const std::string& sessionId, SessionSnapshot card) {
    store_.upsert(sessionId, card, [&](SessionSnapshot& stored) { stored = std::move(card); });
}

void TranscriptChannel::storeCodexAppAsks(const std::string& sessionId, std::vector<CodexAppAsk> asks) {
    if (asks.empty())
        codexAppAsks_.erase(sessionId);
    else
        codexAppAsks_[sessionId] = std::move(asks);
}

void TranscriptChannel::applyDelta(const ConversationTailDelta& record) {
    const std::string& id = record.sessionId;
    const SessionSnapshot* card = store_.card(id);
    if (!card)
        return;
    SessionSnapshot working = *card;
    auto asks = codexAppAsks_.contains(id) ? codexAppAsks_.at(id) : std::vector<CodexAppAsk>{};
    const auto attached = attachedPaths_.find(id);
    const StatusEngine engine = *links_.engine;
    const TranscriptDeltaApplication::Context context{
        id, attached == attachedPaths_.end() ? std::nullopt : std::optional(attached->second), engine,
        links_.clock, links_.cliQuestions->ownsQuestionSession(id)};
    const auto outcome = TranscriptDeltaApplication::applyToCard(record, working, asks, context);
    for (int k = 0; k < outcome.freshAsks; ++k)
        links_.sounds->handleEvent("PermissionRequest");
    storeCodexAppAsks(id, std::move(asks));

    if (outcome.changed) {
        working.lastActivity = links_.clock();
        storeCard(id, std::move(working));
    }

    std::optional<std::string> legacyCallId;
    if (record.codexQuestion && record.codexQuestion->kind == CodexQuestionSignal::Kind::pending)
        legacyCallId = record.codexQuestion->callId;
    links_.cliQuestions->receiveRolloutQuestionEvents(record.codexQuestionEvents, id, false, legacyCallId);

    if (outcome.pendingStall) {
        store_.statusInput(StatusInput::limitStallDetected(*outcome.pendingStall, false), id);
    } else if (outcome.pendingWait) {
        store_.statusInput(StatusInput::serverWaitDetected(*outcome.pendingWait, false), id);
    } else {
        if (outcome.clearStall)
            store_.statusInput(StatusInput::limitStallCleared(LimitStall::Source::transcript), id);
        if (outcome.clearWait)
            store_.statusInput(StatusInput::serverWaitCleared(ServerWait::Source::transcript), id);
        if (outcome.withdrawFailure)
            store_.statusInput(StatusInput::failureWithdrawnByContinuation(), id);
    }

    if (record.claudeInterrupt)
        applyInterrupt(id, *record.claudeInterrupt);

    if (record.turnStatus || outcome.asksTouched || outcome.tasksChanged)
        links_.chores->refreshDerivedState(links_.clock());

    if (outcome.newAskKind && chatAppAnswers_->waitIsAnsweredInChatGPT(id))
        autoOpenForAppAsk(id, *outcome.newAskKind);
}

void TranscriptChannel::applyInterrupt(const std::string& sessionId,
                                       const ClaudeTranscriptInterrupt& interrupt) {
    const SessionSnapshot* stored = store_.card(sessionId);
    if (!stored || stored->source != "claude")
        return;
    const std::optional<SessionSnapshot> before = *stored;
    store_.statusInput(StatusInput::transcriptTurnInterrupted(interrupt), sessionId);
    std::optional<SessionSnapshot> after;
    if (const SessionSnapshot* afterFound = store_.card(sessionId)) {
        after = *afterFound;
        if (afterFound->isAtRest() && (afterFound->currentTool || afterFound->toolDescription)) {
            store_.update({sessionId}, [](const std::string&, SessionSnapshot& card) {
                card.currentTool.reset();
                card.toolDescription.reset();
            });
            links_.chores->refreshDerivedState(links_.clock());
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
    const std::string lag =
        interrupt.occurredAt
            ? std::to_string(roundedMillisecondsBetween(*interrupt.occurredAt, links_.clock()))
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
    links_.chores->log(StateChores::stateCategory, line);
}

void TranscriptChannel::autoOpenForAppAsk(const std::string& sessionId, PromptKind kind) {
    std::string line("auto-open-app-ask session=");
    line.append(sessionId).append(" kind=").append(kind == PromptKind::permission ? "permission"
                                                                                  : "question");
    links_.chores->log(StateChores::stateCategory, line);
    if (links_.appCards)
        links_.appCards->autoOpenForAsk(sessionId, kind, links_.chores->defaultFrontmostTest());
}

void TranscriptChannel::forget(const std::string& sessionId) {
    attachedPaths_.erase(sessionId);
    links_.feed->detach(sessionId);
    codexAppAsks_.erase(sessionId);
}

void TranscriptChannel::setAttachedPath(const std::string& sessionId, std::string path) {
    attachedPaths_[sessionId] = std::move(path);
}

void TranscriptChannel::setCodexAppAsks(const std::string& sessionId, std::vector<CodexAppAsk> asks) {
    codexAppAsks_[sessionId] = std::move(asks);
}

bool TranscriptChannel::hasCodexAppAsks(const std::string& sessionId) const {
    const auto asks = codexAppAsks_.find(sessionId);
    return asks != codexAppAsks_.end() && !asks->second.empty();
}

} // namespace vidav
