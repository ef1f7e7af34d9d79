// The conversation well's text cleaning, measures, page plan, tail window and the card's chat rows.
#include "Vidav/Card/ChatMessageRow.h"
#include "Vidav/Card/ConversationDisclosure.h"
#include "Vidav/Card/ConversationPageColumn.h"
#include "Vidav/Card/ConversationWell.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vidav {
namespace {

TEST(StripDirectivesTests, RemovesDirectiveBlocksAndKeepsEverythingElse) {
    struct Case {
        const char* text;
        const char* stripped;
    };
    const Case cases[] = {
        {"::git-stage{cwd=\"/repo\"}\nStaged the files.", "Staged the files."},
        {"Before\n::card{\n  title=\"x\"\n}\nAfter", "Before\nAfter"},
        {"  \t::code-comment{file=\"a.c\"}\nText", "Text"},
        {"::note without a brace\nkept", "::note without a brace\nkept"},
        {"::block{\nnested {inner}\n}", ""},
        // A stray closing brace inside a block does not leave the depth negative.
        {"::a{\n}}\nafter", "after"},
        {"\n\n  first\n\nsecond\n\n", "first\n\nsecond"},
        {"", ""},
    };
    for (const Case& each : cases)
        EXPECT_EQ(stripDirectives(each.text), each.stripped) << each.text;
}

TEST(ConversationWellTests, HeightsFollowTheStoredHeightOrTheirDefaults) {
    EXPECT_EQ(ConversationWell::pageHeight(140), 128);
    EXPECT_EQ(ConversationWell::drawerHeight(140), 143);
    for (double unusable : {0.0, -20.0, std::nan("")}) {
        EXPECT_EQ(ConversationWell::pageHeight(unusable), 128);
        EXPECT_EQ(ConversationWell::drawerHeight(unusable), 143);
    }
    EXPECT_EQ(ConversationWell::pageHeight(200), 188);
}

TEST(ConversationWellTests, TheDrawerGrowsFromItsTopGapFirst) {
    using Drawer = ConversationWell::Drawer;
    EXPECT_EQ(ConversationWell::drawer(0, 143), (Drawer{0, 0, 0, false}));
    const Drawer tiny = ConversationWell::drawer(0.01, 143);
    EXPECT_NEAR(tiny.total, 1.43, 1e-9);
    EXPECT_NEAR(tiny.gap, 1.43, 1e-9);
    EXPECT_EQ(tiny.body, 0);
    EXPECT_TRUE(tiny.drawsChrome);
    EXPECT_EQ(ConversationWell::drawer(0.5, 143), (Drawer{71.5, 3, 68.5, true}));
    EXPECT_EQ(ConversationWell::drawer(1.7, 143), (Drawer{143, 3, 140, true}));
}

TEST(ConversationWellTests, MechanicalMessagesDropAndOnlyALastAgentTurnIsATail) {
    using Window = ConversationWell::TurnRow::Window;
    const std::vector<ChatMessage> messages{{true, "fix the build"},
                                            {false, "<local-command-stdout>ok</local-command-stdout>"},
                                            {false, "Done: the build passes."}};
    const auto rows = ConversationWell::turns(messages);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (ConversationWell::TurnRow{"fix the build", true, Window::head}));
    EXPECT_EQ(rows[1].window, Window::tail);

    const auto userLast = ConversationWell::turns({{false, "Answer"}, {true, "thanks"}});
    EXPECT_EQ(userLast[0].window, Window::head);
    EXPECT_EQ(userLast[1].window, Window::head);
}

TEST(ConversationPageColumnTests, TheLinePitchComesFromTheSmallestSingleLine) {
    struct Case {
        std::vector<double> singles;
        double pitch;
    };
    const Case cases[] = {{{32}, 16},  {{40}, 40.0 / 3}, {{23}, 23},
                          {{0.5}, 16}, {{}, 16},         {{30, 14, 0.2}, 14}};
    for (const Case& each : cases)
        EXPECT_NEAR(ConversationPageColumn::linePitch(each.singles), each.pitch, 1e-9)
            << (each.singles.empty() ? -1 : each.singles[0]);
}

TEST(ConversationPageColumnTests, ThePlanCutsThePageTopOnALineBoundary) {
    using Plan = ConversationPageColumn::Plan;
    EXPECT_EQ(ConversationPageColumn::plan({20, 20, 20}, {16, 16, 16}, 8, 128), (Plan{{0, 28, 56}, 128}));
    EXPECT_EQ(ConversationPageColumn::plan({}, {}, 8, 128), (Plan{{}, 128}));

    // 188 of content over a 128 page: the overflow 60 lies in the first row, whose pitch is 100 / 6.
    const Plan tall = ConversationPageColumn::plan({100, 80}, {16, 16}, 8, 128);
    EXPECT_EQ(tall.offsets, (std::vector<double>{0, 108}));
    EXPECT_NEAR(tall.total, 194.67, 0.005);
    const double pageTop = tall.total - 128;
    EXPECT_NEAR(std::fmod(pageTop, 100.0 / 6), 0, 1e-9);

    // An overflow that ends in a gap between rows cuts at the next row's top.
    const Plan gap = ConversationPageColumn::plan({50, 100}, {16, 16}, 8, 103);
    EXPECT_NEAR(gap.total, 161, 1e-9);
}

