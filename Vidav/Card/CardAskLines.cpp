#include "Vidav/Card/CardAskLines.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/SessionList/SessionRest.h"

namespace vidav::CardAskLines {

namespace {

bool isSet(const std::optional<std::string>& value) {
    return value && !value->empty();
}

} // namespace

std::optional<std::string> askHeadline(const SessionSnapshot& session) {
    for (const auto* field :
         {&session.virareQuestionHeader, &session.codexQuestionHeader, &session.virarePendingToolName})
        if (isSet(*field))
            return *field;
    for (auto message = session.recentMessages.rbegin(); message != session.recentMessages.rend(); ++message)
        if (!message->isUser) {
            if (!message->text.empty())
                return message->text;
            break;
        }
    if (isSet(session.lastUserPrompt))
        return session.lastUserPrompt;
    return std::nullopt;
}

std::optional<std::string> codexAnswerHintKey(bool answeredInChatGPT, bool panelCanAnswer) {
    if (answeredInChatGPT)
        return "codex_question_answer_hint_chatgpt";
    if (panelCanAnswer)
        return std::nullopt;
    return "codex_question_answer_hint";
}

ChildTaskLine childTaskLine(const std::optional<std::string>& detailKey, const L10n& l10n) {
    ChildTaskLine line{.label = l10n["child_ask_label"], .detail = std::nullopt, .spoken = {}};
    line.spoken = line.label;
    if (detailKey) {
        line.detail = l10n[*detailKey];
        line.spoken.append(", ").append(*line.detail);
    }
    return line;
}

FailureLine failureLine(const FailureInfo& failure, bool acknowledged, bool needsInput,
                        bool isCompletionCard) {
    FailureLine line{
        .mark = "\u00D7", .text = SessionRest::failureCardDetail(failure), .markInk = {}, .textInk = {}};
    if (acknowledged) {
        line.markInk = line.textInk = "textSecondary";
        return line;
    }
    line.markInk = "alert";
    line.textInk = needsInput && !isCompletionCard ? "alertOnPlate" : "alert";
    return line;
}

} // namespace vidav::CardAskLines
