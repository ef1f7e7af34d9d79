#include "ZovirOrez/Session/CodexTerminalRuleCard.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

TEST(CodexTerminalRuleCard, HoldsForLocalCodexCardsOutsideTheDesktopApp) {
    struct Case {
        const char* what;
        std::string source;
        std::optional<std::string> remoteHostId;
        bool terminalHook;
        std::optional<std::string> bundle;
        std::string key;
        bool expected;
    };
    const std::vector<Case> cases{
        {"terminal hook", "codex", std::nullopt, true, std::nullopt, "t1", true},
        {"terminal hook, even in the app's bundle", "codex", std::nullopt, true, "com.openai.codex", "t1",
         true},
        {"blank remote host counts as none", "codex", " \n", true, std::nullopt, "t1", true},
        {"remote", "codex", "host-1", true, std::nullopt, "t1", false},
        {"the desktop app's bundle", "codex", std::nullopt, false, "com.openai.codex", "t1", false},
        {"another app's bundle", "codex", std::nullopt, false, "com.trae.app", "t1", true},
        {"desktop thread key", "codex", std::nullopt, false, std::nullopt, "codexapp:abc", false},
        {"plain key", "codex", std::nullopt, false, std::nullopt, "abc", true},
        {"not codex", "claude", std::nullopt, true, std::nullopt, "abc", false},
    };
    for (const Case& each : cases) {
        SessionSnapshot card(std::nullopt, VidavClock{[] { return TimePoint{}; }});
        card.source = each.source;
        card.remoteHostId = each.remoteHostId;
        card.codexTerminalHook = each.terminalHook;
        card.termBundleId = each.bundle;
        EXPECT_EQ(CodexTerminalRule::isLocalCodexTerminalCard(card, each.key), each.expected) << each.what;
    }
}

} // namespace
} // namespace vidav::testing