TEST(TailWindowTests, ShowsTheLastLinesUnderTheCapWithAFadeOnlyWhenCut) {
    const auto shortText = TailWindow::layout(3 * 16, 16, 6, 0.5);
    EXPECT_EQ(shortText, (TailWindow::Layout{48, 0, 0}));

    const auto longText = TailWindow::layout(20 * 16, 16, 6, 0.5);
    EXPECT_EQ(longText.height, 96);
    // Lines 15 to 20 in view: the text's top sits 14 lines above the window.
    EXPECT_EQ(longText.textTop, -14 * 16);
    EXPECT_EQ(longText.fadeHeight, 8);
}

TEST(ChatMessageRowTests, TheLineLimitComesFromTheSettingAndTheUserGetsOneLine) {
    EXPECT_EQ(ChatMessageRow::lineLimit(0), std::nullopt);
    EXPECT_EQ(ChatMessageRow::lineLimit(-2), std::nullopt);
    EXPECT_EQ(ChatMessageRow::lineLimit(std::nullopt), std::nullopt);
    EXPECT_EQ(ChatMessageRow::lineLimit(1), 1);
    EXPECT_EQ(ChatMessageRow::lineLimit(4), 4);

    EXPECT_EQ((ChatMessageRow{"a\nb", false, 11, std::nullopt}).maximumLines(), 0);
    EXPECT_EQ((ChatMessageRow{"a\nb", false, 11, 1}).maximumLines(), 1);
    EXPECT_EQ((ChatMessageRow{"a\nb", true, 11, std::nullopt}).maximumLines(), 1);
}

TEST(ChatMessageRowTests, AgentTextIsStrippedCompactedAndReadAsMarkdownUserTextStaysAsSent) {
    const ChatMessageRow agent{
        "\n\n::git-push{branch=\"main\"}\n  Pushed **main**  \n\n\n\nDone", false, 11, {}};
    const StyledText shown = agent.displayText();
    EXPECT_EQ(shown.plainText(), "Pushed main\n\nDone");
    ASSERT_GE(shown.runs.size(), 2u);
    EXPECT_EQ(shown.runs[1], (StyledRun{"main", inlineStrong, ""}));

    EXPECT_EQ(ChatMessageRow::agentText("::only{a}").plainText(), "");
    EXPECT_EQ(ChatMessageRow::userText("::keep{this}\n  **as typed**"),
              StyledText::literal("::keep{this}\n  **as typed**"));
    // The user's row shows its first line, ending in an ellipsis.
    const ChatMessageRow user{"::keep{this}\n  **as typed**", true, 11, {}};
    EXPECT_EQ(user.displayText(), StyledText::literal("::keep{this}\u2026"));
}

TEST(ChatMessageRowTests, FirstLinesEndInAnEllipsisOnlyWhenLinesFollow) {
    struct Case {
        const char* text;
        int lines;
        const char* shown;
    };
    const Case cases[] = {
        {"a\nb\nc", 1, "a\u2026"}, {"a\nb\nc", 2, "a\nb\u2026"},
        {"a\nb\nc", 3, "a\nb\nc"}, {"a\nb\nc", 0, "a\nb\nc"},
        {"a\n", 1, "a\n"},         {"", 1, ""},
    };
    for (const Case& each : cases)
        EXPECT_EQ(ChatMessageRow::firstLines(StyledText::literal(each.text), each.lines).plainText(),
                  each.shown)
            << each.text << " " << each.lines;
    // A cut inside styled runs keeps their styles up to the break.
    StyledText styled;
    styled.append(StyledRun{"one ", 0, ""});
    styled.append(StyledRun{"two\nthree", inlineStrong, ""});
    const StyledText cut = ChatMessageRow::firstLines(styled, 1);
    ASSERT_EQ(cut.runs.size(), 3u);
    EXPECT_EQ(cut.runs[1], (StyledRun{"two", inlineStrong, ""}));
    EXPECT_EQ(cut.runs[2].text, "\u2026");
}

TEST(ConversationDisclosureTests, PointsUpWhenOpenSaysHideAndDoesNotGlowAtRest) {
    const ConversationDisclosure open{true, false};
    EXPECT_EQ(open.rotationDegrees(), 180);
    EXPECT_STREQ(open.labelKey(), "conversation_well_close_spoken");
    EXPECT_GT(open.innerGlowOpacity(), 0);
    const ConversationDisclosure resting{false, true};
    EXPECT_EQ(resting.rotationDegrees(), 0);
    EXPECT_STREQ(resting.labelKey(), "conversation_well_open_spoken");
    EXPECT_EQ(resting.innerGlowOpacity(), 0);
    EXPECT_EQ(resting.outerGlowOpacity(), 0);
}

} // namespace
} // namespace vidav
