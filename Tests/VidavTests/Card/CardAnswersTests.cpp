// The decisions of a waiting card's inline answers, its ask and notice lines, the done tick and the click.
#include "Vidav/Card/ApprovalInlineSummary.h"
#include "Vidav/Card/CardAskLines.h"
#include "Vidav/Card/CardClick.h"
#include "Vidav/Card/InlinePermissionBlock.h"
#include "Vidav/Card/ManualDoneTick.h"
#include "Vidav/L10n/L10n.h"

#include "TestClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace vidav {
namespace {

L10n englishCardAnswers() {
    return L10n([] { return std::vector<std::string>{"en"}; });
}

using Summary = ApprovalInlineSummary;

TEST(ApprovalInlineSummaryTest, DescriptionWinsThenOnlyABashCommand) {
    const struct {
        const char* tool;
        std::optional<std::string> description;
        std::optional<JSONValue> input;
        std::optional<Summary> expected;
    } cases[] = {
        {"Bash", " \n", JSONValue{{"command", "  ls -la  "}}, Summary{Summary::Kind::shellCommand, "ls -la"}},
        {"Bash", "  List files\n", JSONValue{{"command", "ls"}},
         Summary{Summary::Kind::description, "List files"}},
        {"Edit", "Fix the typo", JSONValue{{"file_path", "/a"}},
         Summary{Summary::Kind::description, "Fix the typo"}},
        {"bash", std::nullopt, JSONValue{{"command", "ls"}}, std::nullopt},
        {"Bash", std::nullopt, JSONValue{{"command", 42}}, std::nullopt},
        {"Bash", std::nullopt, JSONValue{{"command", " \t\n"}}, std::nullopt},
        {"Bash", std::nullopt, JSONValue::array({"ls"}), std::nullopt},
        {"Bash", std::nullopt, std::nullopt, std::nullopt},
        {"Edit", std::nullopt, JSONValue{{"command", "ls"}}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(approvalInlineSummary(c.tool, c.description, c.input), c.expected) << c.tool;
}

TEST(ApprovalInlineSummaryTest, QueueIndexCountsAllSessionsAndDefaultsTheUnnamed) {
    const std::vector<std::optional<std::string>> queue{"a", std::nullopt, "b", "a"};
    EXPECT_EQ(approvalQueueIndex(queue, "a"), 0u);
    EXPECT_EQ(approvalQueueIndex(queue, "default"), 1u);
    EXPECT_EQ(approvalQueueIndex(queue, "b"), 2u);
    EXPECT_EQ(approvalQueueIndex(queue, "c"), std::nullopt);
    // The head answered: the later card moves up.
    EXPECT_EQ(approvalQueueIndex({std::nullopt, "b", "a"}, "b"), 1u);
}

TEST(ApprovalInlineSummaryTest, KeyTextIsOneUnderTheContentSizeNeverUnderTen) {
    EXPECT_EQ(inlineActionKeyFace(8, true).fontSize, 10);
    EXPECT_EQ(inlineActionKeyFace(11, true).fontSize, 10);
    EXPECT_EQ(inlineActionKeyFace(14, true).fontSize, 13);
    const auto disabled = inlineActionKeyFace(14, false);
    EXPECT_EQ(disabled.opacity, 0.55);
    EXPECT_EQ(disabled.fillOpacity, 0.35);
    EXPECT_EQ(disabled.rimOpacity, 0.12);
}

TEST(InlinePermissionBlockTest, OnlyTheHeadAnswersAndAlwaysNeedsPersistence) {
    const auto l10n = englishCardAnswers();
    InlinePermissionBlock::Input head{.index = 0, .queueLength = 2, .eventToolName = "Bash"};
    head.allowsPersistentApproval = true;
    const auto first = InlinePermissionBlock::make(head, l10n);
    EXPECT_EQ(first.queueLabel, "Approval 1/2: Bash");
    using Action = InlinePermissionBlock::Key::Action;
    const auto firstKeys = first.keys(false, l10n);
    ASSERT_EQ(firstKeys.size(), 4u);
    EXPECT_EQ(firstKeys[0], (InlinePermissionBlock::Key{Action::details, "Details", "surfaceHover", true}));
    EXPECT_EQ(firstKeys[1],
              (InlinePermissionBlock::Key{Action::allowOnce, "ALLOW ONCE", "approveFill", true}));
    EXPECT_EQ(firstKeys[2],
              (InlinePermissionBlock::Key{Action::always, "ALWAYS", "approveAlwaysFill", true}));
    EXPECT_EQ(firstKeys[3], (InlinePermissionBlock::Key{Action::deny, "DENY", "denyFill", true}));

    InlinePermissionBlock::Input second{
        .index = 1, .queueLength = 2, .currentTool = "Edit", .eventToolName = "Bash"};
    second.persistenceFailed = true;
    const auto later = InlinePermissionBlock::make(second, l10n);
    EXPECT_EQ(later.queueLabel, "Approval 2/2: Edit");
    EXPECT_EQ(later.persistenceNote, "Couldn't save the permission. You can allow once.");
    const auto laterKeys = later.keys(true, l10n);
    ASSERT_EQ(laterKeys.size(), 3u) << "no ALWAYS without persistent approval, failed or not";
    EXPECT_EQ(laterKeys[0].title, "Collapse");
    EXPECT_TRUE(laterKeys[0].enabled);
    EXPECT_FALSE(laterKeys[1].enabled);
    EXPECT_FALSE(laterKeys[2].enabled);
}

TEST(InlinePermissionBlockTest, FoldedChildSpeaksSubTaskThenLabelAndUnknownTool) {
    const auto l10n = englishCardAnswers();
    const auto block = InlinePermissionBlock::make({.index = 0, .queueLength = 1, .isFolded = true}, l10n);
    EXPECT_TRUE(block.showsSubTaskMark);
    EXPECT_EQ(block.queueLabel, "Approval 1/1: Unknown");
    EXPECT_EQ(block.spokenQueueLabel, "Sub-task, Approval 1/1: Unknown");
}

TEST(CardAskLinesTest, HeadlineTakesTheFirstSetSource) {
    const testing::TestClock clock(TimePoint{});
    SessionSnapshot session(std::nullopt, clock.clock());
    EXPECT_EQ(CardAskLines::askHeadline(session), std::nullopt);
    session.lastUserPrompt = "fix the build";
    EXPECT_EQ(CardAskLines::askHeadline(session), "fix the build");
    session.recentMessages = {ChatMessage(false, "Shall I push?"), ChatMessage(true, "later")};
    EXPECT_EQ(CardAskLines::askHeadline(session), "Shall I push?")
        << "the latest agent message, not the user's";
    session.virarePendingToolName = "WebFetch";
    EXPECT_EQ(CardAskLines::askHeadline(session), "WebFetch");
    session.codexQuestionHeader = "Pick a branch";
    EXPECT_EQ(CardAskLines::askHeadline(session), "Pick a branch");
    session.virareQuestionHeader = "Deploy now?";
    EXPECT_EQ(CardAskLines::askHeadline(session), "Deploy now?");
}

TEST(CardAskLinesTest, CodexHintSaysWhereToAnswer) {
    EXPECT_EQ(CardAskLines::codexAnswerHintKey(true, false), "codex_question_answer_hint_chatgpt");
    EXPECT_EQ(CardAskLines::codexAnswerHintKey(false, false), "codex_question_answer_hint");
    EXPECT_EQ(CardAskLines::codexAnswerHintKey(false, true), std::nullopt);
    const auto l10n = englishCardAnswers();
    EXPECT_EQ(l10n["codex_question_answer_hint_chatgpt"], "Answer in ChatGPT");
}

TEST(CardAskLinesTest, ChildTaskLineReadsAsOneLabel) {
    const auto l10n = englishCardAnswers();
    const auto parked = CardAskLines::childTaskLine("claude_parked_job_hint", l10n);
    EXPECT_EQ(parked.detail, "Press \u2190 in Claude Code");
    EXPECT_EQ(parked.spoken, "Sub-task, Press \u2190 in Claude Code");
    EXPECT_EQ(CardAskLines::childTaskLine(std::nullopt, l10n).spoken, "Sub-task");
}

TEST(CardAskLinesTest, FailureLineInks) {
    const FailureInfo failure{"Rate limited", " \n", TimePoint{}};
    const struct {
        bool acknowledged, needsInput, completion;
        const char* markInk;
        const char* textInk;
    } cases[] = {
        {true, true, false, "textSecondary", "textSecondary"},
        {false, true, false, "alert", "alertOnPlate"},
        {false, true, true, "alert", "alert"},
        {false, false, false, "alert", "alert"},
    };
    for (const auto& c : cases) {
        const auto line = CardAskLines::failureLine(failure, c.acknowledged, c.needsInput, c.completion);
        EXPECT_EQ(line.text, "Rate limited");
        EXPECT_EQ(line.markInk, c.markInk);
        EXPECT_EQ(line.textInk, c.textInk);
    }
    const auto hinted = CardAskLines::failureLine({"Rate limited", "wait", TimePoint{}}, false, false, false);
    EXPECT_EQ(hinted.text, "Rate limited \u2014 wait");
    EXPECT_EQ(hinted.mark, "\u00D7");
}

TEST(ManualDoneTickTest, FacesAndClicks) {
    EXPECT_EQ(ManualDoneTick::face(true, true, false, false),
              (ManualDoneTick::Face{true, "done", "tick_marked", "tick_marked_spoken"}));
    EXPECT_EQ(ManualDoneTick::face(false, true, true, true),
              (ManualDoneTick::Face{true, "done", "tick_sealed", "tick_sealed_spoken"}));
    EXPECT_EQ(ManualDoneTick::face(false, false, true, true).ink, "textPrimary");
    EXPECT_EQ(ManualDoneTick::face(false, false, false, true).ink, "textSecondary");
    EXPECT_EQ(ManualDoneTick::face(false, false, false, false),
              (ManualDoneTick::Face{false, "textTertiary", "tick_mark", "tick_mark_spoken"}));

    using Click = ManualDoneTick::Click;
    EXPECT_EQ(ManualDoneTick::click(false, true, false), (Click{true, false, false}))
        << "sealed: only the veto";
    EXPECT_EQ(ManualDoneTick::click(true, true, false), (Click{false, true, false}))
        << "unmarking plays nothing";
    EXPECT_EQ(ManualDoneTick::click(false, false, false), (Click{false, true, true}));
    EXPECT_EQ(ManualDoneTick::click(false, false, true), (Click{false, true, false})) << "reduce motion";
}

TEST(ManualDoneTickTest, BurstDotsLeaveUpwardAndFade) {
    for (const auto& dot : TickBurst::dots(1.0))
        EXPECT_EQ(dot.opacity, 0) << "at rest nothing shows";
    const auto start = TickBurst::dots(0.0);
    EXPECT_EQ(start[0].opacity, 1);
    EXPECT_NEAR(std::hypot(start[0].x, start[0].y), 0, 1e-12);
    const double p = 0.5;
    const auto half = TickBurst::dots(p);
    for (int i = 0; i < TickBurst::dotCount; ++i) {
        const double angle = i * 2 * std::numbers::pi / 9 - std::numbers::pi / 2;
        const double distance = 20 * std::pow(p, 0.55);
        const auto& dot = half[static_cast<std::size_t>(i)];
        EXPECT_NEAR(dot.x, std::cos(angle) * distance, 1e-9);
        EXPECT_NEAR(dot.y, std::sin(angle) * distance, 1e-9);
        EXPECT_EQ(dot.diameter, i % 2 == 0 ? 3 : 2);
        EXPECT_EQ(dot.ink, i % 2 == 0 ? "done" : "celebrate");
        EXPECT_EQ(dot.opacity, 0.5);
    }
    EXPECT_LT(half[0].y, 0) << "the first dot goes straight up";
    EXPECT_NEAR(half[0].x, 0, 1e-9);
}

TEST(CardClickTest, Sequence) {
    using Step = CardClick::Step;
    const struct {
        CardClick::Input input;
        Step step;
    } cases[] = {
        {{.groupDragActive = true, .exitSealed = true}, Step::ignore},
        {{.cardDropLatchRaised = true}, Step::ignore},
        {{.exitSealed = true, .isTombstone = true, .holdsUnseenFailure = true}, Step::withdraw},
        {{.isTombstone = true, .holdsUnseenFailure = true}, Step::acknowledgeOnly},
        {{.isTombstone = false, .holdsUnseenFailure = true}, Step::acknowledgeAndJump},
        {{.isTombstone = true, .holdsUnseenFailure = false}, Step::acknowledgeAndJump},
        {{.canJumpFromListCard = false}, Step::acknowledgeOnly},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(CardClick::plan(cases[i].input), cases[i].step) << "case " << i;
}

} // namespace
} // namespace vidav
