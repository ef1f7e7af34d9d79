#include "Vidav/Card/InlineMarkdown.h"

#include <cmark.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vidav {
namespace {

StyledText parsedInline(const std::string& text) {
    auto parsed = InlineMarkdown::parse(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(StyledText{});
}

TEST(InlineMarkdownTest, KeepsEveryCharacterOutsideTheMarkup) {
    const std::string text = "  two  spaces\n\n\nthree\tlines # not a heading\n- not a list\n> no quote  ";
    EXPECT_EQ(parsedInline(text), StyledText::literal(text));
}

TEST(InlineMarkdownTest, ReadsTheInlineConstructs) {
    struct Case {
        const char* text;
        StyledText styled;
    };
    const Case cases[] = {
        {"~~gone~~ ~x~", {{{"gone", inlineStrikethrough, {}}, {" ", 0, {}}, {"x", inlineStrikethrough, {}}}}},
        {"~~~no~~~", {{{"~~~no~~~", 0, {}}}}},
        {"\\*lit\\* \\_", {{{"*lit* _", 0, {}}}}},
        {"a\\b", {{{"a\\b", 0, {}}}}},
        {"``a ` b`` `x", {{{"a ` b", inlineCode, {}}, {" `x", 0, {}}}}},
        {"[a *b*](u \"t\") [no](", {{{"a ", 0, "u"}, {"b", inlineEmphasis, "u"}, {" [no](", 0, {}}}}},
        {"<https://x.y/z> <no link>", {{{"https://x.y/z", 0, "https://x.y/z"}, {" <no link>", 0, {}}}}},
        {"snake_case_name *", {{{"snake_case_name *", 0, {}}}}},
    };
    for (const auto& [text, styled] : cases)
        EXPECT_EQ(parsedInline(text), styled) << text;
}

TEST(InlineMarkdownTest, InvalidUTF8IsReportedForTheLiteralFallback) {
    EXPECT_EQ(InlineMarkdown::parse("a \xC3\x28 b").error(),
              InlineMarkdown::InlineMarkdownError::invalidUTF8);
}

TEST(InlineMarkdownTest, DeepAndUnbalancedDelimitersEnd) {
    std::string text;
    for (int index = 0; index < 4000; ++index)
        text += index % 3 == 0 ? "*a " : index % 3 == 1 ? "_[b](" : "`~";
    const auto styled = parsedInline(text);
    EXPECT_FALSE(styled.runs.empty());
}

// cmark's document for a single paragraph, flattened into runs the way ours are.
void collectCmarkRuns(cmark_node* node, std::uint8_t styles, const std::string& link, StyledText& out) {
    switch (cmark_node_get_type(node)) {
    case CMARK_NODE_TEXT:
        out.append(StyledRun{cmark_node_get_literal(node), styles, link});
        return;
    case CMARK_NODE_CODE:
        out.append(
            StyledRun{cmark_node_get_literal(node), static_cast<std::uint8_t>(styles | inlineCode), link});
        return;
    case CMARK_NODE_SOFTBREAK:
        out.append(StyledRun{"\n", styles, link});
        return;
    case CMARK_NODE_EMPH:
        styles |= inlineEmphasis;
        break;
    case CMARK_NODE_STRONG:
        styles |= inlineStrong;
        break;
    default:
        break;
    }
    const std::string innerLink =
        cmark_node_get_type(node) == CMARK_NODE_LINK ? std::string(cmark_node_get_url(node)) : link;
    for (auto* child = cmark_node_first_child(node); child; child = cmark_node_next(child))
        collectCmarkRuns(child, styles, innerLink, out);
}

StyledText cmarkRuns(const std::string& text) {
    std::unique_ptr<cmark_node, decltype(&cmark_node_free)> document(
        cmark_parse_document(text.data(), text.size(), CMARK_OPT_DEFAULT), cmark_node_free);
    auto* paragraph = cmark_node_first_child(document.get());
    EXPECT_EQ(cmark_node_get_type(paragraph), CMARK_NODE_PARAGRAPH) << text;
    EXPECT_EQ(cmark_node_next(paragraph), nullptr) << text;
    StyledText runs;
    collectCmarkRuns(paragraph, 0, {}, runs);
    return runs;
}

// Single-paragraph inline examples in the style of CommonMark's emphasis, code span and link sections.
TEST(InlineMarkdownTest, AgreesWithCmarkOnInlineExamples) {
    const char* const examples[] = {
        "*foo bar*",
        "a * foo bar*",
        "a*\"foo\"*",
        "foo*bar*",
        "5*6*78",
        "_foo bar_",
        "_ foo bar_",
        "a_\"foo\"_",
        "foo_bar_",
        "5_6_78",
        "aa_\"bb\"_cc",
        "foo-_(bar)_",
        "_foo*",
        "*foo bar *",
        "*(*foo)",
        "*(*foo*)*",
        "*foo*bar",
        "_foo bar _",
        "_(_foo)",
        "_(_foo_)_",
        "_foo_bar",
        "_foo_bar_baz_",
        "_(bar)_.",
        "**foo bar**",
        "** foo bar**",
        "a**\"foo\"**",
        "foo**bar**",
        "__foo bar__",
        "__ foo bar__",
        "foo__bar__",
        "5__6__78",
        "__foo, __bar__, baz__",
        "foo-__(bar)__",
        "**foo bar **",
        "**(**foo)",
        "*(**foo**)*",
        "**foo \"*bar*\" foo**",
        "**foo**bar",
        "__foo bar __",
        "__(__foo)",
        "_(__foo__)_",
        "__foo__bar",
        "__foo__bar__baz__",
        "__(bar)__.",
        "*foo [bar](/url)*",
        "*foo\nbar*",
        "_foo __bar__ baz_",
        "_foo _bar_ baz_",
        "__foo_ bar_",
        "*foo *bar**",
        "*foo **bar** baz*",
        "*foo**bar**baz*",
        "*foo**bar*",
        "***foo** bar*",
        "*foo **bar***",
        "*foo**bar***",
        "foo***bar***baz",
        "foo******bar*********baz",
        "*foo **bar *baz* bim** bop*",
        "*foo [*bar*](/url)*",
        "** is not an empty emphasis",
        "**foo [bar](/url)**",
        "**foo\nbar**",
        "__foo _bar_ baz__",
        "__foo __bar__ baz__",
        "____foo__ bar__",
        "**foo **bar****",
        "**foo *bar* baz**",
        "**foo*bar*baz**",
        "***foo* bar**",
        "**foo *bar***",
        "**foo *bar **baz**\nbim* bop**",
        "**foo [*bar*](/url)**",
        "__ is not an empty emphasis",
        "foo ***",
        "foo *\\**",
        "foo *_*",
        "foo *****",
        "foo **\\***",
        "foo **_**",
        "**foo*",
        "*foo**",
        "***foo**",
        "****foo*",
        "**foo***",
        "*foo****",
        "foo ___",
        "foo _\\__",
        "foo _*_",
        "foo _____",
        "foo __\\___",
        "foo __*__",
        "__foo_",
        "_foo__",
        "___foo__",
        "____foo_",
        "__foo___",
        "_foo____",
        "**foo**",
        "*_foo_*",
        "__foo__",
        "_*foo*_",
        "****foo****",
        "____foo____",
        "******foo******",
        "***foo***",
        "_____foo_____",
        "*foo _bar* baz_",
        "*foo __bar *baz bim__ bam*",
        "**foo **bar baz**",
        "*foo *bar baz*",
        "*[bar*](/url)",
        "_foo [bar_](/url)",
        "`foo`",
        "`` foo ` bar ``",
        "` `` `",
        "`  ``  `",
        "` a`",
        "`foo   bar \nbaz`",
        "`foo\\`bar`",
        "``foo`bar``",
        "` foo `` bar `",
        "*foo`*`",
        "[not a `link](/foo`)",
        "```foo``",
        "`foo",
        "`foo``bar``",
        "[link](/uri \"title\")",
        "[link](/uri)",
        "[link]()",
        "[link](<>)",
        "[a](<b)c>)",
        "[link](\\(foo\\))",
        "[link](foo(and(bar)))",
        "[link](foo\\(and\\(bar\\))",
        "[link](<foo(and(bar)>)",
        "[link](foo\\)\\:)",
        "[link](#fragment)",
        "[link](http://example.com#fragment)",
        "[link](/url 'title')",
        "[link](/url (title))",
        "[link](   /uri\n  \"title\"  )",
        "[link [foo [bar]]](/uri)",
        "[link [bar](/uri)",
        "[link \\[bar](/uri)",
        "[link *foo **bar** `#`*](/uri)",
        "[foo [bar](/uri)](/uri)",
        "[foo *[bar [baz](/uri)](/uri)*](/uri)",
        "*[foo*](/uri)",
        "[foo *bar](baz*)",
        "*foo [bar* baz]",
        "[foo`](/uri)`",
        "<http://foo.bar.baz>",
        "<https://foo.bar.baz/test?q=hello&id=22&boolean>",
        "<irc://foo.bar:2233/baz>",
        "<MAILTO:FOO@BAR.BAZ>",
        "<a+b+c:d>",
        "<made-up-scheme://foo,bar>",
        "<http://../>",
        "<localhost:5001/foo>",
        "<http://foo.bar/baz bim>",
        "<m:abc>",
        "http://example.com",
        "a `code` with **bold**, *it* and [a link](https://example.com/x_y) in it.",
    };
    for (const char* example : examples)
        EXPECT_EQ(parsedInline(example), cmarkRuns(example)) << example;
}

} // namespace
} // namespace vidav
