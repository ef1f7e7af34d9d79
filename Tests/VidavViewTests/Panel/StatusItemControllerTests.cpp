// The tray item over a real X display: following the setting, its menu, its actions, and a real tray host
// (tint2) that is there from the start or starts later.
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Panel/StatusItemController.h"
#include "ViewTestHost.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace vidav {
namespace {

struct Recorded {
    int settings = 0;
    int quits = 0;
};

class StatusItemControllerTests : public ::testing::Test {
protected:
    InMemorySettingsBackend settings;
    ManualMainQueue mainQueue;
    Recorded recorded;
    StatusItemController controller{
        settings, mainQueue, {[this] { ++recorded.settings; }, [this] { ++recorded.quits; }}};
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
    settings.setValue("hideWhenNoSession", true);
    ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
    controller.syncVisibility();
    ASSERT_NE(controller.trayIcon(), nullptr);
    EXPECT_TRUE(controller.trayIcon()->geometry().isEmpty());

    // tint2, a panel with a system tray, starts after the item was made.
    testing::XvfbDisplay& display = testing::viewTestDisplay();
    const pid_t tint2 = display.startClient({"tint2"});
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));
    // The item embeds itself in the tray that appeared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.trayIcon()->geometry().isEmpty(); }, 20000));
    const QRect where = controller.trayIcon()->geometry();
    EXPECT_GT(where.width(), 0);
    EXPECT_EQ(controller.trayIcon()->toolTip(), "Quillmere");
    QTest::qWait(200);
    const QString shot = QString::fromStdString(
        (testing::ViewTestHost::screenshotsFolder() / "status-item-in-tint2.png").string());
    EXPECT_TRUE(display.run("import -window root '" + shot.toStdString() + "'"));

    settings.setValue("hideWhenNoSession", false);
    controller.syncVisibility();
    EXPECT_EQ(controller.trayIcon(), nullptr);
    display.stopClient(tint2);
}

} // namespace
} // namespace vidav
