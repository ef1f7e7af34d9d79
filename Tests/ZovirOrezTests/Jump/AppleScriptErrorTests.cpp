#include "ZovirOrez/Jump/AppleScriptError.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

TEST(AppleScriptErrorTests, TheErrorNumberIsTheLastParenthesisedInteger) {
    const struct {
        std::string_view text;
        std::optional<int> number;
    } cases[] = {
        {"execution error: Not authorized to send Apple events to Terminal. (-1743)\n", -1743},
        {"first (12) then (-1728)", -1728},
        {"first (12) then (word)", 12},
        {"(12) (+3) () (1-2)", 12}, // a plus sign, nothing, and a text that is no integer are passed over
        {"no parentheses", std::nullopt},
        {"opened (-1743 and never closed", std::nullopt},
        {"(7) then opened (-1743", 7},
        {"", std::nullopt},
    };
    for (const auto& example : cases)
        EXPECT_EQ(AppleScriptError::errorNumber(example.text), example.number) << example.text;
}

TEST(AppleScriptErrorTests, MapsAnOsascriptRunToAFailure) {
    const struct {
        std::int32_t status;
        std::string_view errorOutput;
        std::optional<JumpFailure> failure;
    } cases[] = {
        {1, "", JumpFailure::terminalScriptingError(0)},
        {0, "", std::nullopt},
        // A number decides, whatever the status.
        {0, "refused (-1743)", JumpFailure::automationDenied("Terminal")},
        {1, "no tab (-1728)", JumpFailure::terminalScriptingError(-1728)},
    };
    for (const auto& example : cases)
        EXPECT_EQ(AppleScriptError::failure(example.status, example.errorOutput, "Terminal"), example.failure)
            << example.errorOutput;
    EXPECT_EQ(AppleScriptError::failure(AppleScriptError::notPermitted, "iTerm2"),
              JumpFailure::automationDenied("iTerm2"));
    EXPECT_EQ(AppleScriptError::failure(AppleScriptError::noSuchObject, "iTerm2"),
              JumpFailure::terminalScriptingError(-1728));
}

} // namespace
} // namespace vidav
