#include "Vidav/Jump/JumpFailureBannerModel.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/SessionList/EnglishPanelStrings.h"

#include <gtest/gtest.h>

namespace vidav {
namespace {

struct BannerFixture {
    const L10n english{[] { return std::vector<std::string>{"en"}; }};
    const EnglishPanelStrings strings;
    int dismissed = 0;
    std::vector<std::string> opened;
    bool desktopOpensLinks = false;

    JumpFailureBannerModel banner(JumpFailure failure, double fontSize) {
        return JumpFailureBannerModel({std::move(failure), fontSize, [this] { ++dismissed; }, strings,
                                       english, [this](const std::string&) { return desktopOpensLinks; },
                                       [this](const std::string& link) {
                                           opened.push_back(link);
                                           return true;
                                       }});
    }
};

TEST(JumpFailureBannerModel, TheMarkKeepsTheHostsSizeAndTheTextsGoOneBelowButNotUnderTen) {
    BannerFixture f;
    const auto at11 = f.banner(JumpFailure::paneNotFound("%3"), 11);
    EXPECT_EQ(at11.markFontSize(), 11);
    EXPECT_EQ(at11.textFontSize(), 10);
    const auto at9 = f.banner(JumpFailure::paneNotFound("%3"), 9);
    EXPECT_EQ(at9.markFontSize(), 9);
    EXPECT_EQ(at9.textFontSize(), 10);
    const auto at14 = f.banner(JumpFailure::paneNotFound("%3"), 14);
    EXPECT_EQ(at14.textFontSize(), 13);
}

TEST(JumpFailureBannerModel, ItExplainsTheFailureAndDismissesThroughTheHost) {
    BannerFixture f;
    const auto banner = f.banner(JumpFailure::paneNotFound("%3"), 11);
    EXPECT_EQ(banner.message(), JumpFailure::paneNotFound("%3").userMessage(f.strings));
    EXPECT_FALSE(banner.message().empty());
    EXPECT_EQ(banner.dismissLabel(), "Dismiss");
    EXPECT_EQ(banner.settingsLabel(), std::nullopt);
    banner.dismiss();
    EXPECT_EQ(f.dismissed, 1);
}

TEST(JumpFailureBannerModel, TheSettingsButtonNeedsALinkTheDesktopCanOpen) {
    BannerFixture f;
    // This desktop opens none of the settings pages.
    EXPECT_EQ(f.banner(JumpFailure::accessibilityDenied("kitty"), 11).settingsLabel(), std::nullopt);

    f.desktopOpensLinks = true;
    EXPECT_EQ(f.banner(JumpFailure::multiplexerUnreachable("gone"), 11).settingsLabel(), std::nullopt);
    const auto banner = f.banner(JumpFailure::accessibilityDenied("kitty"), 11);
    ASSERT_TRUE(banner.settingsLabel().has_value());
    banner.openSettings();
    EXPECT_EQ(f.opened,
              std::vector<std::string>{*JumpFailure::accessibilityDenied("kitty").settingsDeepLink()});
    EXPECT_EQ(f.dismissed, 0);
}

} // namespace
} // namespace vidav
