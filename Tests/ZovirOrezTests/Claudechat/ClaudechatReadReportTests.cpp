// The read report's summary line and the chat card's activity derived from one conversation.
#include "ZovirOrez/Claudechat/ClaudechatReadReport.h"
#include "ZovirOrez/Claudechat/ClaudechatState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using Summary = ClaudechatReadSummary;

TEST(ClaudechatReadReportTest, TheSummaryLineCharacterForCharacter) {
    Summary conversationStore{Summary::Store::decoded,
                              Summary::Shape::conversationStore,
                              0,
                              0,
                              0,
                              0,
                              12,
                              14,
                              12,
                              2,
                              0,
                              0,
                              0,
                              12,
                              3,
                              1,
                              0,
                              30};
    EXPECT_EQ(
        conversationStore.logLine(),
        "claudechat read: store=decoded shape=conversation-store queries=0 transcripts(tree=0 hub=0 "
        "hubRejected=0 store=12) conversationStore(meta=14 trees=12 aged=2 skipped=0) listRows=0 rowOnly=0 "
        "qualifying=12 fresh=3 running=1 archivedSkipped=0 window=30m");
    Summary absent;
    absent.windowMinutes = 30;
    EXPECT_EQ(absent.logLine(), "claudechat read: store=absent window=30m");
    Summary undecodable = conversationStore;
    undecodable.store = Summary::Store::undecodable;
    EXPECT_EQ(undecodable.logLine(), "claudechat read: store=undecodable window=30m")
        << "whatever its counts";
    Summary negative{Summary::Store::decoded,
                     Summary::Shape::new_,
                     -1,
                     2,
                     3,
                     4,
                     5,
                     6,
                     7,
                     8,
                     9,
                     10,
                     11,
                     12,
                     13,
                     14,
                     15,
                     -16};
    EXPECT_EQ(
        negative.logLine(),
        "claudechat read: store=decoded shape=new queries=-1 transcripts(tree=2 hub=3 hubRejected=4 store=5) "
        "conversationStore(meta=6 trees=7 aged=8 skipped=9) listRows=10 rowOnly=11 qualifying=12 fresh=13 "
        "running=14 archivedSkipped=15 window=-16m");
    EXPECT_EQ(enumFromRaw<Summary::Shape>("conversationStore"), std::nullopt);
}

TEST(ClaudechatReadReportTest, AnEmptyAskingMapIsNotNone) {
    ClaudechatReadReport none;
    ClaudechatReadReport empty;
    empty.askingConversations.emplace();
    EXPECT_NE(none, empty);
}

TEST(ClaudechatStateTest, TheFirstRuleThatAppliesGivesTheActivity) {
    struct Case {
        const char* name;
        std::optional<PromptKind> awaiting;
        bool running;
        MessageRole role;
        bool complete;
        bool question;
        ClaudechatActivity expected;
    };
    using Activity = ClaudechatActivity;
    const std::vector<Case> cases = {
        {"a permission ask while running", PromptKind::permission, true, MessageRole::assistant, false, false,
         Activity::needsYou(PromptKind::permission)},
        {"a question ask", PromptKind::question, false, MessageRole::human, true, false,
         Activity::needsYou(PromptKind::question)},
        {"running after the user spoke", std::nullopt, true, MessageRole::human, true, false,
         Activity::working()},
        {"the user spoke last", std::nullopt, false, MessageRole::human, true, true, Activity::idle()},
        {"no message at all", std::nullopt, false, MessageRole::other, true, false, Activity::idle()},
        {"a finished answer asking", std::nullopt, false, MessageRole::assistant, true, true,
         Activity::yourTurn(true)},
        {"a finished answer", std::nullopt, false, MessageRole::assistant, true, false,
         Activity::yourTurn(false)},
        {"an answer being written", std::nullopt, false, MessageRole::assistant, false, true,
         Activity::working()},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        DecodedConversation conversation;
        conversation.title = "  A  title ";
        conversation.awaitingInput = test.awaiting;
        conversation.isRunning = test.running;
        conversation.lastMessageRole = test.role;
        conversation.lastMessageComplete = test.complete;
        conversation.endsWithQuestion = test.question;
        EXPECT_EQ(ClaudechatState::derive(conversation),
                  (ClaudechatDerivedState{test.expected, "  A  title "}));
    }
    EXPECT_NE(Activity::yourTurn(true), Activity::yourTurn(false));
    EXPECT_NE(Activity::needsYou(PromptKind::question), Activity::needsYou(PromptKind::permission));
}

} // namespace
} // namespace vidav
