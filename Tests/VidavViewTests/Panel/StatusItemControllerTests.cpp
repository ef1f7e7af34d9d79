// The tray item over a real X display: following the setting, its menu, its actions, and a real tray host
// (tint2) that is there from the start or starts later.
#include "ScreenImage.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/NotchIconButton.h"
#include "Vidav/Qt/Panel/StatusItemController.h"
#include "ViewTestHost.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {
namespace {

struct Recorded {
    int settings = 0;
    int quits = 0;
};

class StatusItemControllerTests : public ::testing::Test, public PanelButtonActions {
protected:
    void showSettings() override { ++recorded.settings; }
    void terminate() override { ++recorded.quits; }

    InMemorySettingsBackend settings;
    ManualMainQueue mainQueue;
    Recorded recorded;
    StatusItemController controller{settings, mainQueue, this};
};

TEST_F(StatusItemControllerTests, FollowsTheSettingWithOneItemAtMost) {
    controller.syncVisibility();
    EXPECT_EQ(controller.trayIcon(), nullptr);

    controller.startObserving();
    settings.setValue("hideWhenNoSession", true);
    EXPECT_EQ(controller.trayIcon(), nullptr); // the change is handled on the main queue
    mainQueue.runPending();
    QSystemTrayIcon* const shown = controller.trayIcon();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->toolTip(), "Quillmere");
    EXPECT_EQ(shown->contextMenu(), controller.menu());

    settings.setValue("hideWhenNoSession", true);
    mainQueue.runPending();
    controller.syncVisibility();
    EXPECT_EQ(controller.trayIcon(), shown);

    settings.setValue("hideWhenNoSession", false);
    mainQueue.runPending();
    EXPECT_EQ(controller.trayIcon(), nullptr);
    settings.setValue("hideWhenNoSession", false);
    mainQueue.runPending();
    EXPECT_EQ(controller.trayIcon(), nullptr);
}

TEST_F(StatusItemControllerTests, MenuIsTitledOnceAndItsEntriesAct) {
    L10n::shared().setLanguage("de");
    const QString settingsTitle = QString::fromStdString(L10n::shared()["settings_ellipsis"]);
    const QString quitTitle = QString::fromStdString(L10n::shared()["quit"]);
    QMenu* const menu = controller.menu();
    L10n::shared().setLanguage("en");
    EXPECT_EQ(controller.menu(), menu);
    const auto entries = menu->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), settingsTitle);
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), quitTitle);
    EXPECT_EQ(quitTitle, "Beenden");
    L10n::shared().setLanguage("system");

    entries[0]->trigger();
    EXPECT_EQ(recorded.settings, 0); // Settings… opens on the main queue
    mainQueue.runPending();
    EXPECT_EQ(recorded.settings, 1);
    entries[2]->trigger();
    EXPECT_EQ(recorded.quits, 1);
}

TEST_F(StatusItemControllerTests, ShowsInARealTrayAndWaitsForOneThatStartsLater) {
    std::vector<std::string> notices;
    StatusItemController watched(settings, mainQueue, nullptr,
                                 [&](std::string_view line) { notices.emplace_back(line); });
    settings.setValue("hideWhenNoSession", true);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    // No tray host: the item is kept all the same, and the missing host is told once, however often the
    // setting is synced or turned off and on again.
    watched.syncVisibility();
    watched.syncVisibility();
    settings.setValue("hideWhenNoSession", false);
    watched.syncVisibility();
    EXPECT_EQ(watched.trayIcon(), nullptr);
    settings.setValue("hideWhenNoSession", true);
    watched.syncVisibility();
    watched.syncVisibility();
    ASSERT_NE(watched.trayIcon(), nullptr);
    EXPECT_TRUE(watched.trayIcon()->geometry().isEmpty());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("No system tray"), std::string::npos) << notices[0];

    // tint2, a panel with a system tray, starts after the item was made. It waits up to 15 seconds for a
    // window manager to give the number of desktops; this desktop has none, so the test gives it, as one
    // would, and takes it back at the end.
    testing::XvfbDisplay& display = testing::viewTestDisplay();
    ASSERT_TRUE(display.run("xprop -root -f _NET_NUMBER_OF_DESKTOPS 32c -set _NET_NUMBER_OF_DESKTOPS 1"));
    const pid_t tint2 = display.startClient({"tint2"});
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));
    // The item embeds itself in the tray that appeared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !watched.trayIcon()->geometry().isEmpty(); }, 20000));
    QRect where = watched.trayIcon()->geometry();
    EXPECT_GT(where.width(), 0);
    EXPECT_EQ(watched.trayIcon()->toolTip(), "Quillmere");
    EXPECT_EQ(notices.size(), 1u);

    // What the screen shows there once the tray has drawn the item: the mark's three lamps, green, amber and
    // blue. The whole screen is read as X composes it; reading the item's own window would see the mark
    // before the tray shows it.
    QImage drawn;
    const auto shows = [](const QImage& image, auto test) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (test(image.pixelColor(x, y)))
                    return true;
        return false;
    };
    const auto hueNear = [](int wanted) {
        return [wanted](const QColor& colour) {
            return colour.hsvSaturation() > 100 && colour.value() > 120 &&
                   std::abs(colour.hsvHue() - wanted) < 25;
        };
    };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Read again at each look: the tray may first embed the item and only then move it into place.
            where = watched.trayIcon()->geometry();
            drawn = testing::screenImage(display, where);
            return shows(drawn, hueNear(145)) && shows(drawn, hueNear(40)) && shows(drawn, hueNear(212));
        },
        // A loaded desktop can take well over the usual second to have the tray draw what it embedded.
        60000))
        << "the tray shows no mark at " << where.x() << "," << where.y();
    const auto folder = testing::ViewTestHost::screenshotsFolder();
    std::filesystem::create_directories(folder);
    drawn.scaled(drawn.size() * 8, Qt::KeepAspectRatio, Qt::FastTransformation)
        .save(QString::fromStdString((folder / "status-item-mark-magnified.png").string()));
    EXPECT_FALSE(testing::keptScreenImage(display, folder / "status-item-in-tint2.png").isNull());

    settings.setValue("hideWhenNoSession", false);
    watched.syncVisibility();
    EXPECT_EQ(watched.trayIcon(), nullptr);
    display.stopClient(tint2);
    EXPECT_TRUE(display.run("xprop -root -remove _NET_NUMBER_OF_DESKTOPS"));
}

} // namespace
} // namespace vidav
