#include "EventReducerTestSupport.h"

#include "ZovirOrez/Session/SubagentState.h"
#include "ZovirOrez/Status/EventReducer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono;
using testing::countOf;

class EventReducerTurnsTest : public testing::EventReducerTest {
protected:
    /// The card's conversation lines as "user: text" / "agent: text".
    std::vector<std::string> lines() {
        std::vector<std::string> out;
        for (const ChatMessage& message : card().recentMessages)
            out.push_back((message.isUser ? "user: " : "agent: ") + message.text);
        return out;
    }
    void startSubagent(const std::string& id = "a1") {
        card().subagents.insert_or_assign(id, SubagentState(id, "Explore", clock.clock()));
    }
};

using Lines = std::vector<std::string>;

TEST_F(EventReducerTurnsTest, PromptAfterAnUnansweredPromptReplacesItsLine) {
    reduce({{"prompt", "a"}}, "UserPromptSubmit");
    reduce({{"prompt", "b"}}, "UserPromptSubmit");
    EXPECT_EQ(lines(), Lines({"user: b"}));
    EXPECT_EQ(card().lastUserPrompt, "b");

    reduce({{"last_assistant_message", "done"}}, "Stop");
    reduce({{"prompt", "c"}}, "UserPromptSubmit");
    EXPECT_EQ(lines(), Lines({"user: b", "agent: done", "user: c"})) << "an answered prompt stays";
}

TEST_F(EventReducerTurnsTest, PromptKeysAreTriedInOrderAndNestedObjectsCount) {
    reduce({{"prompt", "  "}, {"user_prompt", "from user_prompt"}}, "UserPromptSubmit");
    EXPECT_EQ(card().lastUserPrompt, "from user_prompt");
    reduce({{"payload", {{"text", "nested"}}}}, "UserPromptSubmit");
    EXPECT_EQ(card().lastUserPrompt, "nested");
}

TEST_F(EventReducerTurnsTest, HumanPromptStartsARealTurnAndPlaysItsSound) {
    clock.set(testing::kReducerT0 + seconds{7});
    const auto effects = reduce({{"prompt", "fix it"}}, "UserPromptSubmit");
    EXPECT_TRUE(card().turnStartedByHuman);
    EXPECT_EQ(card().lastRealInteractionAt, testing::kReducerT0 + seconds{7});
    EXPECT_EQ(countOf<SideEffect::PlaySound>(effects), 1);
}

TEST_F(EventReducerTurnsTest, MachineWokenTurnIsSilentAndNoRealInteraction) {
    reduce({{"prompt", "first"}}, "UserPromptSubmit");
    const auto firstInteraction = card().lastRealInteractionAt;
    clock.advance(seconds{30});
    const auto effects =
        reduce({{"prompt", "<task-notification>task 1 finished</task-notification>"}}, "UserPromptSubmit");
    EXPECT_FALSE(card().turnStartedByHuman);
    EXPECT_EQ(card().lastRealInteractionAt, firstInteraction);
    EXPECT_EQ(countOf<SideEffect::PlaySound>(effects), 0);
}

TEST_F(EventReducerTurnsTest, BlankPromptRecordsNothingButStillCountsAsAPerson) {
    reduce({{"prompt", "first"}}, "UserPromptSubmit");
    const auto firstInteraction = card().lastRealInteractionAt;
    clock.advance(seconds{30});
    const auto effects = reduce({{"prompt", " \n "}}, "UserPromptSubmit");
    EXPECT_EQ(card().lastUserPrompt, "first");
    EXPECT_EQ(lines(), Lines({"user: first"}));
    EXPECT_EQ(card().lastRealInteractionAt, firstInteraction);
    EXPECT_TRUE(card().turnStartedByHuman);
    EXPECT_EQ(countOf<SideEffect::PlaySound>(effects), 1);
}

TEST_F(EventReducerTurnsTest, CodexInjectedQuestionReplyIsNoPromptOfTheUsers) {
    const std::string reply = "\n<send_user_message_question_reply>yes</send_user_message_question_reply>\n";
    reduce({{"_source", "codex"}, {"prompt", "first"}}, "UserPromptSubmit");
    reduce({{"last_assistant_message", "Proceed?"}}, "Stop");
    clock.advance(seconds{30});
    reduce({{"_source", "codex"}, {"prompt", reply}}, "UserPromptSubmit");
    EXPECT_EQ(card().lastUserPrompt, "first");
    EXPECT_EQ(lines(), Lines({"user: first", "agent: Proceed?"}));
    EXPECT_TRUE(card().turnStartedByHuman);
    EXPECT_EQ(card().lastRealInteractionAt, testing::kReducerT0 + seconds{30}) << "the person did answer";

    reduce({{"session_id", "claude"}, {"prompt", reply}}, "UserPromptSubmit");
    EXPECT_EQ(sessions.at("claude").lastUserPrompt, reply) << "only Codex injects such replies";
}

