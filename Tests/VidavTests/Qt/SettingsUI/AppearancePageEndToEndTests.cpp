// The built application on a private desktop, its Appearance page used as a new user would: with a session
// the real bridge reported working, "Clean" narrows the real zidize at once, the width slider pulled to its
// end widens it, a custom height makes it another height; the settings file keeps all three and the panel
// comes back as set after a restart.
#include "../../HookServer/HookServerHarness.h"
#include "SettingsTreeDesktop.h"
#include "TestSupport.h"
#include "Tests/VidavTests/Qt/Support/RealAppDesktop.h"
#include "ZovirOrez/Support/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class AppearancePageEndToEnd : public testing::SettingsTreeDesktop {
protected:
    void openAppearance(const std::string& prefix) {
        ASSERT_NO_FATAL_FAILURE(openSettings(prefix));
        ASSERT_NO_FATAL_FAILURE(reportWorking());
        ASSERT_TRUE(openPage(settings, "Appearance")) << titleOf(settings);
    }
    /// A session the real bridge reports working, as Claude Code's hooks run it.
    void reportWorking() {
        for (const std::string event :
             {R"("SessionStart","source":"startup")", R"("UserPromptSubmit","prompt":"go")"}) {
            testing::BridgeChild hook({"--source", "claude"},
                                      R"({"hook_event_name":)" + event +
                                          R"(,"session_id":"e2e-look","cwd":"/tmp"})");
            ASSERT_TRUE(testing::waitForLooking([&] { return hook.exited(); }, 30s)) << event;
        }
    }
    /// The zidize's drawn box at the top of the screen: its right edge on the second row and its bottom at
    /// the screen's centre column, once two looks in a row agree and it is as `wanted` (when given) asks:
    /// a box that springs to a size can show one frame of the spring twice on a loaded machine.
    QRect zidize(const std::string& name, const std::function<bool(const QRect&)>& wanted = {}) {
        QRect last(-1, -1, 0, 0);
        QRect now;
        testing::waitForLooking(
            [&] {
                const QImage image = shot(name);
                if (image.isNull())
                    return false;
                const QRgb desktopColour = image.pixel(2, image.height() / 2);
                const int right = panelRightEdge(image, 2);
                int bottom = -1;
                for (int y = 0; y < 120 && image.pixel(image.width() / 2, y) != desktopColour; ++y)
                    bottom = y;
                const QRect seen(QPoint(image.width() - right, 0), QPoint(right, bottom));
                const bool settled = seen == last;
                last = seen;
                now = seen;
                return settled && right > 0 && (!wanted || wanted(seen));
            },
            30s);
        return now;
    }
};

TEST_F(AppearancePageEndToEnd, CleanWidthAndHeightReachTheRealPanelAtOnceAndOutliveARestart) {
    ASSERT_NO_FATAL_FAILURE(openAppearance("appearance-e2e"));
    const QRect detailed = zidize("appearance-e2e-detailed");
    ASSERT_GT(detailed.width(), 0);

    ASSERT_NO_FATAL_FAILURE(clickNode("Clean", "button"));
    ASSERT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['showToolStatus'] is False"); }, 30s));
    QRect clean;
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return (clean = zidize("appearance-e2e-clean")).width() < detailed.width(); }, 30s))
        << detailed.width() << " then " << clean.width();

    // The width slider pulled to its right end.
    const auto slider = named("Zidize width", "slider");
    ASSERT_TRUE(slider.has_value()) << dump();
    ASSERT_TRUE(bringIntoView("Zidize width", "slider").has_value());
    const auto placed = named("Zidize width", "slider");
    clickAt(QPoint(placed->x + placed->width - 2, placed->y + placed->height / 2));
    ASSERT_TRUE(testing::waitForLooking(
        [&] { return settingsSay("assert d['collapsedWidthScale']>=145 and d['collapsedWidthScale']<=150"); },
        30s));
    QRect wide;
    EXPECT_TRUE(testing::waitForLooking(
        [&] { return (wide = zidize("appearance-e2e-wide")).width() > clean.width(); }, 30s))
        << clean.width() << " then " << wide.width();

    // A custom height, picked from the height picker and pulled to the slider's top end.
    ASSERT_NO_FATAL_FAILURE(clickNode("Zidize height", "combo"));
    ASSERT_TRUE(testing::waitForLooking([&] { return onScreen("Custom height"); }, 30s)) << dump();
    const auto item =
        find([](const AccessibleNode& node) { return node.name == "Custom height" && node.showing; });
    clickAt(QPoint(item->x + item->width / 2, item->y + item->height / 2));
    ASSERT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['notchHeightMode']=='custom'"); }, 30s));
    ASSERT_TRUE(bringIntoView("Height", "slider").has_value()) << dump();
    const auto height = named("Height", "slider");
    clickAt(QPoint(height->x + height->width - 2, height->y + height->height / 2));
    ASSERT_TRUE(
        testing::waitForLooking([&] { return settingsSay("assert d['customNotchHeight']>=58"); }, 30s));
    shot("appearance-e2e-set");
    // A zidize this tall reaches the window's frame: the window goes before the zidize is measured.
    desktop.run("xdotool windowunmap --sync " + settings);
    const QRect tall =
        zidize("appearance-e2e-tall", [](const QRect& seen) { return std::abs(seen.height() - 60) <= 3; });
    EXPECT_GT(tall.height(), wide.height() + 10) << wide.height() << " then " << tall.height();
    EXPECT_NEAR(tall.height(), 60, 3);

    // Quit and start again: the panel comes back as it was set.
    desktop.stopClient(app);
    app = -1;
    const std::size_t peeksBefore = testing::launchPeeksOver();
    EXPECT_TRUE(settingsSay("assert d['showToolStatus'] is False and d['notchHeightMode']=='custom'"));
    // The card comes back from the sessions file, so the panel starts on its zidize, not on the idle bar.
    std::vector<std::string> command{"env", "QT_QPA_PLATFORM=xcb"};
    const auto environment = accessibility.environment();
    command.insert(command.end(), environment.begin(), environment.end());
    ::vidav::testing::markFirstRunSeenInThisHome();
    command.push_back(testing::paths::app);
    app = desktop.startClient(command);
    ASSERT_GT(app, 0);
    ASSERT_NO_FATAL_FAILURE(reportWorking());
    // A launch with a kept card first opens the list a moment to show it: the zidize is the one the panel
    // comes back to once that peek is over.
    ASSERT_TRUE(testing::waitForLooking([&] { return testing::launchPeeksOver() > peeksBefore; }, 60s))
        << testing::readFile(Logger::standardFilePath());
    // As wide as 150 % makes it (the writing caret of a live turn may add a few pixels) and as tall as set.
    const auto comesBack = [&](const QRect& seen) {
        return seen.width() > clean.width() + (wide.width() - clean.width()) / 2 &&
               std::abs(seen.height() - tall.height()) <= 3;
    };
    const QRect again = zidize("appearance-e2e-again", comesBack);
    EXPECT_GT(again.width(), clean.width() + (wide.width() - clean.width()) / 2)
        << clean.width() << " " << again.width();
    EXPECT_NEAR(again.height(), tall.height(), 3);
}

} // namespace
} // namespace vidav
