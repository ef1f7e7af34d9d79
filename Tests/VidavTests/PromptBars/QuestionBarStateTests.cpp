// The question plate's state without a display: pages, answers, drafts, keys and the status line.
#include "Vidav/PromptBars/QuestionBarState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using KeyAction = QuestionBarState::KeyAction;

AskUserQuestionItem questionPage(std::string question, std::vector<std::string> options,
                                 bool multiSelect = false, bool secret = false) {
    AskUserQuestionItem item;
    item.payload.question = std::move(question);
    if (!options.empty())
        item.payload.options = std::move(options);
    item.payload.isSecret = secret;
    item.multiSelect = multiSelect;
    return item;
}

/// A plate's card whose actions are recorded.
struct RecordedPlate {
    std::vector<std::string> answers;
    std::vector<StatusDriverAnswerPairs> multi;
    std::vector<PromptDraft> drafts;
    int skips = 0;

    QuestionCardModel card(std::vector<AskUserQuestionItem> pages, QuestionPayload question = {}) {
        QuestionCardModel card;
        card.promptId = "p1";
        card.question = std::move(question);
        card.allQuestions = std::move(pages);
        card.queueTotal = 1;
        card.onAnswer = [this](const std::string& text) { answers.push_back(text); };
        card.onAnswerMulti = [this](const StatusDriverAnswerPairs& pairs) { multi.push_back(pairs); };
        card.onDraftChanged = [this](const PromptDraft& draft) { drafts.push_back(draft); };
        card.onSkip = [this] { ++skips; };
        return card;
    }
};

std::vector<KeyAction> keyActions(const QuestionBarState& bar) {
    std::vector<KeyAction> actions;
    for (const auto& key : bar.keys())
        actions.push_back(key.action);
    return actions;
}

TEST(QuestionBarStateTests, ThreePagesAreAnsweredInOrderAndSentOnce) {
    RecordedPlate plate;
    QuestionBarState bar(plate.card({questionPage("Colour?", {"Red", "Blue"}),
                                     questionPage("Size?", {"S", "L"}), questionPage("Name?", {})}));
    bar.restoreDraft();
    EXPECT_EQ(bar.pageCounter(), "1/3");
    bar.chooseOption(1);
    EXPECT_EQ(bar.page(), 1);
    EXPECT_EQ(bar.pageCounter(), "2/3");
    ASSERT_EQ(plate.drafts.size(), 1u);
    EXPECT_EQ(plate.drafts[0].answers, (std::map<std::string, std::string>{{"0", "Blue"}}));
    EXPECT_EQ(plate.drafts[0].questionIndex, 1);

    bar.chooseOption(0);
    EXPECT_EQ(keyActions(bar), (std::vector<KeyAction>{KeyAction::back, KeyAction::deny, KeyAction::dismiss,
                                                       KeyAction::submit}));
    bar.setText("  Ada ");
    bar.press(KeyAction::submit);
    ASSERT_EQ(plate.multi.size(), 1u);
    EXPECT_EQ(plate.multi[0],
              (StatusDriverAnswerPairs{{"Colour?", "Blue"}, {"Size?", "S"}, {"Name?", "  Ada "}}))
        << "in page order, exactly as typed";
}

TEST(QuestionBarStateTests, BackKeepsTheRecordedAnswersUntilThePageIsAnsweredAgain) {
    RecordedPlate plate;
    QuestionBarState bar(plate.card({questionPage("A?", {"1", "2"}), questionPage("B?", {"3", "4"})}));
    bar.chooseOption(0);
    bar.press(KeyAction::back);
    EXPECT_EQ(bar.page(), 0);
    for (const auto& row : bar.rows())
        EXPECT_FALSE(row.isOn) << "no option highlighted";
    EXPECT_EQ(bar.currentDraft().answers.at("0"), "1") << "the earlier answer stays recorded";
    bar.chooseOption(1);
    bar.chooseOption(1);
    ASSERT_EQ(plate.multi.size(), 1u);
    EXPECT_EQ(plate.multi[0], (StatusDriverAnswerPairs{{"A?", "2"}, {"B?", "4"}}));
}

TEST(QuestionBarStateTests, AMultiSelectPageJoinsItsTicksInOptionOrderWithOther) {
    RecordedPlate plate;
    QuestionBarState bar(plate.card({questionPage("Which?", {"A", "B", "C"}, true)}));
    bar.toggleOption(2);
    bar.toggleOption(0);
    bar.chooseOther();
    EXPECT_TRUE(bar.showsOtherBox());
    bar.setOtherText("D");
    EXPECT_EQ(keyActions(bar),
              (std::vector<KeyAction>{KeyAction::deny, KeyAction::dismiss, KeyAction::confirm}));
    bar.submitOther();
    EXPECT_TRUE(plate.multi.empty()) << "Return in the Other box of a multi-select page does nothing";
    bar.press(KeyAction::confirm);
    ASSERT_EQ(plate.multi.size(), 1u);
    EXPECT_EQ(plate.multi[0], (StatusDriverAnswerPairs{{"Which?", "A, C, D"}}));

    RecordedPlate unticked;
    QuestionBarState other(unticked.card({questionPage("Which?", {"A"}, true)}));
    other.chooseOther();
    other.setOtherText("typed");
    other.chooseOther();
    EXPECT_EQ(other.otherText(), "") << "unticking Other empties its text";
    other.confirm();
    EXPECT_TRUE(unticked.multi.empty()) << "nothing ticked, nothing sent";
}

