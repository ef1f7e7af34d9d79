#include "Vidav/Jump/TerminalAutomation.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

using TerminalAutomation::Target;

constexpr std::string_view trapLine = "on error ciMessage number ciNumber";
constexpr std::string_view rethrowLine =
    "    if ciNumber is -1743 or ciNumber is -25211 then error ciMessage number ciNumber";

TEST(TerminalAutomationTests, GivesEveryBareTryAHandlerThatLetsPermissionRefusalsThrough) {
    const struct {
        std::string_view script;
        std::string expected;
    } cases[] = {
        {"try\n  tell application \"Terminal\" to activate\nend try",
         "try\n  tell application \"Terminal\" to activate\n" + std::string(trapLine) + "\n" +
             std::string(rethrowLine) + "\nend try"},
        // Indented like the `end try` it stands before, nested ones each their own.
        {"tell app\n\ttry\n\t\ttry\n\t\t\tx\n\t\tend try\n\tend try\nend tell",
         "tell app\n\ttry\n\t\ttry\n\t\t\tx\n\t\t" + std::string(trapLine) + "\n\t\t" +
             std::string(rethrowLine) + "\n\t\tend try\n\t" + std::string(trapLine) + "\n\t" +
             std::string(rethrowLine) + "\n\tend try\nend tell"},
        // A handler of its own is kept as written.
        {"try\n  x\non error m\n  y\nend try", "try\n  x\non error m\n  y\nend try"},
        // Inside a string that spans lines, and after a comment, nothing counts.
        {"set s to \"a\ntry\nend try\nb\"", "set s to \"a\ntry\nend try\nb\""},
        {"set s to \"\\\"\ntry\nend try\"", "set s to \"\\\"\ntry\nend try\""},
        {"x -- \"try\ntry\nend try",
         "x -- \"try\ntry\n" + std::string(trapLine) + "\n" + std::string(rethrowLine) + "\nend try"},
        // An `end try` with no open `try` is left alone.
        {"end try", "end try"},
        {"", ""},
    };
    for (const auto& example : cases) {
        const std::string once = TerminalAutomation::preservingPermissionErrors(example.script);
        EXPECT_EQ(once, example.expected) << example.script;
        EXPECT_EQ(TerminalAutomation::preservingPermissionErrors(once), once) << example.script;
    }
}

TEST(TerminalAutomationTests, ClassifiesAFailedRunForEveryTarget) {
    const Target targets[] = {Target::terminal, Target::iterm2, Target::ghostty, Target::systemEvents};
    for (const Target target : targets) {
        const std::string name = TerminalAutomation::applicationName(target);
        const bool systemEvents = target == Target::systemEvents;
        for (const bool marked : {false, true}) {
            const std::string message = marked ? "CI_SYSTEM_EVENTS: refused" : "refused";
            const std::string recipient = systemEvents || marked ? "System Events" : name;
            for (const bool trusted : {false, true}) {
                const auto classify = [&](int code) {
                    return TerminalAutomation::classifyFailure(code, message, target, trusted);
                };
                SCOPED_TRACE(name + (marked ? " marked" : "") + (trusted ? " trusted" : ""));
                // -25211 is a refused Accessibility with the target's own name, always.
                EXPECT_EQ(classify(-25211), JumpFailure::accessibilityDenied(name));
                EXPECT_EQ(classify(-1743), JumpFailure::automationDenied(recipient));
                EXPECT_EQ(classify(-1728), JumpFailure::terminalScriptingError(-1728));
                // -1719 is Accessibility only when System Events raised it and this process is not trusted.
                const bool fromSystemEvents = systemEvents || marked;
                EXPECT_EQ(classify(-1719), fromSystemEvents && !trusted
                                               ? JumpFailure::accessibilityDenied(name)
                                               : JumpFailure::terminalScriptingError(-1719));
            }
        }
    }
}

} // namespace
} // namespace vidav