TEST_F(EventReducerTurnsTest, CancelMarksTheRoundInterruptedAndCompletionAlwaysQueues) {
    reduce({{"prompt", "go"}}, "UserPromptSubmit");
    auto effects = reduce({}, "TaskCancel");
    EXPECT_TRUE(card().interrupted);
    EXPECT_EQ(countOf<SideEffect::EnqueueCompletion>(effects), 1);
    EXPECT_EQ(lines(), Lines({"user: go", "agent: [回复完成]"}));

    reduce({{"prompt", "again"}}, "UserPromptSubmit");
    EXPECT_FALSE(card().interrupted) << "a prompt clears the mark";
    startSubagent();
    effects = reduce({{"summary", "All done"}}, "TaskComplete");
    EXPECT_FALSE(card().interrupted);
    EXPECT_EQ(countOf<SideEffect::EnqueueCompletion>(effects), 1) << "a round's end ignores subagents";
    EXPECT_EQ(card().lastAssistantMessage, "All done");
    EXPECT_FALSE(card().taskRoundEnded) << "only Cline latches";
}

TEST_F(EventReducerTurnsTest, ClineRoundLatchesUntilTheNextPrompt) {
    reduce({{"_source", "cline"}, {"prompt", "go"}}, "UserPromptSubmit");
    reduce({{"tool_name", "Read"}}, "PreToolUse");
    reduce({{"message", "done"}}, "TaskComplete");
    EXPECT_TRUE(card().taskRoundEnded);
    EXPECT_EQ(card().currentTool, std::nullopt);
    EXPECT_TRUE(reduce({{"tool_name", "Bash"}}, "PreToolUse").empty());
    EXPECT_EQ(card().currentTool, std::nullopt);
    reduce({{"prompt", "more"}}, "UserPromptSubmit");
    EXPECT_FALSE(card().taskRoundEnded);
    reduce({{"tool_name", "Bash"}}, "PreToolUse");
    EXPECT_EQ(card().currentTool, "Bash");
}

TEST_F(EventReducerTurnsTest, InterruptedStopWithoutSubagentsEndsTheTurn) {
    reduce({{"prompt", "go"}}, "UserPromptSubmit");
    reduce({{"tool_name", "Bash"}}, "PreToolUse");
    const auto effects = reduce({{"stop_reason", "interrupted"}}, "Stop");
    EXPECT_TRUE(card().interrupted);
    EXPECT_EQ(card().currentTool, std::nullopt);
    EXPECT_EQ(countOf<SideEffect::EnqueueCompletion>(effects), 1);
    EXPECT_EQ(countOf<SideEffect::SetActiveSession>(effects), 0);

    reduce({{"prompt", "go on"}}, "UserPromptSubmit");
    reduce({{"stop_reason", "end_turn"}}, "Stop");
    EXPECT_FALSE(card().interrupted);
    reduce({{"stop_reason", "user"}}, "Stop");
    EXPECT_TRUE(card().interrupted);
}

TEST_F(EventReducerTurnsTest, StopWhileASubagentWorksKeepsTheTurnGoing) {
    reduce({{"prompt", "go"}}, "UserPromptSubmit");
    startSubagent();
    const auto effects = reduce({{"stop_reason", "interrupted"}}, "Stop");
    EXPECT_EQ(card().currentTool, EventReducer::agentToolLine);
    EXPECT_EQ(countOf<SideEffect::EnqueueCompletion>(effects), 0);

    card().currentTool = "Bash";
    reduce({}, "Stop");
    EXPECT_EQ(card().currentTool, "Bash") << "a tool of the parent's own stays";
}

TEST_F(EventReducerTurnsTest, StopWhileWaitingWithASubagentLeavesTheLineAlone) {
    reduce({{"prompt", "go"}}, "UserPromptSubmit");
    startSubagent();
    card().status = AgentActivity::needsInput;
    card().openPrompts.push_back(
        OpenPrompt{"conn:1", PromptKind::permission, PromptOrigin::socket, testing::kReducerT0});
    reduce({}, "Stop");
    EXPECT_EQ(card().currentTool, std::nullopt);
}

