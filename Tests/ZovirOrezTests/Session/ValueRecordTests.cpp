#include "ZovirOrez/Hooks/HookEvent.h"
#include "ZovirOrez/Hooks/QuestionPayload.h"
#include "ZovirOrez/Session/ChatMessage.h"
#include "ZovirOrez/Session/SubagentState.h"
#include "ZovirOrez/Session/ToolHistoryEntry.h"

#include <gtest/gtest.h>

#include <vector>

namespace vidav {
namespace {

std::optional<QuestionPayload> questionOf(const JSONValue& payload) {
    auto event = HookEvent::fromJSON(payload);
    EXPECT_TRUE(event.has_value());
    return QuestionPayload::from(*event);
}

TEST(QuestionPayloadTests, FromEvent) {
    auto question =
        questionOf({{"hook_event_name", "Notification"}, {"question", " Go? "}, {"options", {"yes", "no"}}});
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(*question, (QuestionPayload{" Go? ", std::vector<std::string>{"yes", "no"}, std::nullopt,
                                          std::nullopt, false}));

    question = questionOf({{"hook_event_name", "Notification"}, {"question", ""}, {"options", {"yes", 2}}});
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->question, "");
    EXPECT_EQ(question->options, std::nullopt);

    question =
        questionOf({{"hook_event_name", "Notification"}, {"question", "q"}, {"options", JSONValue::array()}});
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->options, std::vector<std::string>{});

    question = questionOf({{"hook_event_name", "Notification"}, {"question", "q"}, {"options", "yes"}});
    ASSERT_TRUE(question.has_value());
    EXPECT_EQ(question->options, std::nullopt);

    EXPECT_EQ(questionOf({{"hook_event_name", "Notification"}, {"question", 1}}), std::nullopt);
    EXPECT_EQ(questionOf({{"hook_event_name", "Notification"}}), std::nullopt);
}

TEST(ValueRecordTests, EveryLineAndCallGetsItsOwnId) {
    const ChatMessage first(true, "same");
    const ChatMessage second(true, "same");
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);
    EXPECT_EQ(first.id.size(), 36u);

    const TimePoint now{};
    const ToolHistoryEntry call("Read", "a.txt", now, true);
    const ToolHistoryEntry again("Read", "a.txt", now, true);
    EXPECT_NE(call.id, again.id);
    EXPECT_NE(call, again);
    EXPECT_EQ(call.agentType, std::nullopt);
}

TEST(ValueRecordTests, SubagentStateReadsTheClockOncePerTime) {
    int reads = 0;
    const TimePoint base{std::chrono::seconds(1000)};
    const VidavClock stepping{[&] { return base + std::chrono::seconds(++reads); }};
    SubagentState subagent("a1", "Explore", stepping);
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(subagent.status, AgentActivity::working);
    EXPECT_EQ(subagent.currentTool, std::nullopt);
    EXPECT_EQ(subagent.toolDescription, std::nullopt);
    EXPECT_EQ(subagent.startTime, base + std::chrono::seconds(1));
    EXPECT_EQ(subagent.lastActivity, base + std::chrono::seconds(2));
    EXPECT_EQ(subagent.lastEventAt, base + std::chrono::seconds(3));

    subagent.recordEvent(base + std::chrono::seconds(50));
    EXPECT_EQ(subagent.startTime, base + std::chrono::seconds(1));
    EXPECT_EQ(subagent.lastActivity, base + std::chrono::seconds(50));
    EXPECT_EQ(subagent.lastEventAt, base + std::chrono::seconds(50));
}

} // namespace
} // namespace vidav
