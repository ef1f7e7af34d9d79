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

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vidav {
namespace {

/// tint2, the panel with a system tray, on the view tests' display for as long as it lives.
class Tint2 {
public:
    Tint2() {
        std::vector<std::string> environment{"DISPLAY=" + testing::viewTestDisplay().name()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::string_view(*entry).rfind("DISPLAY=", 0) != 0)
                environment.emplace_back(*entry);
        }
        std::vector<char*> env;
        for (std::string& entry : environment)
            env.push_back(entry.data());
        env.push_back(nullptr);
        char program[] = "tint2";
        char* argv[] = {program, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, program, &actions, nullptr, argv, env.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Tint2() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Tint2(const Tint2&) = delete;
    Tint2& operator=(const Tint2&) = delete;

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
};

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

    Tint2 tint2;
    ASSERT_TRUE(tint2.started());
    ASSERT_TRUE(QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000));
    // The item embeds itself in the tray that appeared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller.trayIcon()->geometry().isEmpty(); }, 20000));
    const QRect where = controller.trayIcon()->geometry();
    EXPECT_GT(where.width(), 0);
    EXPECT_EQ(controller.trayIcon()->toolTip(), "Quillmere");
    QTest::qWait(200);
    const QString shot = QString::fromStdString(
        (testing::ViewTestHost::screenshotsFolder() / "status-item-in-tint2.png").string());
    const std::string command =
        "DISPLAY=" + testing::viewTestDisplay().name() + " import -window root '" + shot.toStdString() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);

    settings.setValue("hideWhenNoSession", false);
    controller.syncVisibility();
    EXPECT_EQ(controller.trayIcon(), nullptr);
}

} // namespace
} // namespace vidav
