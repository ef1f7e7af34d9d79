// The trust hint over fake seams and an in-memory settings store, and what this desktop's own seams answer.
#include "Vidav/Claudechat/ClaudechatAccessibilityHintModel.h"

#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Jump/JumpFailure.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

/// Seams whose answers the test sets, recording the prompts and the addresses opened.
struct FakeTrustDesktop {
    bool trusted = false;
    bool promptAnswer = false;
    int prompts = 0;
    std::vector<std::string> opened;

    AccessibilityTrustSeams seams() {
        return {
            .isTrusted = [this] { return trusted; },
            .prompt =
                [this] {
                    ++prompts;
                    return promptAnswer;
                },
            .openURL = [this](const std::string& url) { opened.push_back(url); },
        };
    }
};

const std::string accessibilitySettingsPage = *JumpFailure::accessibilityDenied("x").settingsDeepLink();

TEST(ClaudechatAccessibilityHintModelTests, TheFirstRequestOnlyPromptsALaterOneOpensTheSettings) {
    FakeTrustDesktop desktop;
    InMemorySettingsBackend defaults;
    ClaudechatAccessibilityHintModel model(desktop.seams(), defaults);
    EXPECT_FALSE(model.trusted());

    model.requestAccess();
    EXPECT_EQ(desktop.prompts, 1);
    EXPECT_EQ(defaults.boolean(ClaudechatAccessibilityHintModel::promptShownKey), true);
    EXPECT_TRUE(desktop.opened.empty());

    model.requestAccess();
    EXPECT_EQ(desktop.prompts, 2);
    EXPECT_EQ(desktop.opened, std::vector<std::string>{accessibilitySettingsPage});
    EXPECT_FALSE(model.trusted());
}

TEST(ClaudechatAccessibilityHintModelTests, TheFlagOfAnEarlierRunOpensTheSettingsAtOnce) {
    FakeTrustDesktop desktop;
    InMemorySettingsBackend defaults;
    defaults.setValue(ClaudechatAccessibilityHintModel::promptShownKey, true);
    ClaudechatAccessibilityHintModel model(desktop.seams(), defaults);
    model.requestAccess();
    EXPECT_EQ(desktop.opened, std::vector<std::string>{accessibilitySettingsPage});
}

TEST(ClaudechatAccessibilityHintModelTests, APromptAnsweredTrueTrustsAndOpensNothing) {
    for (const bool askedBefore : {false, true}) {
        FakeTrustDesktop desktop;
        desktop.promptAnswer = true;
        InMemorySettingsBackend defaults;
        if (askedBefore)
            defaults.setValue(ClaudechatAccessibilityHintModel::promptShownKey, true);
        ClaudechatAccessibilityHintModel model(desktop.seams(), defaults);
        int changes = 0;
        model.observe([&] { ++changes; });
        model.requestAccess();
        EXPECT_TRUE(model.trusted()) << askedBefore;
        EXPECT_EQ(changes, 1) << askedBefore;
        EXPECT_TRUE(desktop.opened.empty()) << askedBefore;
        EXPECT_EQ(defaults.boolean(ClaudechatAccessibilityHintModel::promptShownKey), true);
        // Already trusted: asking again changes nothing observers would hear.
        model.requestAccess();
        EXPECT_EQ(changes, 1) << askedBefore;
    }
}

TEST(ClaudechatAccessibilityHintModelTests, RefreshTellsObserversOnlyOfAChange) {
    FakeTrustDesktop desktop;
    InMemorySettingsBackend defaults;
    ClaudechatAccessibilityHintModel model(desktop.seams(), defaults);
    int changes = 0;
    model.observe([&] { ++changes; });

    model.refresh();
    model.setTrusted(false);
    EXPECT_EQ(changes, 0);

    desktop.trusted = true; // granted in the settings meanwhile
    model.refresh();
    EXPECT_TRUE(model.trusted());
    EXPECT_EQ(changes, 1);
    model.refresh();
    EXPECT_EQ(changes, 1);

    // A request answered false never takes the trust back; the next refresh does.
    desktop.trusted = false;
    model.requestAccess();
    EXPECT_TRUE(model.trusted());
    model.refresh();
    EXPECT_FALSE(model.trusted());
    EXPECT_EQ(changes, 2);
}

TEST(ClaudechatAccessibilityHintModelTests, ThisDesktopIsNeverTrustedAndOpensNothing) {
    const auto seams = AccessibilityTrustSeams::system();
    EXPECT_TRUE(seams.isSystem);
    InMemorySettingsBackend defaults;
    ClaudechatAccessibilityHintModel model(seams, defaults);
    model.requestAccess();
    model.requestAccess();
    EXPECT_FALSE(model.trusted());
    EXPECT_EQ(defaults.boolean(ClaudechatAccessibilityHintModel::promptShownKey), true);
}

} // namespace
} // namespace vidav
