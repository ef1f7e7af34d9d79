// The seeded random twin of the diagnostics redaction's fuzz target: texts of quotes, escapes, schemes and
// header names, with every credential form planted in them.
#include "RedactionProperty.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace vidav {
namespace {

TEST(RedactionPropertyTest, RandomTextsAroundPlantedSecretsKeepTheProperty) {
    static const std::vector<std::string> pieces = {"\"",
                                                    "'",
                                                    "\\",
                                                    ":",
                                                    "@",
                                                    "://",
                                                    " ",
                                                    "\n",
                                                    "=",
                                                    ",",
                                                    "{",
                                                    "}",
                                                    "Bearer ",
                                                    "bearer\t",
                                                    "Basic ",
                                                    "X-Api-Token",
                                                    "api_key",
                                                    "\"token\":",
                                                    "Authorization: ",
                                                    "redis://",
                                                    "sk-",
                                                    "ghp_",
                                                    "abc",
                                                    "12345678",
                                                    "~",
                                                    "/",
                                                    "\xC3\xA9",
                                                    "\x00",
                                                    "monkey:"};
    EXPECT_EQ(RedactionProperty::violation(""), std::nullopt);
    for (unsigned seed = 0; seed < 400; ++seed) {
        std::mt19937 random(seed);
        std::string text;
        for (int count = std::uniform_int_distribution<int>(0, 40)(random); count > 0; --count)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, pieces.size() - 1)(random)];
        ASSERT_EQ(RedactionProperty::violation(text), std::nullopt) << "seed " << seed << ": " << text;
    }
}

} // namespace
} // namespace vidav
