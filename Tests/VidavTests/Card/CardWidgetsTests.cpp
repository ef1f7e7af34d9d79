// The decisions of the card's small widgets: key inks and labels, the switch's geometry, the typing band, the
// terminal badge, folder doors and the app-group header with its spoken caption.
#include "Vidav/Card/AppGroupHeader.h"
#include "Vidav/Card/ClaudeLogoShape.h"
#include "Vidav/Card/MachinedKeyStyle.h"
#include "Vidav/Card/PanelSwitchStyle.h"
#include "Vidav/Card/TerminalBadge.h"
#include "Vidav/Card/TerminalFolderDoor.h"
#include "Vidav/Card/TypingIndicatorBand.h"
#include "Vidav/Card/VirareFolderDoor.h"
#include "ZovirOrez/Support/CubicBezierCurve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace vidav {
namespace {

SessionSnapshot cardWidgetSession() {
    return SessionSnapshot(std::nullopt, VidavClock{[] { return TimePoint{}; }});
}

L10n englishWidgetTexts() {
    return L10n([] { return std::vector<std::string>{"en"}; });
}

TEST(MachinedKeyStyleTest, LabelInkAndRimFollowPrimaryAndHover) {
    struct Case {
        bool primary;
        bool hovering;
        std::string_view label;
        std::string_view rim;
    };
    const Case cases[] = {
        {true, false, "inkAsk", "wellInsetRing"},
        {true, true, "inkAsk", "restStroke"},
        {false, false, "textSecondary", "wellInsetRing"},
        {false, true, "textPrimary", "restStroke"},
    };
    for (const auto& [primary, hovering, label, rim] : cases) {
        const MachinedKeyStyle style{{}, primary};
        EXPECT_EQ(style.labelInk(hovering), label) << primary << hovering;
        EXPECT_EQ(MachinedKeyStyle::rimInk(hovering), rim) << primary << hovering;
    }
}

TEST(MachinedKeyStyleTest, LabelsShowInCapitalsWhateverTheirCase) {
    EXPECT_EQ(MachinedKeyStyle::shownLabel("allow once"), "ALLOW ONCE");
    EXPECT_EQ(MachinedKeyStyle::shownLabel("Immer erlauben"), "IMMER ERLAUBEN");
    EXPECT_EQ(MachinedKeyStyle::shownLabel("straße"), "STRASSE");
    EXPECT_EQ(MachinedKeyStyle::shownLabel("允许"), "允许");
    EXPECT_EQ(MachinedKeyStyle::shownLabel(""), "");
}

TEST(MachinedKeyStyleTest, ALamplessKeyHasNoGapBeforeItsLabel) {
    const MachinedKeyStyle plain{{KeyLamp::Kind::none, ""}, false};
    const MachinedKeyStyle lit{{KeyLamp::Kind::lit, "alert"}, true};
    EXPECT_EQ(plain.width(40), 60);
    EXPECT_EQ(lit.width(40), 72);
}

TEST(PanelSwitchStyleTest, KnobRestsAgainstEitherEnd) {
    EXPECT_EQ(PanelSwitchStyle::knobX(false), 1.5);
    EXPECT_EQ(PanelSwitchStyle::knobX(true), 13.5);
    EXPECT_EQ(PanelSwitchStyle::knobY(), 1.5);
    EXPECT_EQ(PanelSwitchStyle::trackInk(true), "working");
    EXPECT_EQ(PanelSwitchStyle::trackInk(false), "switchTrackOff");
    EXPECT_EQ(PanelSwitchStyle::flipSeconds(true), 0);
    EXPECT_EQ(PanelSwitchStyle::flipSeconds(false), 0.12);
    EXPECT_DOUBLE_EQ(FocusSwitchLayout::seat.seatWidth * FocusSwitchLayout::scale,
                     FocusSwitchLayout::frameWidth);
}

TEST(TypingIndicatorBandTest, TheBandSweepsEveryTwoAndAHalfSecondsEasedInAndOut) {
    const auto soft = TypingIndicatorBand::forBright(false);
    const auto bright = TypingIndicatorBand::forBright(true);
    struct Case {
        double time;
        double softOffset;
        double brightOffset;
    };
    // Eased in and out: a quarter of the period is well short of a quarter of the way.
    const double quarter = CubicBezierCurve::easeInOut().value(0.25);
    const Case cases[] = {
        {0, -60, -80},
        {1.25, 10, 10},
        {2.5, -60, -80},
        {0.625, -60 + 140 * quarter, -80 + 180 * quarter},
        {-1.25, 10, 10},
        {-0.625, -60 + 140 * (1 - quarter), -80 + 180 * (1 - quarter)},
        {788918400.0 + 1.25, 10, 10},
    };
    for (const auto& [time, softOffset, brightOffset] : cases) {
        EXPECT_NEAR(soft.offset(time, false), softOffset, 1e-6) << time;
        EXPECT_NEAR(bright.offset(time, false), brightOffset, 1e-6) << time;
    }
    EXPECT_LT(quarter, 0.2);
    EXPECT_EQ(soft.offset(1.25, true), -60) << "a still sample rests at the start, left of the text";
    EXPECT_EQ(bright.offset(1.25, true), -80);
    EXPECT_EQ(soft.offset(std::numeric_limits<double>::quiet_NaN(), false), -60);
    EXPECT_EQ(bright.width, 80);
    EXPECT_EQ(soft.width, 60);
}

class TerminalBadgeTest : public ::testing::Test {
protected:
    void SetUp() override { TerminalBadge::forgetIconsForTesting(); }
    void TearDown() override { TerminalBadge::forgetIconsForTesting(); }

