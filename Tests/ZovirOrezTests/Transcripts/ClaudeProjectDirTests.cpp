#include "ZovirOrez/Transcripts/ClaudeProjectDir.h"

#include <gtest/gtest.h>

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
