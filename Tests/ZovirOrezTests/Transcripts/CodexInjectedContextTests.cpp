#include "ZovirOrez/Transcripts/CodexInjectedContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(CodexInjectedContextTest, QuestionReplyIsOneWholeBlock) {
    struct Case {
        std::string text;
        bool reply;
    };
    const std::vector<Case> cases{
        {"<send_user_message_question_reply>yes</send_user_message_question_reply>", true},
        {" \n\t<send_user_message_question_reply>\nyes\n</send_user_message_question_reply>\n ", true},
        {"<send_user_message_question_reply></send_user_message_question_reply>", true},
        {"yes <send_user_message_question_reply>yes</send_user_message_question_reply>", false},
        {"<send_user_message_question_reply>yes", false},
        {"<send_user_message_question_reply>yes</send_user_message_question_reply> thanks", false},
        {"</send_user_message_question_reply>", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexInjectedContext::isQuestionReply(c.text), c.reply) << c.text;
}

TEST(CodexInjectedContextTest, InjectedWrappersByTagAndInstructions) {
    struct Case {
        std::string text;
        bool wrapper;
    };
    const std::vector<Case> cases{
        {" \n<environment_context>\n  <cwd>/x</cwd>\n</environment_context>\n ", true},
        {"<environment_context lang=\"en\">x</environment_context>", true},
        {"<environment_context\tx>y</environment_context>", true},
        {"<environment_contexts>x</environment_context>", false},
        {"<skill></skill>", true},
        {"<skill>", false},
        {"<skill>x</turn_aborted>", false},
        {"<turn_aborted>x</turn_aborted>", true},
        {"<send_user_message_question_reply>[]</send_user_message_question_reply>", true},
        {"# AGENTS.md instructions for /x\n\n<INSTRUCTIONS>be brief</INSTRUCTIONS>", true},
        {"# AGENTS.md instructions for /x\n\nbe brief", false},
        {"# Heading\n</INSTRUCTIONS>", false},
        {"<b>bold</b>", false},
        {"plain words", false},
        {"  ", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CodexInjectedContext::isInjectedWrapper(c.text), c.wrapper) << c.text;
}

TEST(CodexInjectedContextTest, QuestionReplyCallIdsInFirstOrderWithoutRepeats) {
    const auto ids = [](std::string_view body) {
        return CodexInjectedContext::questionReplyCallIds(
            "<send_user_message_question_reply>" + std::string(body) + "</send_user_message_question_reply>");
    };
    using Ids = std::vector<std::string>;
    EXPECT_EQ(
        ids(R"([{"questionItemId":["i","a"]},{"questionItemId":"[\"i\",\"b\"]"},{"questionItemId":["j","a"]}])"),
        (Ids{"a", "b"}));
    EXPECT_EQ(
        ids(R"([{"questionItemId":["only"]},{"questionItemId":["i"," "]},{"questionItemId":["i",3]},{"x":1}])"),
        Ids{});
    EXPECT_EQ(ids(""), Ids{});
    EXPECT_EQ(ids(R"({"questionItemId":["i","a"]})"), Ids{});
    EXPECT_EQ(ids(R"([{"questionItemId":["i","a"]},2])"), Ids{});
    EXPECT_EQ(CodexInjectedContext::questionReplyCallIds("just text"), std::nullopt);
}

TEST(CodexInjectedContextTest, TheUsersOwnItemsAndEvents) {
    const std::string wrapper = "<environment_context>x</environment_context>";
    const std::string reply = "<send_user_message_question_reply>[]</send_user_message_question_reply>";
    EXPECT_TRUE(CodexInjectedContext::isUsersOwnItem(wrapper, "user.input"));
    EXPECT_FALSE(CodexInjectedContext::isUsersOwnItem(reply, "user.input"));
    EXPECT_FALSE(CodexInjectedContext::isUsersOwnItem("hello", "agent.note"));
    EXPECT_TRUE(CodexInjectedContext::isUsersOwnItem("hello", std::nullopt));
    EXPECT_FALSE(CodexInjectedContext::isUsersOwnItem(wrapper, std::nullopt));
    EXPECT_TRUE(CodexInjectedContext::isUsersOwnEvent("hello", "plain"));
    EXPECT_TRUE(CodexInjectedContext::isUsersOwnEvent("hello", std::nullopt));
    EXPECT_FALSE(CodexInjectedContext::isUsersOwnEvent(wrapper, "plain"));
    EXPECT_FALSE(CodexInjectedContext::isUsersOwnEvent(reply, std::nullopt));
    EXPECT_FALSE(CodexInjectedContext::isUsersOwnEvent("hello", "steer"));
}

} // namespace
} // namespace vidav
