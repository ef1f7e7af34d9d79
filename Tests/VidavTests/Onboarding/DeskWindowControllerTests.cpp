// The desk window base over a recording window system: where the window goes, how its height follows the
// content, what a second show does, and the order of the closing steps and the waiters.
#include "RecordingDeskHost.h"
#include "Vidav/DeskWindow/DeskWindowController.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::RecordingDeskHost;

class WideDesk final : public DeskWindowController {
public:
    DeskSize contentSize() const override { return {580, 420}; }
    DeskAppearance windowAppearance() const override { return DeskAppearance::dark; }
    std::string windowTitleKey() const override { return "onboarding_title"; }
};

class DeskWindowControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        L10n::shared().setLanguage("en");
        desk.install(host, queue);
    }

    RecordingDeskHost host;
    ManualMainQueue queue;
    WideDesk desk;
};

TEST_F(DeskWindowControllerTest, OpensCentredBelowTheTopOfTheWorkArea) {
    desk.show();
    ASSERT_EQ(host.built.size(), 1u);
    EXPECT_EQ(host.built[0].contentSize, (DeskSize{580, 420}));
    EXPECT_EQ(host.built[0].appearance, DeskAppearance::dark);
    EXPECT_EQ(host.built[0].title, L10n::shared()["onboarding_title"]);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"regular", "build", "front"}));
    EXPECT_EQ(*host.frame, (DeskRect{(1440 - 580) / 2.0, 30 + 8, 580, 442}));

    // A second show only fronts it: nothing is built again and the window does not move.
    host.frame->x = 100;
    desk.show();
    EXPECT_EQ(host.built.size(), 1u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"regular", "build", "front", "regular", "front"}));
    EXPECT_EQ(host.frame->x, 100);
}

TEST_F(DeskWindowControllerTest, TheBaseLookIsALightWindowOnTheDeskColour) {
    DeskWindowController plain;
    plain.install(host, queue);
    plain.show();
    ASSERT_EQ(host.built.size(), 1u);
    EXPECT_EQ(host.built[0].contentSize, (DeskSize{480, 300}));
    EXPECT_EQ(host.built[0].appearance, DeskAppearance::light);
    const ThemeColor background = host.built[0].background;
    for (double channel : {background.red, background.green, background.blue})
        EXPECT_NEAR(channel, 0.97, 1e-9);
    EXPECT_EQ(background.alpha, 1);
}

TEST_F(DeskWindowControllerTest, HeightFollowsTheContentWithTheTopEdgeKept) {
    desk.show();
    const double top = host.frame->y;
    struct HeightCase {
        std::optional<DeskRect> screen;
        double asked;
        double content;
    };
    const std::vector<HeightCase> cases = {
        {DeskRect{0, 30, 1440, 870}, 500, 500},
        {DeskRect{0, 30, 1440, 870}, 2000, 870 - 80},
        {DeskRect{0, 30, 1440, 870}, 790, 790},
        {std::nullopt, 2000, 820},
        {std::nullopt, 300, 300},
    };
    for (const HeightCase& each : cases) {
        host.screen = each.screen;
        // Whether the window system keeps the top edge by itself or not.
        host.resizeShift = each.asked > 1000 ? 15 : 0;
        desk.setContentHeight(each.asked);
        EXPECT_EQ(host.frame->height - host.titleBar, each.content) << each.asked;
        EXPECT_EQ(host.frame->width, 580);
        EXPECT_EQ(host.frame->y, top) << "the top edge stays";
    }
    // A content that has not been laid out yet reports 0: the window keeps its height.
    desk.contentMeasured(0);
    EXPECT_EQ(host.frame->height - host.titleBar, 300);
    desk.contentMeasured(340);
    EXPECT_EQ(host.frame->height - host.titleBar, 340);
}

TEST_F(DeskWindowControllerTest, ATopMovedWithTheWindowManagersLaterAnswerIsPutBackOnce) {
    // A resize before the window is placed (where it was built) holds nothing against the placement.
    desk.show();
    host.frame->y = 0;
    desk.setContentHeight(400);
    desk.placeBelowMenuBar();
    desk.windowFrameChanged();
    const double top = host.frame->y;
    EXPECT_EQ(top, 30 + DeskWindowController::topInset);
    desk.setContentHeight(600);
    // The window manager answers after the resize has returned, its answer moving the top by the title bar.
    host.frame->y -= host.titleBar;
    desk.windowFrameChanged();
    EXPECT_EQ(host.frame->y, top);
    // A move after the answer is the user's, and stays.
    host.frame->y = top + 200;
    desk.windowFrameChanged();
    EXPECT_EQ(host.frame->y, top + 200);
    // An answer that kept the top ends the hold too.
    desk.setContentHeight(500);
    desk.windowFrameChanged();
    host.frame->y = top + 50;
    desk.windowFrameChanged();
    EXPECT_EQ(host.frame->y, top + 50);
}