    std::vector<std::string> asked;
    TerminalBadge::IconLookup lookupAnswering(std::optional<std::string> answer) {
        return [this, answer](std::string_view bundleId) {
            asked.emplace_back(bundleId);
            return answer;
        };
    }
};

TEST_F(TerminalBadgeTest, ALocalSessionWithNoTerminalAndNoKnownSourceIsEmpty) {
    SessionSnapshot session = cardWidgetSession();
    session.source = "gemini";
    const auto badge = TerminalBadge::of(session, lookupAnswering("/icons/x.png"));
    EXPECT_TRUE(badge.isEmpty());
    EXPECT_TRUE(asked.empty()) << "no bundle identifier, no question";
}

TEST_F(TerminalBadgeTest, RemoteSessionsShowTheTagWithTheirNameElseTheSymbol) {
    SessionSnapshot session = cardWidgetSession();
    session.remoteHostId = "host-1";
    session.termBundleId = "com.mitchellh.ghostty";
    const auto badge = TerminalBadge::of(session, lookupAnswering("/icons/ghostty.png"));
    EXPECT_EQ(badge.kind, TerminalBadge::Kind::remoteTag);
    EXPECT_FALSE(badge.name.empty());
    EXPECT_EQ(badge.iconPath, std::nullopt) << "a remote badge draws no terminal icon";
    EXPECT_EQ(TerminalBadge::remote("").kind, TerminalBadge::Kind::remoteSymbol);
    EXPECT_EQ(TerminalBadge::remote("devbox"), (TerminalBadge{TerminalBadge::Kind::remoteTag, "devbox", {}}));
}

TEST_F(TerminalBadgeTest, IconsComeByBundleIdAndOnlyHitsAreRemembered) {
    SessionSnapshot traeCN = cardWidgetSession();
    traeCN.source = "traecn";
    EXPECT_EQ(TerminalBadge::iconBundleId(traeCN), "com.trae.app");
    SessionSnapshot own = traeCN;
    own.termBundleId = "dev.warp.Warp-Stable";
    EXPECT_EQ(TerminalBadge::iconBundleId(own), "dev.warp.Warp-Stable")
        << "the session's own identifier first";

    // A miss is asked again on the next draw.
    EXPECT_EQ(TerminalBadge::termIcon(traeCN, lookupAnswering(std::nullopt)), std::nullopt);
    EXPECT_EQ(TerminalBadge::termIcon(traeCN, lookupAnswering(std::nullopt)), std::nullopt);
    EXPECT_EQ(asked.size(), 2u);
    // A hit is kept for the process: Trae's sessions then show it without asking.
    EXPECT_EQ(TerminalBadge::termIcon(traeCN, lookupAnswering("/icons/trae.png")), "/icons/trae.png");
    SessionSnapshot trae = cardWidgetSession();
    trae.source = "trae";
    EXPECT_EQ(TerminalBadge::termIcon(trae, lookupAnswering(std::nullopt)), "/icons/trae.png");
    EXPECT_EQ(asked.size(), 3u);
}

TEST(TerminalFolderDoorTest, InkHoverTextAndWhereADoorStands) {
    EXPECT_EQ(TerminalFolderDoor::ink(true, false), "textPrimary");
    EXPECT_EQ(TerminalFolderDoor::ink(true, true), "textPrimary");
    EXPECT_EQ(TerminalFolderDoor::ink(false, true), "textSecondary");
    EXPECT_EQ(TerminalFolderDoor::ink(false, false), "textTertiary");
    EXPECT_EQ(TerminalFolderDoor::hoverText("/Users/me/site", englishWidgetTexts()), "Open /Users/me/site");

    SessionSnapshot session = cardWidgetSession();
    session.cwd = "/work/site";
    EXPECT_TRUE(TerminalFolderDoor::isShown(session));
    auto virare = session;
    virare.source = "virare";
    auto remote = session;
    remote.remoteHostId = "h";
    auto noFolder = session;
    noFolder.cwd = "";
    EXPECT_FALSE(TerminalFolderDoor::isShown(virare));
    EXPECT_FALSE(TerminalFolderDoor::isShown(remote));
    EXPECT_FALSE(TerminalFolderDoor::isShown(noFolder));
}

TEST(FolderDoorTargetTest, OnlyAnExistingDirectoryByAbsolutePathOpens) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "folder-door-target";
    fs::remove_all(root);
    fs::create_directories(root / "site");
    std::ofstream(root / "run.desktop") << "[Desktop Entry]\nExec=true\n";
    fs::create_directory_symlink(root / "site", root / "link");
    struct Case {
        std::string path;
        bool openable;
    };
    const Case cases[] = {
        {(root / "site").string(), true},
        {(root / "link").string(), true},
        {(root / "run.desktop").string(), false},
        {(root / "missing").string(), false},
        {"  " + (root / "site").string() + "  ", false},
        {"site", false},
        {"", false},
        {std::string("/tmp\0/x", 7), false},
    };
    for (const auto& [path, openable] : cases)
        EXPECT_EQ(FolderDoorTarget::isOpenable(path), openable) << path;
    fs::remove_all(root);
}

