// The desktop chat app's state as the cards use it: the activity one conversation shows, and the cleaning of
// its title.
#pragma once

#include "ZovirOrez/Claudechat/ReactQueryNavigator.h"
#include "ZovirOrez/Session/StatusModel.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav {

/// What a chat card shows of its conversation.
struct ClaudechatActivity {
    enum class Kind {
        yourTurn, ///< the app has answered; `endsWithQuestion` says whether the answer asks the user
                  ///< something
        needsYou, ///< the conversation waits for the user's input of `prompt` kind
        working,  ///< the app is answering
        idle
    };

    Kind kind = Kind::idle;
    bool endsWithQuestion = false;
    PromptKind prompt = PromptKind::question;

    static ClaudechatActivity yourTurn(bool endsWithQuestion) {
        return {Kind::yourTurn, endsWithQuestion, {}};
    }
    static ClaudechatActivity needsYou(PromptKind prompt) { return {Kind::needsYou, false, prompt}; }
    static ClaudechatActivity working() { return {Kind::working, false, {}}; }
    static ClaudechatActivity idle() { return {Kind::idle, false, {}}; }

    friend bool operator==(const ClaudechatActivity&, const ClaudechatActivity&) = default;
};

struct ClaudechatDerivedState {
    ClaudechatActivity activity;
    std::string title;

    friend bool operator==(const ClaudechatDerivedState&, const ClaudechatDerivedState&) = default;
};

namespace ClaudechatState {

/// The card's activity for one conversation; the title is the conversation's, uncleaned.
[[nodiscard]] ClaudechatDerivedState derive(const DecodedConversation& conversation);

/// A conversation title fit to show, cleaned as every label from the chat app is
/// (`VirareAuditState::sanitizedQuestionHeader`); absent when nothing is left.
[[nodiscard]] std::optional<std::string> sanitizedTitle(std::string_view title);

} // namespace ClaudechatState

} // namespace vidav
