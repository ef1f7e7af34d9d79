#include "Vidav/L10n/L10nFormat.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(L10nFormatTests, FillsSequentialPositionalAndPercentPlaceholders) {
    const struct {
        const char* text;
        std::vector<std::string> arguments;
        const char* expected;
    } cases[] = {
        {"%@ sessions", {"2"}, "2 sessions"},
        {"Approval %d/%d: %@", {"1", "3", "Bash"}, "Approval 1/3: Bash"},
        {"%2$@ %1$@", {"waiting", "5 m"}, "5 m waiting"},
        {"Could not find %1$@; if %2$@ is elsewhere",
         {"tmux", "tmux"},
         "Could not find tmux; if tmux is elsewhere"},
        {"%1$@ and %1$@ again", {"x"}, "x and x again"},
        {"100%% done", {}, "100% done"},
        {"no placeholders", {"unused"}, "no placeholders"},
        {"%@", {"%@ %1$@"}, "%@ %1$@"}, // an argument is never read as a template
        {"", {}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(L10nFormat::format(c.text, c.arguments), std::optional<std::string>(c.expected)) << c.text;
}

TEST(L10nFormatTests, RefusesBrokenPlaceholdersAndArgumentsPastTheEnd) {
    const struct {
        const char* text;
        std::vector<std::string> arguments;
    } cases[] = {
        {"%@ and %@", {"one"}},        // the second placeholder has no argument
        {"%3$@", {"a", "b"}},          // a position past the arguments
        {"%0$@", {"a"}},               // positions count from 1
        {"%1@", {"a"}},                // a position without "$"
        {"%1$", {"a"}},                // no conversion
        {"%1$s", {"a"}},               // a conversion no table uses
        {"%s %n %x", {"a", "b", "c"}}, // printf's dangerous conversions are not ours
        {"ends with %", {}},           // a lone percent at the end
        {"%99999999999$@", {"a"}},     // a position that would overflow
        {"%@", {}},                    // no arguments at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(L10nFormat::format(c.text, c.arguments), std::nullopt) << c.text;
}

TEST(L10nFormatTests, PlaceholdersNumberSequentialOnesInOrder) {
    using P = L10nFormat::Placeholder;
    EXPECT_EQ(L10nFormat::placeholders("%@ of %d, %%"), (std::vector<P>{{1, '@'}, {2, 'd'}}));
    EXPECT_EQ(L10nFormat::placeholders("%2$@ %1$@"), (std::vector<P>{{2, '@'}, {1, '@'}}));
    EXPECT_EQ(L10nFormat::placeholders("plain"), std::vector<P>{});
    EXPECT_EQ(L10nFormat::placeholders("50% off"), std::nullopt);
}

} // namespace
} // namespace vidav
