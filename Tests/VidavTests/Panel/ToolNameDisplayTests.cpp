#include "Vidav/Panel/ToolNameDisplay.h"

#include "ZovirOrez/Support/Text.h"

#include <gtest/gtest.h>

#include <string>

namespace vidav {
namespace {

std::string repeated(std::string_view piece, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(ToolNameDisplayTests, LongNamesKeepTheirHeadAndTail) {
    struct Case {
        std::string name;
        int maxCharacters;
        std::string shown;
    };
    const std::string forty = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";
    // Three parts joined by "__", 32 characters, the last part 19 long.
    const std::string mcp = "mcp__server__search_everything_x";
    ASSERT_EQ(mcp.size(), 32u);
    for (const Case& c : {
             Case{forty, 24, "abcdefghi...23456789ABCD"},
             Case{"  " + forty.substr(0, 24) + "\n", 24, forty.substr(0, 24)},
             Case{mcp, 32, mcp},
             Case{mcp, 24, "mcp_...arch_everything_x"},
             Case{"tool__", 4, "t...ol__"},
             Case{forty, 3, forty},
             Case{forty, 4, "a...ABCD"},
         }) {
        SCOPED_TRACE(c.name + " at " + std::to_string(c.maxCharacters));
        EXPECT_EQ(ToolNameDisplay::compact(c.name, c.maxCharacters), c.shown);
    }
}

TEST(ToolNameDisplayTests, CountsAndCutsWholeCharacters) {
    // A flag is two code points and a letter with an accent two more: each is one character.
    const std::string flags = repeated("\U0001F1E9\U0001F1EA", 30);
    const std::string shortened = ToolNameDisplay::compact(flags, 24);
    EXPECT_EQ(shortened, repeated("\U0001F1E9\U0001F1EA", 9) + "..." + repeated("\U0001F1E9\U0001F1EA", 12));
    const std::string accented = repeated("e\u0301", 24);
    EXPECT_EQ(ToolNameDisplay::compact(accented, 24), accented) << "24 characters fit whole";
    EXPECT_EQ(characterCount(ToolNameDisplay::compact(repeated("e\u0301", 25), 24)), 24u);
}

TEST(ToolNameDisplayTests, ShortDescriptionsKeepAPathsLastComponent) {
    struct Case {
        std::string text;
        std::string shown;
    };
    for (const Case& c :
         {Case{"  /Users/me/project/src/main.cpp \n", "main.cpp"}, Case{"src/build/", "build"},
          Case{"  run the tests  ", "run the tests"}, Case{"/", "/"}, Case{"", ""},
          // A shell step's description with its command keeps both, whatever paths the command holds.
          Case{"Building the server\nCommand:\nls /tmp >/dev/null; echo ok\n",
               "Building the server\nCommand:\nls /tmp >/dev/null; echo ok"}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ToolNameDisplay::shortDescription(c.text), c.shown);
    }
}

} // namespace
} // namespace vidav
