#include "Vidav/Card/ChatMessageTextFormatter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace vidav {
namespace {

using ChatMessageTextFormatter::inlineMarkdown;

// A text no other test has asked for, so the memo cannot already hold it.
std::string freshChatText(const std::string& text) {
    static int serial = 0;
    return text + " <!-- " + std::to_string(++serial) + " -->";
}

TEST(ChatMessageTextFormatterTest, FencedBlockShowsLiterallyBetweenParsedSegments) {
    const auto styled = inlineMarkdown("Intro **bold**\n```swift\nlet x = **y**\n```\nOutro *it*");
    EXPECT_EQ(styled.plainText(), "Intro bold\nlet x = **y**\nOutro it");
    const StyledText expected{{{"Intro ", 0, {}},
                               {"bold", inlineStrong, {}},
                               {"\nlet x = **y**\nOutro ", 0, {}},
                               {"it", inlineEmphasis, {}}}};
    EXPECT_EQ(styled, expected);
}

TEST(ChatMessageTextFormatterTest, FenceRules) {
    // Each text with what it shows.
    const std::pair<std::string, std::string> fencedTexts[] = {
        // A fence never closed leaves the rest literal.
        {"Look:\n```\n*a*\n**b**", "Look:\n*a*\n**b**"},
        // The empty line right after a fence line is dropped; later empty lines stay.
        {"```\n\ncode\n\nmore\n```", "code\n\nmore"},
        // Fences in a row produce nothing, and a text that starts with code has no line break in front.
        {"```\n```\n```js\nx\n````", "x"},
        // Indented fences and fences with a language name count.
        {"a\n \t```py\nb\n  ```\nc", "a\nb\nc"},
        // "```" in mid-line is no fence, but the text is re-joined and parsed as one segment.
        {"\n\nsay ```x``` *now*", "say x now"},
    };
    for (const auto& fenced : fencedTexts)
        EXPECT_EQ(inlineMarkdown(fenced.first).plainText(), fenced.second) << fenced.first;
}

TEST(ChatMessageTextFormatterTest, MidLineFenceStillParsesInline) {
    const auto styled = inlineMarkdown("run ```ls``` then **stop**");
    EXPECT_EQ(styled.runs.back(), (StyledRun{"stop", inlineStrong, {}}));
    EXPECT_EQ(styled.runs[1], (StyledRun{"ls", inlineCode, {}}));
}

TEST(ChatMessageTextFormatterTest, UserLinesStayLiteralAndSkipTheMemo) {
    const auto before = ChatMessageTextFormatter::markdownRenderCount();
    const ChatMessage user(true, "make it **bold** please");
    EXPECT_EQ(ChatMessageTextFormatter::displayText(user), StyledText::literal("make it **bold** please"));
    EXPECT_EQ(ChatMessageTextFormatter::markdownRenderCount(), before);
    const ChatMessage agent(false, freshChatText("done **now**"));
    EXPECT_EQ(ChatMessageTextFormatter::displayText(agent).runs[1], (StyledRun{"now", inlineStrong, {}}));
}

TEST(ChatMessageTextFormatterTest, WhitespaceBetweenParagraphsStays) {
    EXPECT_EQ(inlineMarkdown("one\n\n\ntwo  spaced").plainText(), "one\n\n\ntwo  spaced");
}

TEST(ChatMessageTextFormatterTest, RepeatIsServedFromTheMemo) {
    const std::string text = freshChatText("*once*");
    const auto before = ChatMessageTextFormatter::markdownRenderCount();
    const auto first = inlineMarkdown(text);
    const auto second = inlineMarkdown(text);
    EXPECT_EQ(first, second);
    EXPECT_EQ(ChatMessageTextFormatter::markdownRenderCount(), before + 1);
    // The empty text is cached like any other.
    inlineMarkdown("");
    const auto afterEmpty = ChatMessageTextFormatter::markdownRenderCount();
    EXPECT_TRUE(inlineMarkdown("").runs.empty());
    EXPECT_EQ(ChatMessageTextFormatter::markdownRenderCount(), afterEmpty);
}

TEST(ChatMessageTextFormatterTest, TheMissAfterAFullMemoEmptiesIt) {
    while (ChatMessageTextFormatter::markdownCacheCount() < ChatMessageTextFormatter::markdownCacheCapacity)
        inlineMarkdown(freshChatText("fill"));
    inlineMarkdown(freshChatText("one more"));
    EXPECT_EQ(ChatMessageTextFormatter::markdownCacheCount(), 1U);
}

TEST(ChatMessageTextFormatterTest, UnparsableSegmentFallsBackToLiteral) {
    const std::string broken = "*a* \xFF\xFE *b*";
    EXPECT_EQ(inlineMarkdown(broken), StyledText::literal(broken));
    const std::string fenced = "*a*\n```\n\xFF\n```\n*b* \xC0";
    EXPECT_EQ(inlineMarkdown(fenced).plainText(), "a\n\xFF\n*b* \xC0");
}

} // namespace
} // namespace vidav
