#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidav::testing {
namespace {

TEST(ClaudeProjectDir, EveryCharacterButAnASCIILetterOrDigitBecomesADash) {
    struct Case {
        std::string_view cwd;
        std::string_view folder;
    };
    const Case cases[] = {
        {"/Users/jo/my project", "-Users-jo-my-project"},
        {"/tmp/w/my_proj.x", "-tmp-w-my-proj-x"},
        {"a.b_c", "a-b-c"},
        {"", ""},
        {"/home/jo/caf\xC3\xA9", "-home-jo-caf-"}, // é: one dash
        {"/x/\xE6\x97\xA5\xE6\x9C\xAC", "-x---"},  // two CJK characters: one dash each
        {"/x/\xF0\x9F\x98\x80", "-x---"},          // an emoji is two UTF-16 units
        {"/x/\xFF"
         "a",
         "-x--a"},                // a stray byte counts as one character
        {"/x/\xE6\x97", "-x---"}, // a cut sequence: its bytes one by one
        {"AZaz09", "AZaz09"},
    };
    for (const Case& each : cases)
        EXPECT_EQ(ClaudeProjectDir::encoded(each.cwd), each.folder) << each.cwd;
}

// Names the real Claude Code 2.1.348 wrote for folders deeper than 200 characters (dots, blanks, accents,
// CJK characters and emoji, whose two UTF-16 units enter the hash), and the edge of the cut.
TEST(ClaudeProjectDir, ALongNameIsCutToTwoHundredCharactersAndTheHashOfThePath) {
    const std::string base = "/tmp/w123deep.x6xd/";
    std::string dotted = base, accented = base, emoji = base;
    for (int index = 1; index <= 25; ++index) {
        const std::string number = (index < 10 ? "0" : "") + std::to_string(index);
        if (index <= 12)
            dotted += "segment.with spaces-" + number + "/";
        if (index <= 20)
            accented += "caf\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC_" + number + "/";
        emoji += "\xF0\x9F\x98\x80 emoji." + number + "/";
    }
    std::string accentedName = "-tmp-w123deep-x6xd", dottedName = accentedName, emojiName = accentedName;
    for (int index = 1; index <= 17; ++index) {
        const std::string number = (index < 10 ? "0" : "") + std::to_string(index);
        accentedName += "-caf-----" + number;
        if (index <= 7)
            dottedName += "-segment-with-spaces-" + number;
        if (index <= 15)
            emojiName += "----emoji-" + number;
    }
    struct Case {
        std::string cwd;
        std::string folder;
    };
    const std::vector<Case> cases{
        {dotted + "end", dottedName + "-segment-with-spaces--s16q29"},
        {accented + "x", accentedName.substr(0, 200) + "-plduft"},
        {emoji + "z", emojiName + "---dk2e3y"},
        {"/" + std::string(199, 'a'), "-" + std::string(199, 'a')}, // exactly 200: kept whole
        {"/" + std::string(200, 'a'), "-" + std::string(199, 'a') + "-" + "b6ymvl"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(ClaudeProjectDir::encoded(each.cwd), each.folder) << each.cwd;
        EXPECT_LE(ClaudeProjectDir::encoded(each.cwd).size(), 208u);
    }
}

TEST(ClaudeProjectDir, OlderFormTurnsOnlyBlanksSlashesAndNonASCIICharactersIntoDashes) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/Users/a/b", "-Users-a-b"},
        {"/Users/dev/my web.app", "-Users-dev-my-web.app"},
        {"/x/caf\xC3\xA9_1", "-x-caf-_1"},    // é: one dash, the underscore stays
        {"/x/\xF0\x9F\x98\x80\xFF", "-x---"}, // an emoji is one character, a stray byte another
        {"", ""},
    };
    for (const auto& [cwd, folder] : cases)
        EXPECT_EQ(ClaudeProjectDir::claudeProjectDirEncoded(cwd), folder) << cwd;
}

} // namespace
} // namespace vidav::testing