TEST(VirareFolderDoorTest, SpokenLabelNamesTheDestinationsLastFolder) {
    const auto english = englishWidgetTexts();
    EXPECT_EQ(VirareFolderDoor::spokenLabel("/Users/me/Projects/site", english), "Access Folder site");
    EXPECT_EQ(VirareFolderDoor::spokenLabel("/Users/me/Projects/site/", english), "Access Folder site");
    EXPECT_EQ(VirareFolderDoor::spokenLabel("/", english), "Access Folder /");
    EXPECT_EQ(VirareFolderDoor::spokenLabel("notes", english), "Access Folder notes");
}

TEST(AppGroupHeaderTest, OnlyTheThreeAppGroupsHaveAHeaderAndACaption) {
    const auto english = englishWidgetTexts();
    const auto codex = appGroupModel("codex", english);
    ASSERT_TRUE(codex);
    EXPECT_EQ(*codex, (AppGroupHeaderModel{AppGroupHeaderModel::Mark::codex, "Codex", "ChatGPT", "APP",
                                           "Codex, app"}));
    EXPECT_EQ(appGroupModel("virare", english)->mark, AppGroupHeaderModel::Mark::claude);
    EXPECT_EQ(appGroupModel("claudechat", english)->name, "Claude Chat");
    EXPECT_EQ(appGroupRefusalCaption("claudechat", english),
              "Claude Chat lives in the Claude app. Cards can't move here.");
    EXPECT_EQ(appGroupRefusalCaption("codex", english),
              "Codex lives in the ChatGPT app. Cards can't move here.");
    for (const std::string word : {"", "Codex", "claude", "~/work/site", "Codex app"}) {
        EXPECT_EQ(appGroupModel(word, english), std::nullopt) << word;
        EXPECT_EQ(appGroupRefusalCaption(word, english), std::nullopt) << word;
    }
    EXPECT_EQ(appGroupRefusalCaption(std::nullopt, english), std::nullopt);
}

TEST(AppGroupHeaderTest, ACaptionSpeaksEachDistinctTextOnceAndAgainWhenShownAfresh) {
    DragCaptionAnnouncer shown;
    EXPECT_TRUE(shown.textSet("A"));
    EXPECT_FALSE(shown.textSet("A"));
    EXPECT_TRUE(shown.textSet("B"));
    EXPECT_TRUE(shown.textSet("A"));
    DragCaptionAnnouncer shownAgain;
    EXPECT_TRUE(shownAgain.textSet("A"));
}

TEST(ClaudeLogoShapeTest, TheChipDrawingScalesByTheSmallerSideFromTheTopLeftCorner) {
    const auto bounds = [](const ShapePath& path) {
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        for (const auto& element : path)
            if (element.kind != PathElement::Kind::close) {
                left = std::min(left, element.to.x);
                right = std::max(right, element.to.x);
                top = std::min(top, element.to.y);
                bottom = std::max(bottom, element.to.y);
            }
        return std::vector<double>{left, top, right, bottom};
    };
    const auto base = bounds(ClaudeLogoShape::basePath());
    const auto placed = bounds(ClaudeLogoShape::chipPath(5, 7, 20, 10));
    const double scale = 10.0 / 24;
    EXPECT_NEAR(placed[0], 5 + base[0] * scale, 1e-9);
    EXPECT_NEAR(placed[1], 7 + base[1] * scale, 1e-9);
    EXPECT_NEAR(placed[2], 5 + base[2] * scale, 1e-9);
    EXPECT_NEAR(placed[3], 7 + base[3] * scale, 1e-9);
}

} // namespace
} // namespace vidav