TEST(QuestionBarStateTests, AGapLeftByARestoredDraftIsShownInsteadOfSent) {
    RecordedPlate plate;
    auto card = plate.card({questionPage("A?", {"1"}), questionPage("B?", {"2"}), questionPage("C?", {"3"})});
    card.initialDraft.answers = {{"0", "1"}, {"x", "ignored"}};
    card.initialDraft.questionIndex = 2;
    QuestionBarState bar(card);
    bar.restoreDraft();
    EXPECT_EQ(bar.page(), 2);
    bar.chooseOption(0);
    EXPECT_TRUE(plate.multi.empty()) << "the second answer would go to the third question";
    EXPECT_EQ(bar.page(), 1);
    bar.chooseOption(0);
    ASSERT_EQ(bar.page(), 2);
    bar.chooseOption(0);
    ASSERT_EQ(plate.multi.size(), 1u);
    EXPECT_EQ(plate.multi[0], (StatusDriverAnswerPairs{{"A?", "1"}, {"B?", "2"}, {"C?", "3"}}));
}

TEST(QuestionBarStateTests, ARestoredDraftReturnsToItsOwnPage) {
    RecordedPlate plate;
    auto card = plate.card({questionPage("A?", {}), questionPage("B?", {})});
    card.initialDraft.text = "half";
    card.initialDraft.answers = {{"0", "first"}};
    card.initialDraft.questionIndex = 1;
    QuestionBarState bar(card);
    bar.restoreDraft();
    EXPECT_EQ(bar.page(), 1);
    EXPECT_EQ(bar.questionText(), "B?");
    EXPECT_EQ(bar.text(), "half");

    RecordedPlate withOptions;
    auto optionCard =
        withOptions.card({}, QuestionPayload{.question = "Q?", .options = std::vector<std::string>{"x"}});
    optionCard.initialDraft.text = "mine";
    QuestionBarState single(optionCard);
    single.restoreDraft();
    EXPECT_EQ(single.otherText(), "mine");
}

TEST(QuestionBarStateTests, SecretAnswersNeverReachADraft) {
    RecordedPlate plate;
    QuestionBarState bar(plate.card({questionPage("Token?", {}, false, true), questionPage("Next?", {})}));
    EXPECT_TRUE(bar.isSecret());
    bar.setText("s3cret");
    EXPECT_EQ(plate.drafts.back().text, "");
    bar.submitText();
    EXPECT_EQ(plate.drafts.back().answers.count("0"), 0u) << "the secret page's answer stays out";
    bar.setText("plain");
    EXPECT_EQ(plate.drafts.back().text, "plain");

    // The single-question form of a secret hook question is masked and kept out of drafts too.
    RecordedPlate hook;
    auto card = hook.card({}, QuestionPayload{.question = "Password?", .isSecret = true});
    card.initialDraft.text = "leaked";
    QuestionBarState single(card);
    single.restoreDraft();
    EXPECT_TRUE(single.isSecret());
    EXPECT_EQ(single.text(), "");
    single.setText("pw");
    EXPECT_EQ(hook.drafts.back().text, "");
    single.submitText();
    EXPECT_EQ(hook.answers, std::vector<std::string>{"pw"});
}

TEST(QuestionBarStateTests, TheStatusLineTakesTheFirstRuleThatHolds) {
    struct Case {
        bool submitting, uncertain, enabled, chatGPT, note;
        std::string key;
    };
    const std::vector<Case> cases{
        {true, true, false, true, true, "codex_cli_answers_waiting"},
        {false, true, false, true, true, "codex_cli_answers_delivery_unknown"},
        {false, false, false, true, true, "codex_question_answer_hint_chatgpt"},
        {false, false, false, false, true, "codex_question_answer_hint"},
        {false, false, true, false, true, "codex_question_background_note"},
        {false, false, true, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        RecordedPlate plate;
        auto card = plate.card({}, QuestionPayload{.question = "Q?"});
        card.returnToCodex = true;
        card.isSubmitting = c.submitting;
        card.deliveryUncertain = c.uncertain;
        card.answerEnabled = c.enabled;
        card.answerInChatGPT = c.chatGPT;
        card.backgroundNote = c.note;
        QuestionBarState bar(card);
        EXPECT_EQ(bar.statusKey(), c.key);
        EXPECT_EQ(bar.keys()[0].action, KeyAction::returnToCodex);
    }
}

TEST(QuestionBarStateTests, AClosedGateTakesNoAnswer) {
    RecordedPlate plate;
    auto card = plate.card({}, QuestionPayload{.question = "Q?", .options = std::vector<std::string>{"Yes"}});
    card.isSubmitting = true;
    QuestionBarState bar(card);
    bar.chooseOption(0);
    EXPECT_TRUE(plate.answers.empty());
    bar.press(KeyAction::deny);
    EXPECT_EQ(plate.skips, 1) << "DENY stays active";
}

TEST(QuestionBarStateTests, TheStateOutlivesARebuildOfTheView) {
    RecordedPlate plate;
    QuestionBarStates states;
    const auto card =
        plate.card({questionPage("A?", {"1"}), questionPage("B?", {"2"}), questionPage("C?", {"3"})});
    states.stateFor(card)->chooseOption(0);
    // A monitor change builds a new view, which asks again for the same prompt.
    auto again = states.stateFor(card);
    EXPECT_EQ(again->page(), 1);
    auto other = card;
    other.promptId = "p2";
    EXPECT_EQ(states.stateFor(other)->page(), 0) << "another prompt starts afresh";
}

} // namespace
} // namespace vidav