TEST_F(EventReducerTurnsTest, ReplyPlaceholderOnlyWhenTheCardNeverHadAReply) {
    reduce({{"prompt", "one"}}, "UserPromptSubmit");
    reduce({}, "Stop");
    EXPECT_EQ(lines(), Lines({"user: one", "agent: [回复完成]"}));
    EXPECT_EQ(std::string(EventReducer::replyPlaceholder).size(), 14u);
    EXPECT_EQ(card().lastAssistantMessage, std::nullopt);

    reduce({{"prompt", "two"}}, "UserPromptSubmit");
    reduce({{"last_assistant_message", "answer"}}, "Stop");
    reduce({{"prompt", "three"}}, "UserPromptSubmit");
    reduce({}, "Stop");
    EXPECT_EQ(lines(),
              Lines({"user: one", "agent: [回复完成]", "user: two", "agent: answer", "user: three"}));
}

TEST_F(EventReducerTurnsTest, LastUserMessageGoesBeforeTheReply) {
    reduce({{"last_assistant_message", "reply"}, {"last_user_message", "asked"}}, "Stop");
    EXPECT_EQ(lines(), Lines({"user: asked", "agent: reply"}));
    EXPECT_EQ(card().lastUserPrompt, "asked");

    reduce({{"last_user_message", "later"}}, "Stop");
    EXPECT_EQ(card().lastUserPrompt, "asked") << "only a card without a prompt takes it";
}

TEST_F(EventReducerTurnsTest, LastUserMessageOnAnEmptyConversationAndEmptyText) {
    reduce({{"last_user_message", ""}}, "Stop");
    EXPECT_EQ(card().lastUserPrompt, "") << "an empty text is text";
    EXPECT_EQ(lines(), Lines({"user: "}));
}

TEST_F(EventReducerTurnsTest, AfterAgentResponseEndsOnlyAnIDEHostedTurn) {
    struct Case {
        const char* source;
        bool subagent;
        int completions;
        std::optional<std::string> tool;
    };
    const std::vector<Case> cases{
        {"trae", false, 1, std::nullopt},
        {"trae", true, 0, std::string(EventReducer::agentToolLine)},
        {"cursor", false, 1, std::nullopt},
        {"claude", false, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        sessions.clear();
        reduce({{"_source", c.source}, {"prompt", "go"}}, "UserPromptSubmit");
        if (c.subagent)
            startSubagent();
        const auto effects =
            reduce({{"_source", c.source}, {"text", "  "}, {"message", "said"}}, "AfterAgentResponse");
        EXPECT_EQ(card().lastAssistantMessage, "said") << c.source;
        EXPECT_EQ(lines(), Lines({"user: go", "agent: said"})) << c.source;
        EXPECT_EQ(countOf<SideEffect::EnqueueCompletion>(effects), c.completions) << c.source;
        EXPECT_EQ(card().currentTool, c.tool) << c.source;
    }
}

TEST_F(EventReducerTurnsTest, CursorChildConversationClosesOnStopAndReopensOnItsPrompt) {
    const std::string parent = "0f8a3c2e-1b2d-4e5f-8a9b-0c1d2e3f4a5b";
    const JSONValue child{
        {"_source", "cursor"},
        {"_ppid", 4242},
        {"transcript_path", "/home/dev/.cursor/projects/p/agent-transcripts/" + parent + "/c.jsonl"}};
    JSONValue prompt = child;
    prompt["prompt"] = "look";
    reduce(prompt, "UserPromptSubmit");
    card().cliPid = 4242;
    reduce(child, "Stop");
    EXPECT_TRUE(card().closedSubagentIds.contains("s"));
    EXPECT_EQ(card().cliPid, std::nullopt);
    EXPECT_EQ(card().cliStartTime, std::nullopt);

    reduce(prompt, "UserPromptSubmit");
    EXPECT_FALSE(card().closedSubagentIds.contains("s"));

    JSONValue own = child;
    own["session_id"] = parent;
    reduce(own, "Stop");
    EXPECT_TRUE(sessions.at(parent).closedSubagentIds.empty()) << "a conversation never folds into itself";
}

} // namespace
} // namespace vidav
