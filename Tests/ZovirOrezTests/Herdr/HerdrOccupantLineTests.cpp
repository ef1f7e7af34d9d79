#include "ZovirOrez/Herdr/HerdrOccupantLine.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace vidav
