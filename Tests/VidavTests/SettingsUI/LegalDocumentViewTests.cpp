// The line forms of our shipped documents, the inline formatting as escaped rich text, and every licence and
// README of the system read without a failure.
#include "Vidav/SettingsUI/LegalDocumentView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace vidav {
namespace {

using LegalBlock = LegalDocumentView::Block;
using LegalKind = LegalDocumentView::Block::Kind;

LegalBlock legalText(LegalKind kind, std::string text) {
    return {kind, std::move(text), {}};
}

LegalBlock legalRow(std::vector<std::string> cells) {
    return {LegalKind::tableRow, {}, std::move(cells)};
}

struct LineFormCase {
    const char* document;
    std::vector<LegalBlock> expected;
};

TEST(LegalDocumentViewTest, EachLineFormGivesItsBlock) {
    const std::vector<LineFormCase> cases = {
        {"# x", {legalText(LegalKind::title, "x")}},
        {"#x", {legalText(LegalKind::paragraph, "#x")}},
        {"#### x", {legalText(LegalKind::paragraph, "#### x")}},
        {"##   x", {legalText(LegalKind::heading, "  x")}},
        {"### x", {legalText(LegalKind::heading, "x")}},
        {"1. x", {legalText(LegalKind::bullet, "x")}},
        {"- x", {legalText(LegalKind::bullet, "x")}},
        {"* x", {legalText(LegalKind::bullet, "x")}},
        {"  - indented", {legalText(LegalKind::bullet, "indented")}},
        // Any number characters count, not only ASCII digits.
        {"\xd9\xa3. arabic three", {legalText(LegalKind::bullet, "arabic three")}},
        {"1) x", {legalText(LegalKind::paragraph, "1) x")}},
        {"1.x", {legalText(LegalKind::paragraph, "1.x")}},
        {"-x", {legalText(LegalKind::paragraph, "-x")}},
        {"-", {legalText(LegalKind::paragraph, "-")}},
        {"| a | b |", {legalRow({"a", "b"})}},
        {"| a | b", {legalRow({"a"})}},
        {"| x-y |", {legalRow({"x-y"})}},
        {"|---|:-:|", {}},
        {"| |", {}},
        {"|", {}},
        {"", {}},
        {"one\ntwo  \nthree", {legalText(LegalKind::paragraph, "one two three")}},
        {"a\xe2\x80\xa8"
         "b",
         {legalText(LegalKind::paragraph, "a b")}},
        {"a\xc2\x85"
         "b",
         {legalText(LegalKind::paragraph, "a b")}},
        {"a\n|---|\nb", {legalText(LegalKind::paragraph, "a"), legalText(LegalKind::paragraph, "b")}},
        {"a\n|\nb", {legalText(LegalKind::paragraph, "a"), legalText(LegalKind::paragraph, "b")}},
        {"a\n- b\nc\n\nd\n## e",
         {legalText(LegalKind::paragraph, "a"), legalText(LegalKind::bullet, "b"),
          legalText(LegalKind::paragraph, "c"), legalText(LegalKind::paragraph, "d"),
          legalText(LegalKind::heading, "e")}},
        {"| a | b | c |\n| d |", {legalRow({"a", "b", "c"}), legalRow({"d"})}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(LegalDocumentView::blocks(item.document), item.expected) << item.document;
}

TEST(LegalDocumentViewTest, LineEndsOfEveryKindGiveTheSameBlocks) {
    const auto expected = LegalDocumentView::blocks("# T\none\ntwo\n\n- item\n| a | b |\n");
    EXPECT_EQ(expected.size(), 4u);
    for (const char* document :
         {"# T\r\none\r\ntwo\r\n\r\n- item\r\n| a | b |\r\n", "# T\rone\rtwo\r\r- item\r| a | b |\r",
          "# T\vone\ftwo\xe2\x80\xa9\xe2\x80\xa9- item\xc2\x85| a | b |"})
        EXPECT_EQ(LegalDocumentView::blocks(document), expected);
}

TEST(LegalDocumentViewTest, InlineFormattingIsEscapedRichText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"**bold** and *it* and _it_ and __b__", "<b>bold</b> and <i>it</i> and <i>it</i> and <b>b</b>"},
        {"~~gone~~ `a<b>`", "<s>gone</s> <code>a&lt;b&gt;</code>"},
        {"*outer **inner** outer*", "<i>outer </i><b><i>inner</i></b><i> outer</i>"},
        {"snake_case_name", "snake_case_name"},
        {"lone * star and ** two", "lone * star and ** two"},
        {"\\*not\\*", "*not*"},
        {"``code with ` tick``", "<code>code with ` tick</code>"},
        {"`unclosed", "`unclosed"},
        {"[site](https://example.org/a?b=1&c=2)", "<a href=\"https://example.org/a?b=1&amp;c=2\">site</a>"},
        {"[mail](mailto:a@example.org)", "<a href=\"mailto:a@example.org\">mail</a>"},
        // Other schemes keep their words only.
        {"[run](javascript:alert(1))", "run"},
        {"[file](file:///etc/passwd)", "file"},
        {"[**b**](http://x.org)", "<a href=\"http://x.org\"><b>b</b></a>"},
        {"[no address]", "[no address]"},
        // Raw HTML and entities are text.
        {"<img src=x onerror=y> &amp; \"q\" 'a'",
         "&lt;img src=x onerror=y&gt; &amp;amp; &quot;q&quot; &#39;a&#39;"},
        {"two  spaces", "two  spaces"},
        // Text that is no UTF-8 is shown as it is, escaped.
        {"a\xff<b>", "a\xff&lt;b&gt;"},
        {"<https://example.org>", "<a href=\"https://example.org\">https://example.org</a>"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(LegalDocumentView::inlineRichText(text), expected) << text;
}

TEST(LegalDocumentViewTest, OnlyWebAndMailLinksOpen) {
    for (const char* address :
         {"https://example.org", "http://example.org/x", "HTTPS://EXAMPLE.ORG", "mailto:a@b.c"})
        EXPECT_TRUE(LegalDocumentView::isOpenableLink(address)) << address;
    for (const char* address : {"", "https://", "https:///x", "file:///etc", "javascript:x", "ftp://x.org",
                                "mailto:", "https://a b", "https://x.org\n", "data:text/html,x"})
        EXPECT_FALSE(LegalDocumentView::isOpenableLink(address)) << address;
}

TEST(LegalDocumentViewTest, ManyLoneMarkersStayPlainText) {
    // A closer search that started again at every marker would take quadratic time here.
    // No marker here can close: each later one follows a space.
    std::string text = "``x ";
    for (int index = 0; index < 20000; ++index)
        text += "*a _b ~~c [e ";
    const std::string rich = LegalDocumentView::inlineRichText(text);
    EXPECT_EQ(rich.find('<'), std::string::npos);
    std::string deep;
    for (int index = 0; index < 200; ++index)
        deep += "[*";
    EXPECT_FALSE(LegalDocumentView::inlineRichText(deep + "x").empty());
}

std::string wholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LegalDocumentViewTest, TheSystemsLicencesAndReadmesParse) {
    namespace fs = std::filesystem;
    std::size_t read = 0;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/usr/share/common-licenses", error)) {
        if (!entry.is_regular_file())
            continue;
        const auto blocks = LegalDocumentView::blocks(wholeFile(entry.path()));
        EXPECT_FALSE(blocks.empty()) << entry.path();
        for (const auto& block : blocks)
            (void)LegalDocumentView::inlineRichText(block.text);
        ++read;
    }
    for (auto it = fs::recursive_directory_iterator("/usr/share/doc",
                                                    fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(error) || !(name.starts_with("README") && !name.ends_with(".gz")))
            continue;
        (void)LegalDocumentView::blocks(wholeFile(it->path()));
        ++read;
    }
    EXPECT_GT(read, 10u);
}

} // namespace
} // namespace vidav