TEST_F(DeskWindowControllerTest, TheWindowOpensBelowThePanelAndStaysOnTheScreen) {
    // The work area runs from 30 to 900; the window is 442 tall with its title bar.
    const struct {
        const char* name;
        std::optional<double> panel;
        double top;
    } cases[] = {
        {"no panel", std::nullopt, 30 + DeskWindowController::topInset},
        {"a panel that ends above the work area", 25, 30 + DeskWindowController::topInset},
        {"the expanded panel's window", 330, 330 + DeskWindowController::topInset},
        {"a panel too tall to open below", 600, 900 - 442},
    };
    for (const auto& each : cases) {
        host.panel = each.panel;
        desk.show();
        desk.placeBelowMenuBar();
        EXPECT_EQ(host.frame->y, each.top) << each.name;
        EXPECT_EQ(host.frame->x, (1440 - 580) / 2.0) << each.name;
    }
    // Opened below the expanded panel, a content that grows the window past the screen's bottom lifts it just
    // enough, no higher than the work area's top; one that shrinks again leaves it there.
    host.panel = 330;
    desk.show();
    desk.placeBelowMenuBar();
    desk.setContentHeight(700);
    EXPECT_EQ(host.frame->y, 900 - (700 + host.titleBar));
    desk.setContentHeight(300);
    EXPECT_EQ(host.frame->y, 900 - (700 + host.titleBar));
    desk.setContentHeight(2000);
    EXPECT_EQ(host.frame->y, 30 + 80 - host.titleBar) << "the tallest window ends on the screen too";
    // A window that would stand lower than the panel (the settings window, centred) stays where it is.
    const DeskRect area{0, 30, 1440, 870};
    EXPECT_EQ(DeskWindowController::clearOfPanel(area, 500, 215, 200), 215);
    EXPECT_EQ(DeskWindowController::clearOfPanel(area, 500, 215, 330), 338);
    EXPECT_EQ(DeskWindowController::clearOfPanel(area, 1000, 215, 330), 30) << "taller than the area";
}

TEST_F(DeskWindowControllerTest, WithoutAScreenTheWindowStaysWhereItIs) {
    host.screen = std::nullopt;
    desk.show();
    EXPECT_EQ(host.frame->x, 0);
    EXPECT_EQ(host.frame->y, 0);
    host.frame = DeskRect{40, 50, 580, 442};
    desk.placeBelowMenuBar();
    EXPECT_EQ(*host.frame, (DeskRect{40, 50, 580, 442}));
}

TEST_F(DeskWindowControllerTest, WaitersResumeInOrderAfterThePresenceIsRestored) {
    std::vector<std::string> order;
    desk.waitUntilClosed([&] { order.push_back("before any window"); });
    EXPECT_EQ(order, (std::vector<std::string>{"before any window"}));

    desk.show();
    desk.waitUntilClosed([&] { order.push_back("first"); });
    desk.whenClosed([&] { order.push_back("second"); });
    desk.close();
    EXPECT_EQ(host.calls.back(), "close");
    // The host tells of the close; the window is gone at once, the rest follows on a later turn.
    desk.windowWillClose();
    EXPECT_FALSE(desk.hasWindow());
    EXPECT_EQ(order.size(), 1u);
    host.calls.clear();
    queue.runPending();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"accessory"}));
    EXPECT_EQ(order, (std::vector<std::string>{"before any window", "first", "second"}));

    desk.waitUntilClosed([&] { order.push_back("after the close"); });
    EXPECT_EQ(order.back(), "after the close");
}

TEST_F(DeskWindowControllerTest, AnotherTitledWindowKeepsTheRegularPresence) {
    desk.show();
    bool resumed = false;
    desk.waitUntilClosed([&] { resumed = true; });
    host.otherTitledWindow = true;
    host.calls.clear();
    desk.windowWillClose();
    queue.runPending();
    EXPECT_TRUE(resumed);
    EXPECT_EQ(host.calls, std::vector<std::string>{});
}

TEST_F(DeskWindowControllerTest, AWindowOpenedBeforeTheClosingTurnKeepsItsOwnWaiters) {
    desk.show();
    int firstWindow = 0;
    int secondWindow = 0;
    desk.waitUntilClosed([&] { ++firstWindow; });
    desk.windowWillClose();
    desk.show();
    desk.waitUntilClosed([&] { ++secondWindow; });
    queue.runPending();
    EXPECT_EQ(firstWindow, 1);
    EXPECT_EQ(secondWindow, 0);
    EXPECT_EQ(host.built.size(), 2u);
    desk.windowWillClose();
    queue.runPending();
    EXPECT_EQ(secondWindow, 1);
}

TEST_F(DeskWindowControllerTest, AControllerGoneBeforeTheClosingTurnRunsNothing) {
    int resumed = 0;
    {
        WideDesk shortLived;
        shortLived.install(host, queue);
        shortLived.show();
        shortLived.waitUntilClosed([&] { ++resumed; });
        shortLived.windowWillClose();
    }
    queue.runPending();
    EXPECT_EQ(resumed, 0);
}

TEST(DeskWindowControllerAlone, ShowsNothingWithoutAWindowSystem) {
    DeskWindowController desk;
    desk.show();
    EXPECT_FALSE(desk.hasWindow());
    bool resumed = false;
    desk.waitUntilClosed([&] { resumed = true; });
    EXPECT_TRUE(resumed);
}

} // namespace
} // namespace vidav
