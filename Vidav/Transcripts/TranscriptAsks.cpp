#include "Vidav/Transcripts/TranscriptAsks.h"

#include "Vidav/L10n/L10n.h"
#include "Vidav/Transcripts/TranscriptFeed.h"
#include "ZovirOrez/Codex/CodexRolloutReaders.h"
#include "ZovirOrez/Status/CursorSessionFolding.h"
#include "ZovirOrez/Status/SideEffect.h"
#include "ZovirOrez/Status/StatusInput.h"

#include <algorithm>

namespace vidav::TranscriptAsks {
namespace {

void openQuestionPrompt(const AskTarget& target, std::string promptId) {
    (void)target.engine.apply(StatusInput::promptOpened(OpenPrompt{std::move(promptId), PromptKind::question,
                                                                   PromptOrigin::socket, target.now}),
                              target.card);
}

void resolvePrompt(const AskTarget& target, const std::string& promptId) {
    (void)target.engine.apply(StatusInput::promptResolved(promptId), target.card);
}

/// The ids of the card's open question prompts, in opening order.
std::vector<std::string> openQuestionIds(const SessionSnapshot& card) {
    std::vector<std::string> ids;
    for (const auto& prompt : card.openPrompts)
        if (prompt.kind == PromptKind::question)
            ids.push_back(prompt.id);
    return ids;
}

bool isAppAskPrompt(std::string_view promptId) {
    return promptId.starts_with(appAskPromptPrefix);
}

std::optional<std::string> firstQuestionText(const std::vector<CodexQuestion>& questions) {
    return questions.empty() ? std::nullopt : questions.front().displayText();
}

bool rolloutIsFromDesktopApp(const std::optional<std::string>& transcriptPath) {
    return transcriptPath &&
           JSONLTailer::isCodexAppOriginator(CodexRolloutReaders::originator(*transcriptPath));
}

bool isCursorSource(const std::string& source) {
    return source == "cursor" || source == "cursor-cli";
}

} // namespace

std::string appAskPromptId(const std::string& callId) {
    return std::string(appAskPromptPrefix) + callId;
}

CodexQuestionApplication raiseCodexAppAsk(const CodexAppAsk& ask, const AskTarget& target,
                                          const std::optional<std::string>& transcriptPath) {
    SessionSnapshot& card = target.card;
    if (card.source != "codex" || !transcriptPath ||
        (card.transcriptPath && *card.transcriptPath != *transcriptPath) || card.isWaitingOnPermission() ||
        card.needsYouDismissLatch)
        return CodexQuestionApplication::ignored();
    const bool fresh = !card.isWaitingOnQuestion() || !card.codexQuestionHeader;
    openQuestionPrompt(target, appAskPromptId(ask.callId));
    std::erase_if(target.asks, [&](const CodexAppAsk& held) { return held.callId == ask.callId; });
    target.asks.push_back(ask);
    card.codexQuestionHeader = ask.header;
    card.codexWaitRaisedFromAppRollout = true;
    card.currentTool.reset();
    card.toolDescription.reset();
    card.lastActivity = target.now;
    return CodexQuestionApplication::markedWaiting(fresh);
}

CodexQuestionApplication lowerCodexAppAsks(CodexAppAsk::Channel channel,
                                           const std::optional<std::set<std::string>>& named,
                                           bool humanAnswered, const AskTarget& target) {
    std::vector<std::string> matched;
    for (const auto& ask : target.asks)
        if (ask.channel == channel && (!named || named->contains(ask.callId)))
            matched.push_back(ask.callId);
    if (matched.empty())
        return CodexQuestionApplication::ignored();
    if (humanAnswered)
        (void)target.engine.apply(StatusInput::humanAnswered(), target.card);
    for (const auto& callId : matched)
        resolvePrompt(target, appAskPromptId(callId));
    std::erase_if(target.asks, [&](const CodexAppAsk& ask) {
        return std::find(matched.begin(), matched.end(), ask.callId) != matched.end();
    });
    syncCodexAppAskHeader(target.card, target.asks);
    target.card.lastActivity = target.now;
    return CodexQuestionApplication::clearedWaiting();
}

void syncCodexAppAskHeader(SessionSnapshot& card, const std::vector<CodexAppAsk>& asks) {
    if (card.source != "codex")
        return;
    const auto open = openQuestionIds(card);
    if (std::any_of(open.begin(), open.end(), [](const std::string& id) { return !isAppAskPrompt(id); }))
        return;
    for (auto ask = asks.rbegin(); ask != asks.rend(); ++ask) {
        if (std::find(open.begin(), open.end(), appAskPromptId(ask->callId)) != open.end()) {
            card.codexQuestionHeader = ask->header;
            return;
        }
    }
    if (open.empty())
        card.codexQuestionHeader.reset();
}

CodexQuestionApplication applyCodexAsyncQuestionSignal(const CodexAsyncQuestionSignal& signal,
                                                       const AskTarget& target,
                                                       const std::optional<std::string>& transcriptPath) {
    switch (signal.kind) {
    case CodexAsyncQuestionSignal::Kind::asked:
        if (target.card.source != "codex" || !rolloutIsFromDesktopApp(transcriptPath))
            return CodexQuestionApplication::ignored();
        return raiseCodexAppAsk(
            CodexAppAsk{signal.callId, CodexAppAsk::Channel::question, firstQuestionText(signal.questions)},
            target, transcriptPath);
    case CodexAsyncQuestionSignal::Kind::replied:
        return lowerCodexAppAsks(CodexAppAsk::Channel::question,
                                 std::set<std::string>(signal.callIds.begin(), signal.callIds.end()), true,
                                 target);
    case CodexAsyncQuestionSignal::Kind::cleared:
        break;
    }
    return lowerCodexAppAsks(CodexAppAsk::Channel::question, std::nullopt, false, target);
}

CodexQuestionApplication applyCodexPermissionAskSignal(const CodexPermissionAskSignal& signal,
                                                       const std::optional<CodexPermissionAskState>& state,
                                                       const AskTarget& target,
                                                       const std::optional<std::string>& transcriptPath) {
    std::vector<std::string> raised;
    for (const auto& ask : target.asks)
        if (ask.channel == CodexAppAsk::Channel::permission)
            raised.push_back(ask.callId);
    const auto isRaised = [&](const std::string& callId) {
        return std::find(raised.begin(), raised.end(), callId) != raised.end();
    };
    std::vector<CodexPermissionAsk> toRaise;
    std::set<std::string> toLower;
    std::set<std::string> answered;
    if (state) {
        std::set<std::string> standing;
        for (const auto& ask : state->standing) {
            standing.insert(ask.callId);
            if (!isRaised(ask.callId))
                toRaise.push_back(ask);
        }
        for (const auto& callId : raised)
            if (!standing.contains(callId))
                toLower.insert(callId);
        answered.insert(state->answered.begin(), state->answered.end());
    } else {
        switch (signal.kind) {
        case CodexPermissionAskSignal::Kind::asked:
        case CodexPermissionAskSignal::Kind::standing:
            if (!isRaised(signal.callId))
                toRaise.push_back(CodexPermissionAsk{signal.callId, signal.kinds});
            break;
        case CodexPermissionAskSignal::Kind::answered:
            for (const auto& callId : raised)
                if (std::find(signal.callIds.begin(), signal.callIds.end(), callId) != signal.callIds.end())
                    toLower.insert(callId);
            answered = toLower;
            break;
        case CodexPermissionAskSignal::Kind::cleared:
            toLower.insert(raised.begin(), raised.end());
            break;
        }
    }
    auto result = CodexQuestionApplication::ignored();
    for (const auto& ask : toRaise) {
        const auto outcome = raiseCodexAppAsk(
            CodexAppAsk{ask.callId, CodexAppAsk::Channel::permission, codexPermissionAskLine(ask.kinds)},
            target, transcriptPath);
        if (!result.applied())
            result = outcome;
    }
    const bool answeredLowered = std::any_of(
        toLower.begin(), toLower.end(), [&](const std::string& callId) { return answered.contains(callId); });
    const auto lowered =
        lowerCodexAppAsks(CodexAppAsk::Channel::permission, toLower, answeredLowered, target);
    return result.applied() ? result : lowered;
}

CodexQuestionApplication applyCodexQuestionSignal(const CodexQuestionSignal& signal, const AskTarget& target,
                                                  const std::optional<std::string>& transcriptPath) {
    SessionSnapshot& card = target.card;
    if (card.source != "codex")
        return CodexQuestionApplication::ignored();
    const std::string legacyId = SessionSnapshot::legacyPromptId(PromptKind::question, target.sessionId);
    if (signal.kind == CodexQuestionSignal::Kind::pending) {
        if (!transcriptPath || (card.transcriptPath && *card.transcriptPath != *transcriptPath) ||
            card.isWaitingOnPermission() || card.needsYouDismissLatch)
            return CodexQuestionApplication::ignored();
        const bool fresh = !card.isWaitingOnQuestion() || !card.codexQuestionHeader;
        openQuestionPrompt(target, legacyId);
        card.codexQuestionHeader = firstQuestionText(signal.questions);
        card.currentTool.reset();
        card.toolDescription.reset();
        card.lastActivity = target.now;
        return CodexQuestionApplication::markedWaiting(fresh);
    }
    if (!card.codexQuestionHeader && !card.isWaitingOnQuestion())
        return CodexQuestionApplication::ignored();
    const bool answered = signal.kind == CodexQuestionSignal::Kind::answered;
    if (answered)
        (void)target.engine.apply(StatusInput::humanAnswered(), card);
    for (const auto& id : openQuestionIds(card))
        if (!answered || !isAppAskPrompt(id))
            resolvePrompt(target, id);
    if (openQuestionIds(card).empty())
        card.codexQuestionHeader.reset();
    card.lastActivity = target.now;
    return CodexQuestionApplication::clearedWaiting();
}

CodexQuestionApplication applyCursorQuestionSignal(const CursorQuestionSignal& signal,
                                                   const AskTarget& target,
                                                   const std::optional<std::string>& transcriptPath) {
    SessionSnapshot& card = target.card;
    if (!isCursorSource(card.source))
        return CodexQuestionApplication::ignored();
    if (signal.kind == CursorQuestionSignal::Kind::pending) {
        if (!transcriptPath ||
            CursorSessionFolding::parentConversationId(*transcriptPath) != target.sessionId)
            return CodexQuestionApplication::ignored();
        if (card.isWaitingOnPermission())
            return CodexQuestionApplication::ignored();
        const bool fresh = !card.isWaitingOnQuestion() || !card.cursorPendingQuestion;
        openQuestionPrompt(target, SessionSnapshot::legacyPromptId(PromptKind::question, target.sessionId));
        card.cursorPendingQuestion = signal.prompt;
        card.currentTool.reset();
        card.toolDescription.reset();
        card.lastActivity = target.now;
        return CodexQuestionApplication::markedWaiting(fresh);
    }
    if (!card.cursorPendingQuestion)
        return CodexQuestionApplication::ignored();
    for (const auto& id : openQuestionIds(card))
        resolvePrompt(target, id);
    if (openQuestionIds(card).empty())
        card.cursorPendingQuestion.reset();
    card.lastActivity = target.now;
    return CodexQuestionApplication::clearedWaiting();
}

std::string codexPermissionAskLine(const std::vector<CodexPermissionKind>& kinds) {
    const bool network = std::find(kinds.begin(), kinds.end(), CodexPermissionKind::network) != kinds.end();
    const bool files = std::find(kinds.begin(), kinds.end(), CodexPermissionKind::fileSystem) != kinds.end();
    const char* key = network && files ? "codex_permission_ask_network_files"
                      : network        ? "codex_permission_ask_network"
                      : files          ? "codex_permission_ask_files"
                                       : "codex_permission_ask_other";
    return L10n::shared()[key];
}

std::optional<CursorQuestionSignal> latestCursorTailQuestion(const std::string& path) {
    const auto bytes = TranscriptFeed::readTailData(path, tailQuestionWindow);
    if (!bytes)
        return std::nullopt;
    return JSONLTailer::scanLines(*bytes, std::nullopt, CodexPermissionAskCarry{}).delta.cursorQuestion;
}

std::optional<CodexTailQuestionFacts> latestCodexTailQuestionFacts(const std::string& path) {
    const auto bytes = TranscriptFeed::readTailData(path, tailQuestionWindow);
    if (!bytes)
        return std::nullopt;
    return foldCodexTailQuestions(
        JSONLTailer::scanLines(*bytes, std::nullopt, CodexPermissionAskCarry{}).delta);
}

CodexTailQuestionFacts foldCodexTailQuestions(const JSONLTailer::ScanResult::Delta& scanned) {
    CodexTailQuestionFacts facts;
    for (const auto& event : scanned.codexQuestionEvents) {
        switch (event.kind) {
        case CodexQuestionLifecycleEvent::Kind::pending:
            facts.blocking = event;
            break;
        case CodexQuestionLifecycleEvent::Kind::output:
            if (facts.blocking && facts.blocking->callId == event.callId)
                facts.blocking.reset();
            break;
        case CodexQuestionLifecycleEvent::Kind::turnEnded:
            if (facts.blocking &&
                (!facts.blocking->turnId || (event.turnId && event.turnId == facts.blocking->turnId)))
                facts.blocking.reset();
            break;
        }
    }
    for (const auto& signal : scanned.codexAsyncQuestionEvents) {
        switch (signal.kind) {
        case CodexAsyncQuestionSignal::Kind::asked:
            std::erase_if(facts.async,
                          [&](const CodexAsyncQuestionSignal& held) { return held.callId == signal.callId; });
            facts.async.push_back(signal);
            break;
        case CodexAsyncQuestionSignal::Kind::replied:
            std::erase_if(facts.async, [&](const CodexAsyncQuestionSignal& held) {
                return std::find(signal.callIds.begin(), signal.callIds.end(), held.callId) !=
                       signal.callIds.end();
            });
            break;
        case CodexAsyncQuestionSignal::Kind::cleared:
            facts.async.clear();
            break;
        }
    }
    return facts;
}

} // namespace vidav::TranscriptAsks
