#include "ZovirOrez/Jump/JumpOutcome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vidav {
namespace {

TEST(JumpOutcomeTests, OnlyTheFailuresASettingCuresCarryALink) {
    const std::string privacy = "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?";
    const std::string automationLink = privacy + "Privacy_Automation";
    const std::string accessibilityLink = privacy + "Privacy_Accessibility";
    const std::string spaceSwitchLink =
        "x-apple.systempreferences:com.apple.Desktop-Settings.extension?switch-space-on-active";
    const struct {
        JumpFailure failure;
        std::optional<std::string> link;
    } cases[] = {
        {JumpFailure::automationDenied("Terminal"), automationLink},
        {JumpFailure::automationDenied(""), automationLink},
        {JumpFailure::terminalScriptingError(-1743), automationLink},
        {JumpFailure::accessibilityDenied("Ghostty"), accessibilityLink},
        {JumpFailure::spaceSwitchBlocked(false), spaceSwitchLink},
        {JumpFailure::spaceSwitchBlocked(true), std::nullopt},
        {JumpFailure::terminalScriptingError(-1728), std::nullopt},
        {JumpFailure::terminalScriptingError(0), std::nullopt},
        {JumpFailure::multiplexerUnreachable("herdr timeout"), std::nullopt},
        {JumpFailure::paneNotFound("p1"), std::nullopt},
        {JumpFailure::paneHeldElsewhere("p1", "/w"), std::nullopt},
        {JumpFailure::remoteControlDisabled("kitty"), std::nullopt},
        {JumpFailure::helperNotFound("tmux"), std::nullopt},
        {JumpFailure::noForegroundClient(), std::nullopt},
        {JumpFailure::terminalNotKnown(), std::nullopt},
        {JumpFailure::codexTerminalsAlike(), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure.settingsDeepLink(), c.link) << c.failure.userMessage();
        const JumpOutcome outcome = JumpOutcome::failed(c.failure);
        EXPECT_TRUE(outcome.isFailure());
        EXPECT_EQ(outcome.failure(), c.failure);
        EXPECT_EQ(outcome.settingsDeepLink(), c.link);
        EXPECT_EQ(outcome.userMessage(), c.failure.userMessage());
    }
}

TEST(JumpOutcomeTests, SuccessAndNotApplicableAreNoFailureAndHaveNeitherMessageNorLink) {
    for (const JumpOutcome& outcome : {JumpOutcome::succeeded("herdr"), JumpOutcome::notApplicable()}) {
        EXPECT_FALSE(outcome.isFailure());
        EXPECT_EQ(outcome.failure(), std::nullopt);
        EXPECT_EQ(outcome.userMessage(), std::nullopt);
        EXPECT_EQ(outcome.settingsDeepLink(), std::nullopt);
    }
}

TEST(JumpOutcomeTests, EqualOnlyWithTheSameCaseAndPayload) {
    EXPECT_EQ(JumpOutcome::succeeded("herdr"), JumpOutcome::succeeded("herdr"));
    EXPECT_NE(JumpOutcome::succeeded("herdr"), JumpOutcome::succeeded("herdr-env"));
    EXPECT_NE(JumpOutcome::failed(JumpFailure::paneNotFound("p1")),
              JumpOutcome::failed(JumpFailure::paneNotFound("p2")));
    EXPECT_EQ(JumpOutcome::failed(JumpFailure::paneNotFound("p1")),
              JumpOutcome::failed(JumpFailure::paneNotFound("p1")));
    EXPECT_NE(JumpOutcome::notApplicable(), JumpOutcome::succeeded(""));
    // Same payload text, different case.
    EXPECT_NE(JumpFailure::automationDenied("Terminal"), JumpFailure::accessibilityDenied("Terminal"));
    EXPECT_NE(JumpFailure::spaceSwitchBlocked(true), JumpFailure::spaceSwitchBlocked(false));
}

} // namespace
} // namespace vidav
