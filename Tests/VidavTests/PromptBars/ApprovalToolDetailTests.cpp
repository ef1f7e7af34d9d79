// The permission plate's request well: the rows each tool's input gives, with their cuts and limits.
#include "Vidav/PromptBars/ApprovalToolDetail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav {
namespace {

using DetailRow = ApprovalToolDetail::Row;
using ApprovalToolDetail::RowKind;

std::vector<DetailRow> detailRows(const std::string& tool, const char* input, std::optional<int> maxLines = 6,
                                  bool showsDescription = true) {
    return ApprovalToolDetail::rows(tool, parseJSON(input).value(), maxLines, showsDescription, "lines");
}

std::vector<RowKind> kinds(const std::vector<DetailRow>& rows) {
    std::vector<RowKind> kinds;
    for (const DetailRow& row : rows)
        kinds.push_back(row.kind);
    return kinds;
}

TEST(ApprovalToolDetailTests, EachToolTakesItsOwnRows) {
    struct Case {
        std::string tool;
        const char* input;
        std::vector<RowKind> rows;
    };
    const std::vector<Case> cases{
        {"Bash", R"({"command":"ls","description":"List"})", {RowKind::command, RowKind::description}},
        {"Bash", R"({"command":"","description":""})", {RowKind::command}},
        {"bash", R"({"command":"ls"})", {RowKind::argument}},
        {"Edit", R"({"file_path":"/a/b.txt","old_string":"x"})", {RowKind::path, RowKind::removed}},
        {"Edit", R"({"file_path":7,"old_string":"x","new_string":"y"})", {RowKind::removed, RowKind::added}},
        {"Write", R"({"file_path":"/a","content":"c"})", {RowKind::path, RowKind::content}},
        {"Read", R"({"file_path":"/a","offset":10,"limit":20})", {RowKind::path, RowKind::range}},
        {"Read", R"({"file_path":"/a","offset":"10","limit":20})", {RowKind::path}},
        {"Read", R"({"file_path":"/a","offset":10})", {RowKind::path}},
        {"Read", R"({"file_path":"/a","offset":1.5,"limit":20})", {RowKind::path}},
        {"Read", R"({"file_path":"/a","offset":9223372036854775807,"limit":1})", {RowKind::path}},
        {"Read", R"({"file_path":"/a","offset":1,"limit":9223372036854775807})", {RowKind::path}},
        {"Read", R"({"file_path":"/a","offset":18446744073709551615,"limit":1})", {RowKind::path}},
        {"Grep", R"({"pattern":"","path":"src"})", {RowKind::grepPattern, RowKind::searchPath}},
        {"Glob", R"({"pattern":"*.h"})", {RowKind::globPattern}},
        {"mcp__db__query",
         R"({"f":1,"e":2,"d":3,"c":4,"b":5,"a":6})",
         {RowKind::argument, RowKind::argument, RowKind::argument, RowKind::argument}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.input);
        EXPECT_EQ(kinds(detailRows(c.tool, c.input)), c.rows);
    }
    EXPECT_TRUE(ApprovalToolDetail::rows("Bash", std::nullopt, 6, true, "lines").empty());
    EXPECT_TRUE(detailRows("Bash", R"({"command":"ls","description":"List"})", 6, false).size() == 1)
        << "the plate's headline already shows the description";
}

TEST(ApprovalToolDetailTests, TextsAreShownAsTheAgentSentThemAndCutByCharacters) {
    const auto read = detailRows("Read", R"({"file_path":"/a","offset":10,"limit":20})");
    EXPECT_EQ(read[1].text, "lines 11\u201330");
    EXPECT_EQ(detailRows("Read", R"({"file_path":"/a","offset":0,"limit":50})")[1].text, "lines 1\u201350");

    const auto bash = detailRows("Bash", R"({"command":""})");
    EXPECT_EQ(bash[0].prefix, "$");
    EXPECT_EQ(bash[0].text, "");

    const auto generic =
        detailRows("Tool", R"({"zeta":"z","alpha":"a b","mid":12,"beta":true,"gamma":null})");
    ASSERT_EQ(generic.size(), 4u);
    EXPECT_EQ(generic[0].prefix, "alpha");
    EXPECT_EQ(generic[0].text, "a b") << "a string unquoted";
    EXPECT_EQ(generic[1].prefix, "beta");
    EXPECT_EQ(generic[2].prefix, "gamma");
    EXPECT_EQ(generic[3].text, "12");

    // Flags of two code points each: a byte or code point cut would split them.
    std::string flags;
    for (int i = 0; i < 300; ++i)
        flags += "\U0001F1EB\U0001F1F7";
    const std::string input = std::string(R"({"file_path":"/f","old_string":")") + flags +
                              R"(","new_string":")" + flags + R"(","content":")" + flags + R"(","value":")" +
                              flags + R"("})";
    struct Cut {
        std::string tool;
        std::size_t characters;
    };
    for (const Cut& cut : {Cut{"Edit", 120}, Cut{"Write", 200}, Cut{"Other", 160}}) {
        SCOPED_TRACE(cut.tool);
        const auto rows = detailRows(cut.tool, input.c_str());
        const DetailRow& row = cut.tool == "Other" ? rows.back() : rows[1];
        EXPECT_EQ(row.text.size(), cut.characters * 8) << "each flag is 8 bytes";
    }
}

TEST(ApprovalToolDetailTests, WithoutALimitTheLongRowsTakeTheirOwn) {
    const char* input = R"({"file_path":"/f","old_string":"a","content":"c","pattern":"p"})";
    EXPECT_EQ(detailRows("Edit", input, std::nullopt)[1].lineLimit, 2);
    EXPECT_EQ(detailRows("Write", input, std::nullopt)[1].lineLimit, 4);
    EXPECT_EQ(detailRows("Grep", input, std::nullopt)[0].lineLimit, 2);
    EXPECT_EQ(detailRows("Bash", R"({"command":"ls"})", std::nullopt)[0].lineLimit, std::nullopt);
    EXPECT_EQ(detailRows("Edit", input, 6)[1].lineLimit, 6);
    EXPECT_TRUE(detailRows("Edit", input)[0].cutsAtHead) << "a path keeps its end in view";
}

} // namespace
} // namespace vidav
