// The asks agents raise only in their transcripts, as the card's waiting state: the Codex desktop app's
// questions and permission asks (several at once, each its own prompt "codex-app-ask:<callId>"), the Codex
// command-line tool's blocking question and Cursor's question (one prompt "legacy:question:<sessionId>").
// Also the readers of an ask still open at a transcript's end. The operations change the card and the
// session's list of desktop-app asks they are given; the caller stores both.
#pragma once

#include "ZovirOrez/Codex/CodexAppAsk.h"
#include "ZovirOrez/Session/SessionSnapshot.h"
#include "ZovirOrez/Status/StatusEngine.h"
#include "ZovirOrez/Support/Time.h"
#include "ZovirOrez/Transcripts/CodexPermissionAsk.h"
#include "ZovirOrez/Transcripts/CodexQuestion.h"
#include "ZovirOrez/Transcripts/JSONLTailer.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

/// What applying one signal or ask did to the card.
struct CodexQuestionApplication {
    enum class Kind { markedWaiting, clearedWaiting, ignored };
    Kind kind = Kind::ignored;
    /// markedWaiting: the card was not already waiting on a question with its text in place.
    bool fresh = false;

    static CodexQuestionApplication markedWaiting(bool fresh) { return {Kind::markedWaiting, fresh}; }
    static CodexQuestionApplication clearedWaiting() { return {Kind::clearedWaiting, false}; }
    static CodexQuestionApplication ignored() { return {}; }

    bool applied() const { return kind != Kind::ignored; }
    bool raisedFresh() const { return kind == Kind::markedWaiting && fresh; }

    bool operator==(const CodexQuestionApplication&) const = default;
};

namespace TranscriptAsks {

inline constexpr std::string_view appAskPromptPrefix = "codex-app-ask:";
/// How much of a transcript's end the readers of a standing ask scan.
inline constexpr std::uint64_t tailQuestionWindow = 131'072;

std::string appAskPromptId(const std::string& callId);

/// What one operation works on: the card, the session's desktop-app asks in raising order, the engine the
/// prompts go through (its side effects are dropped) and the time.
struct AskTarget {
    SessionSnapshot& card;
    std::vector<CodexAppAsk>& asks;
    const std::string& sessionId;
    const StatusEngine& engine;
    TimePoint now;
};

/// Opens the ask's prompt on a Codex card following `transcriptPath` that neither waits on a permission nor
/// was dismissed from waiting; the ask moves to the end of the list and its header goes on the card.
CodexQuestionApplication raiseCodexAppAsk(const CodexAppAsk& ask, const AskTarget& target,
                                          const std::optional<std::string>& transcriptPath);
/// Lowers the asks of the channel (only those named, when names are given); a person's answer is reported
/// once, before the prompts close, when `humanAnswered`.
CodexQuestionApplication lowerCodexAppAsks(CodexAppAsk::Channel channel,
                                           const std::optional<std::set<std::string>>& named,
                                           bool humanAnswered, const AskTarget& target);
/// Puts the header of the newest desktop-app ask still open on a Codex card.
void syncCodexAppAskHeader(SessionSnapshot& card, const std::vector<CodexAppAsk>& asks);

CodexQuestionApplication applyCodexAsyncQuestionSignal(const CodexAsyncQuestionSignal& signal,
                                                       const AskTarget& target,
                                                       const std::optional<std::string>& transcriptPath);
/// A state, when given, decides alone: its standing asks are raised, the others lowered.
CodexQuestionApplication applyCodexPermissionAskSignal(const CodexPermissionAskSignal& signal,
                                                       const std::optional<CodexPermissionAskState>& state,
                                                       const AskTarget& target,
                                                       const std::optional<std::string>& transcriptPath);
/// The Codex command-line tool's blocking question, on the card's legacy question prompt.
CodexQuestionApplication applyCodexQuestionSignal(const CodexQuestionSignal& signal, const AskTarget& target,
                                                  const std::optional<std::string>& transcriptPath);
/// Cursor's question, on the card's legacy question prompt, only for the session's own conversation.
CodexQuestionApplication applyCursorQuestionSignal(const CursorQuestionSignal& signal,
                                                   const AskTarget& target,
                                                   const std::optional<std::string>& transcriptPath);

/// The card's line for a permission ask of these kinds, in the current language.
std::string codexPermissionAskLine(const std::vector<CodexPermissionKind>& kinds);

/// The Cursor question at the end of the transcript; absent when it cannot be read or shows none.
std::optional<CursorQuestionSignal> latestCursorTailQuestion(const std::string& path);

/// The Codex asks still open at a rollout's end.
struct CodexTailQuestionFacts {
    std::optional<CodexQuestionLifecycleEvent> blocking; ///< a pending command-line question
    std::vector<CodexAsyncQuestionSignal> async;         ///< desktop-app questions still asked
    bool operator==(const CodexTailQuestionFacts&) const = default;
};
/// Absent when the rollout cannot be read.
std::optional<CodexTailQuestionFacts> latestCodexTailQuestionFacts(const std::string& path);
/// The fold of a scan's question events into what stands at its end.
CodexTailQuestionFacts foldCodexTailQuestions(const JSONLTailer::ScanResult::Delta& scanned);

} // namespace TranscriptAsks
} // namespace vidav
