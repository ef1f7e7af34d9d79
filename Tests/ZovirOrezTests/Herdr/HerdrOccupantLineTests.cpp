#include "ZovirOrez/Herdr/HerdrOccupantLine.h"

#include "ZovirOrez/Host/HostInputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(HerdrOccupantLineTest, ThePaneTitleDropsTheGlyphAndTheLastSeparatorsTail) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {"\u2733 Fix the build | project", "Fix the build"},
        {"\u23FA\uFE0F\tA | B | folder", "A | B"},
        {"\u2800", std::nullopt},
        {"  | folder", std::nullopt},
        {"\u2734 not a status glyph", "\u2734 not a status glyph"},
        {"\xFF broken", "\xFF broken"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [line, title] : cases)
        EXPECT_EQ(HerdrOccupantLine::paneTitle(line), title) << line.value_or("(none)");
}

TEST(HerdrOccupantLineTest, ATruncatedLineMatchesTheStartOfTitleAndFolderLeaf) {
    struct Case {
        std::optional<std::string> line;
        std::optional<std::string> title;
        std::optional<std::string> cwd;
        bool matches;
    };
    const std::vector<Case> cases{
        {"\u25CF Fix | proj\u2026 ", "Fix", "/w/project/", true},
        {"Fix | project...", "Fix", "/w/project", true},
        {"Fix | \u2026", "Fix", "/w/project", false},         // nothing of the folder shown
        {"Fix | projects\u2026", "Fix", "/w/project", false}, // longer than the leaf
        {"Fix | proj", "Fix", "/w/project", false},           // not cut short
        {"Fix | proj\u2026", "  ", "/w/project", false},
        {"Fix | proj\u2026", "Fix", "/", false},
        {"Fix | proj\u2026", "Fix", std::nullopt, false},
        {std::nullopt, "Fix", "/w/project", false},
    };
    for (const Case& test : cases)
        EXPECT_EQ(HerdrOccupantLine::truncatedLineMatches(test.line, test.title, test.cwd), test.matches)
            << test.line.value_or("(none)");
}

TEST(HerdrOccupantLineTest, FoldersAreNormalisedLexically) {
    EXPECT_EQ(HerdrOccupantLine::normalizedFolder(" /w//a/./b/../c/ \n"), "/w/a/c");
    EXPECT_EQ(HerdrOccupantLine::normalizedFolder("/"), "/");
    EXPECT_EQ(HerdrOccupantLine::normalizedFolder(" \t"), std::nullopt);
    EXPECT_EQ(HerdrOccupantLine::normalizedFolder(std::nullopt), std::nullopt);
}

TEST(HerdrOccupantLineTest, AFolderHasOneFormAndKeepsTheBlanksOfItsNames) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/u/my dir /", "/home/u/my dir "},
        {"/home/u/my dir ", "/home/u/my dir "},
        {"/x/d ", "/x/d "},
        {"/x/d", "/x/d"},
        {" /x/ d/", "/x/ d"},
        {"\t/x/d/ \n", "/x/d"},
        {"a/../ /x", "/x"},
    };
    for (const auto& [path, form] : cases) {
        SCOPED_TRACE(path);
        const auto normalised = HerdrOccupantLine::normalizedFolder(path);
        EXPECT_EQ(normalised, form);
        EXPECT_EQ(HerdrOccupantLine::normalizedFolder(normalised), normalised) << "the form of a form";
    }
    // A pane in "/x/d " is not in "/x/d".
    EXPECT_NE(HerdrOccupantLine::normalizedFolder("/x/d "), HerdrOccupantLine::normalizedFolder("/x/d"));
}

TEST(HerdrOccupantLineTest, BlanksAtTheEndsGoLayerByLayerAndThoseOfNamesStay) {
    VidavHome::setCurrent(VidavHome("/home/u"));
    struct Case {
        std::string path;
        std::optional<std::string> form;
    };
    const std::vector<Case> cases{
        // Layers of "/ " at the end go one after the other, down to the name before them.
        {"d// / / /", "d"},
        {"/x/ / / ", "/x"},
        {"/x/my dir / / ", "/x/my dir "},
        {"/x/ / \t/\n / \u3000", "/x"},
        {"/x/d \u3000/\u3000/", "/x/d \u3000"},
        {"/x/\u00A0/ /", "/x"},
        {"/x/\u200B/ /", "/x/\u200B"}, // a zero-width space is no blank
        {"/ / / ", "/"},
        {"/ /", "/"},
        {" / / ", "/"},
        // Blanks before a relative path are its first name's; before a "/" or a "~" they go.
        {" a/ / / ", " a"},
        {" a/ / ~/ /", " a/ / ~"},
        {"  ~/x/ /", "/home/u/x"},
        {"\u3000~/x", "/home/u/x"},
        {" ~ / ", "~ "},
        {"~ /x/ /", "~ /x"},
        {"~x/ / ", "~x"},
        // What standardising leaves may start a new round: a "/" or a "~" after blanks, a "." or "..".
        {"a/../ /x/ / ", "/x"},
        {"\u3000/../x/ / ", "/x"},
        {"a/../ ~/b/ / ", "/home/u/b"},
        {"a/../~/ / /", "/home/u"},
        {"a/../ ~", "/home/u"},
        {"~/ / ", "/home/u"},
        {" ~/ / ", "/home/u"},
        {"~/a/../../ / ", "/home"},
        {"x/ /../ / ", "x"},
        {"/x/ / /..", "/x"},
        {"/x/ /./ / ..", "/x/ / / .."},
        {"/x/.. / /", "/x/.. "},
        {"a/b/../../.. / /", ".. "},
        {" a/../../ / ", ".."},
        {"../ / /", ".."},
        {"./ / ", std::nullopt},
        {" . / ", " . "},
        // Bytes that are no UTF-8 stop the trimming where they stand.
        {"/x/\x80 / / ", "/x/\x80 "},
        {"\xFF/ / ", "\xFF"},
        {" \xFF / / ", " \xFF "},
        {"\xE3\x80\x80\x80\x80/ /", "\xE3\x80\x80\x80\x80"},
        {"\u2028/x/ \u2028/ ", "/x"},
        {"\n\n/x\n/\n", "/x\n"},
        {" ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto form = HerdrOccupantLine::normalizedFolder(c.path);
        EXPECT_EQ(form, c.form);
        EXPECT_EQ(HerdrOccupantLine::normalizedFolder(form), form) << "the form of a form";
    }
    VidavHome::setCurrent(std::nullopt);
}

TEST(HerdrOccupantLineTest, AFolderOfManyLayersCostsItsLength) {
    // A card's folder comes from a hook payload: 64,000 bytes of "/ " once took half a minute, a pass for
    // each layer over the whole text.
    std::string layers;
    for (int layer = 0; layer < 32'000; ++layer)
        layers += "/ ";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(HerdrOccupantLine::normalizedFolder(layers), "/");
    EXPECT_EQ(HerdrOccupantLine::normalizedFolder(" a" + layers), " a");
    EXPECT_EQ(HerdrOccupantLine::normalizedFolder(std::string(32'000, ' ') + "a" + layers),
              std::string(32'000, ' ') + "a");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << "a generous bound";
}

} // namespace
} // namespace vidav
