// The card's values on their way into the terminals' command languages: each of the wrong kind is refused,
// and kitty's quoting survives kitty's own match parser (run against a real kitty in the routes' tests).
#include "Vidav/Jump/TerminalCommandValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using Check = std::function<std::optional<std::string>(std::string_view)>;

struct KindCase {
    std::string kind;
    Check check;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
};

TEST(TerminalCommandValuesTests, AValueOfTheWrongKindIsRefused) {
    using namespace TerminalCommandValues;
    const std::vector<KindCase> cases{
        {"digits",
         digitsId,
         {"7", "0012", "123456789012345678"},
         {"", "+7", "-7", " 7", "7 ", "1 or id:3", "1e3", "0x1f", "1234567890123456789", "７"}},
        {"tmux pane",
         tmuxPaneTarget,
         {"%0", "%3", "%120"},
         {"", "%", "3", "%3 ", " %3", "work:1", "%3;kill-server", "=work:%3", "%-1", "%+1"}},
        {"kitty address",
         kittyAddress,
         {"unix:/tmp/kitty-42", "unix:@kitty", "unix:/tmp/My \"odd\" dir/k"},
         {"", "unix:", "tcp:localhost:1234", "/tmp/kitty", "fd:3", "unix:/tmp/a\nb"}},
        {"zellij session",
         zellijSessionName,
         {"work", "dramatic-tiger", "My \"odd\" session"},
         {"", "-h", "--layout", "a/b", "a\nb", "a\tb"}},
    };
    for (const KindCase& example : cases) {
        for (const std::string& text : example.accepted)
            EXPECT_EQ(example.check(text), text) << example.kind << " " << text;
        for (const std::string& text : example.refused)
            EXPECT_EQ(example.check(text), std::nullopt) << example.kind << " " << text;
    }
    EXPECT_EQ(kittyWindowMatch("12"), "id:12");
    EXPECT_EQ(kittyWindowMatch("1 or id:3"), std::nullopt);
    EXPECT_EQ(kittyWindowMatch("(1)"), std::nullopt);
}

TEST(TerminalCommandValuesTests, KittyMatchesAreOneQuotedWordWithTheFolderWholeAndTheTitleAnchored) {
    using namespace TerminalCommandValues;
    EXPECT_EQ(kittyFolderMatch("/home/u/My Project"), R"(cwd:"^/home/u/My Project$")");
    // The regular expression's escapes are escaped once more for the parser, which takes one level away.
    EXPECT_EQ(kittyFolderMatch(R"(/p/My "odd" a.b (1))"), R"q(cwd:"^/p/My \"odd\" a\\.b \\\(1\\\)$")q");
    EXPECT_EQ(kittyFolderMatch(R"(/p/back\slash)"), R"(cwd:"^/p/back\\\\slash$")");
    EXPECT_EQ(kittyTitleMatch("claude"), R"q(title:"^claude\(?!\\w\)")q");
    EXPECT_EQ(kittyLiteral("c|d^$*?{}[]+.\\"), R"(c\|d\^\$\*\?\{\}\[\]\+\.\\)");
}

} // namespace
} // namespace vidav
