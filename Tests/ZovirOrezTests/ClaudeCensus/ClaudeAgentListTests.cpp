#include "ZovirOrez/ClaudeCensus/ClaudeAgentList.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(ClaudeAgentList, CleanNameFoldsBlanksAndControlsAndCutsLongNames) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases{
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {" \t\n\x07 ", std::nullopt},
        {"fix tests", "fix tests"},
        {"  fix\t\ttests \n now ", "fix tests now"},
        {"bell\x07inside", "bell inside"},
        {"no\u00A0break", "no break"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ClaudeAgentList::cleanName(name), expected) << name.value_or("<absent>");

    // Cut by characters, never inside one: 159 letters and an accented e made of two code points.
    const std::string longName = std::string(159, 'a') + "e\u0301" + "tail";
    EXPECT_EQ(ClaudeAgentList::cleanName(longName), std::string(159, 'a') + "e\u0301");
}

} // namespace
} // namespace vidav
