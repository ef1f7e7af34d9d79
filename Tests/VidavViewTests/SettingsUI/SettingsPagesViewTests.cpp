// The General, Focus, Notifications and Labs pages in a real settings window on the test display: each page's
// first run as a person sees it (and a PNG of it), Deutsch picked from the language box with the real pointer
// and keys retitling the window and relabelling the page at once, the login switch writing a valid autostart
// entry and going back to off when the entry cannot be written, stored values no option offers selecting
// nothing, the last focus kind held on, the reminder and quiet rows with the real quiet state, and the beta
// switch greyed without an updater.
#include "PrivateSessionBus.h"
#include "SettingsWindowViewFixture.h"
#include "TestSupport.h"
#include "Vidav/Qt/SettingsUI/QmlGeneralPage.h"
#include "Vidav/Settings/SettingsManager.h"
#include "Vidav/Visibility/DesktopQuietState.h"
#include "Vidav/Visibility/QuietState.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vidav {
namespace {

using namespace std::chrono_literals;

class SettingsPagesView : public testing::SettingsWindowView {
protected:
    SettingsPagesView() {
        // The pages change the one language the whole application follows; the window follows it too.
        windowLanguage = &L10n::shared();
        ::setenv("LANGUAGE", "en", 1);
        L10n::shared().setLanguage("system");
        SettingsManager::registerDefaults(*settings);
        controller.setQuietState(&quiet);
        std::filesystem::remove_all(SettingsManager::autostartEntryPath().parent_path());
    }
    ~SettingsPagesView() override {
        // The pages follow the quiet state: they go before it.
        host.closeWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller.setQuietState(nullptr);
        L10n::shared().setLanguage("system");
        std::filesystem::remove_all(SettingsManager::autostartEntryPath().parent_path());
    }

    QuietState::Services quietServices() {
        QuietState::Services services;
        services.clock = [this] { return now; };
        services.readFile = [this](const std::filesystem::path&) {
            ++focusReads;
            return std::optional<std::string>{};
        };
        services.readScreenCast = [] { return QuietState::SourceReading{}; };
        services.focusAssertionsPath = "/nowhere/Assertions.json";
        return services;
    }

    bool openOn(const char* page, const QString& item) {
        if (!openAndShown())
            return false;
        host.view()->select(page);
        return until([&] { return one(item) != nullptr; });
    }
    QString boxText(const QString& picker) const {
        QQuickItem* box = one(picker + "Box");
        return box ? box->property("displayText").toString() : QString("<no %1>").arg(picker);
    }
    QQuickItem* toggle(const QString& row) const { return one(row + "Switch"); }
    bool checked(const QString& row) const {
        QQuickItem* found = toggle(row);
        return found != nullptr && found->property("checked").toBool();
    }
    bool usable(const QString& row) const {
        QQuickItem* found = toggle(row);
        return found != nullptr && found->isEnabled();
    }
    /// One frame drawn from now.
    void drawnOnce() const { ASSERT_TRUE(testing::frameDrawnFromNow(host.window())); }
    /// Scrolls the page `page` until `item` is in its window.
    void show(const QString& page, QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        QQuickItem* flickable = one(page);
        ASSERT_NE(flickable, nullptr);
        drawnOnce();
        const QPointF top = item->mapToItem(flickable, QPointF(0, 0));
        if (top.y() < 0 || top.y() + item->height() > flickable->height()) {
            const qreal at = top.y() + flickable->property("contentY").toReal();
            const qreal most =
                std::max<qreal>(0, flickable->property("contentHeight").toReal() - flickable->height());
            flickable->setProperty("contentY", std::clamp<qreal>(at - 40, 0, most));
            drawnOnce();
        }
    }
    /// Opens `picker`'s list with a click and moves `down` rows from the chosen one with the keyboard (up
    /// for a negative count), then takes the row.
    void pick(const QString& page, const QString& picker, int down) {
        QQuickItem* box = one(picker + "Box");
        ASSERT_NO_FATAL_FAILURE(show(page, box));
        click(box);
        ASSERT_TRUE(until([&] { return box->property("down").toBool(); })) << picker.toStdString();
        std::string keys = "xdotool key --delay 60";
        for (int row = 0; row < std::abs(down); ++row)
            keys += down > 0 ? " Down" : " Up";
        desktop.run(keys + " Return");
        ASSERT_TRUE(until([&] { return !box->property("down").toBool(); }));
    }
    /// What the window shows once the switches' handles have moved to where the model put them.
    void grab(const std::string& name) const {
        QTest::qWait(400);
        testing::grabAs(host.window(), name);
    }

    testing::ScopedVariable language{"LANGUAGE"};
    TimePoint now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 29} + 23h;
    int focusReads = 0;
    QuietState quiet{queue, *settings, quietServices()};
};

TEST_F(SettingsPagesView, GeneralShowsItsFirstRunAndDeutschFromTheBoxRelabelsEverythingAtOnce) {
    ASSERT_TRUE(openOn("general", "generalPage"));
    EXPECT_EQ(host.window()->title(), "General");
    EXPECT_EQ(boxText("generalLanguage"), "System");
    EXPECT_EQ(boxText("generalDisplay"), "Auto");
    EXPECT_FALSE(checked("generalLaunchAtLogin"));
    EXPECT_FALSE(checked("generalHorizontalDrag"));
    EXPECT_TRUE(checked("generalAvoidIcons"));
    const QStringList displays = one("generalDisplayBox")->property("model").toStringList();
    ASSERT_EQ(displays.size(), QGuiApplication::screens().size() + 1);
    EXPECT_EQ(displays.at(1).toStdString(),
              GeneralPage::screenLabel(QmlGeneralPage::qtScreens().front(), L10n::shared()));
    grab("settings-general-page");

    // Deutsch, four rows below System, picked with the pointer and the keys.
    ASSERT_NO_FATAL_FAILURE(pick("generalPage", "generalLanguage", 4));
    ASSERT_TRUE(until([&] { return host.window()->title() == "Allgemein"; }))
        << host.window()->title().toStdString();
    EXPECT_EQ(settings->storedValue("appLanguage"), JSONValue("de"));
    EXPECT_EQ(headerTitle(), "Allgemein");
    EXPECT_EQ(boxText("generalLanguage"), "Deutsch") << "the language names stay as they are";
    EXPECT_EQ(one("generalLanguage")->property("label").toString(), "Sprache");
    EXPECT_EQ(boxText("generalDisplay"), "Automatisch");
    EXPECT_EQ(one("sidebarRow-notifications")->property("title").toString(), "Mitteilungen");
    grab("settings-general-german");

    // System, back at the top, stores itself.
    ASSERT_NO_FATAL_FAILURE(pick("generalPage", "generalLanguage", -4));
    ASSERT_TRUE(until([&] { return host.window()->title() == "General"; }));
    EXPECT_EQ(settings->storedValue("appLanguage"), JSONValue("system"));
}

TEST_F(SettingsPagesView, TheLoginSwitchWritesAValidEntryAndShowsOffWhenItCannot) {
    ASSERT_TRUE(openOn("general", "generalPage"));
    const std::filesystem::path entry = SettingsManager::autostartEntryPath();
    click(toggle("generalLaunchAtLogin"));
    ASSERT_TRUE(until([&] { return checked("generalLaunchAtLogin"); }));
    ASSERT_TRUE(std::filesystem::is_regular_file(entry));
    const std::string validate = "desktop-file-validate '" + entry.string() + "' 2>&1";
    EXPECT_EQ(desktop.run(validate + "; echo rc=$?"), "rc=0\n") << testing::readFile(entry);
    grab("settings-general-login-on");

    click(toggle("generalLaunchAtLogin"));
    ASSERT_TRUE(until([&] { return !checked("generalLaunchAtLogin"); }));
    EXPECT_FALSE(std::filesystem::exists(entry));

    // The autostart folder cannot be made: the flip does not hold, and no dialog comes.
    std::filesystem::remove_all(entry.parent_path());
    testing::writeFile(entry.parent_path(), "in the way");
    const auto windows = QGuiApplication::topLevelWindows().size();
    click(toggle("generalLaunchAtLogin"));
    drawnOnce();
    QTest::qWait(300);
    EXPECT_FALSE(checked("generalLaunchAtLogin"));
    EXPECT_FALSE(SettingsManager::launchAtLogin());
    EXPECT_EQ(QGuiApplication::topLevelWindows().size(), windows);
    std::filesystem::remove(entry.parent_path());

    // Dragging off puts the offset back to the middle.
    click(toggle("generalHorizontalDrag"));
    ASSERT_TRUE(until([&] { return settings->boolean("allowHorizontalDrag") == true; }));
    settings->setValue("panelHorizontalOffset", 75.0);
    click(toggle("generalHorizontalDrag"));
    ASSERT_TRUE(until([&] { return settings->number("panelHorizontalOffset") == 0.0; }));
    EXPECT_FALSE(checked("generalHorizontalDrag"));
}

TEST_F(SettingsPagesView, StoredChoicesNoOptionOffersSelectNothingAndStay) {
    settings->setValue("displayChoice", "screen_9");
    settings->setValue("archiveRetentionHours", 12);
    settings->setValue("reminderDelayMinutes", 7);
    ASSERT_TRUE(openOn("general", "generalPage"));
    EXPECT_EQ(boxText("generalDisplay"), "");
    EXPECT_EQ(one("generalDisplayBox")->property("currentIndex").toInt(), -1);
    L10n::shared().setLanguage("xx");
    ASSERT_TRUE(until([&] { return boxText("generalLanguage").isEmpty(); }))
        << boxText("generalLanguage").toStdString();
    L10n::shared().setLanguage("system");

    host.view()->select("focus");
    ASSERT_TRUE(until([&] { return one("focusPage") != nullptr; }));
    EXPECT_EQ(boxText("focusRetention"), "");
    host.view()->select("notifications");
    ASSERT_TRUE(until([&] { return one("notificationsPage") != nullptr; }));
    EXPECT_EQ(boxText("notificationsReminder"), "");
    EXPECT_NE(one("notificationsReminderInclude"), nullptr) << "7 minutes is a delay";
    EXPECT_EQ(settings->storedValue("displayChoice"), JSONValue("screen_9"));
    EXPECT_EQ(settings->storedValue("archiveRetentionHours"), JSONValue(12));
    EXPECT_EQ(settings->storedValue("reminderDelayMinutes"), JSONValue(7));
}

TEST_F(SettingsPagesView, FocusHoldsTheLastKindOnAndStoresTheRetentionPicked) {
    ASSERT_TRUE(openOn("focus", "focusPage"));
    EXPECT_EQ(host.window()->title(), "Focus & Filters");
    for (const char* chip : {"panelChipPending", "panelChipIdle", "panelChipDone", "panelChipParked"})
        EXPECT_TRUE(checked(QString("focusSwitch-") + chip)) << chip;
    EXPECT_EQ(boxText("focusRetention"), "1 week");
    grab("settings-focus-page");

    QQuickItem* priority = toggle("focusSwitch-panelFocusShowsPriority");
    ASSERT_NO_FATAL_FAILURE(show("focusPage", priority));
    click(priority);
    ASSERT_TRUE(until([&] { return !usable("focusSwitch-panelFocusShowsWorking"); }));
    EXPECT_TRUE(usable("focusSwitch-panelFocusShowsPending"));
    EXPECT_TRUE(usable("focusSwitch-panelFocusShowsPriority"));
    click(toggle("focusSwitch-panelFocusShowsWorking"));
    drawnOnce();
    EXPECT_TRUE(checked("focusSwitch-panelFocusShowsWorking")) << "greyed: a click does nothing";
    grab("settings-focus-only-working");
    click(toggle("focusSwitch-panelFocusShowsPending"));
    ASSERT_TRUE(until([&] { return usable("focusSwitch-panelFocusShowsWorking"); }));
    EXPECT_EQ(settings->boolean("panelFocusShowsPending"), true);

    // "Never", the last row, three below "1 week".
    ASSERT_NO_FATAL_FAILURE(pick("focusPage", "focusRetention", 3));
    ASSERT_TRUE(until([&] { return settings->integer("archiveRetentionHours") == 0; }));
    EXPECT_EQ(boxText("focusRetention"), "Never");
}

// The desktop's own readers on a bus of the test's own, on a desktop that is not GNOME: with no notification
// server the note says the state cannot be read; with one that inhibits, arriving on the page reads it and
// the page says it is quiet for that reason.
TEST_F(SettingsPagesView, NotificationsSayWhetherTheDesktopsDoNotDisturbCanBeRead) {
    testing::PrivateSessionBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon did not start";
    const testing::ScopedVariable desktopName{"XDG_CURRENT_DESKTOP"};
    ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    settings->setValue("quietWhileFocus", true);
    QuietState desktopQuiet(queue, *settings, DesktopQuietState::services());
    desktopQuiet.start();
    controller.setQuietState(&desktopQuiet);
    const auto arrive = [&] {
        host.view()->select("general");
        ASSERT_TRUE(until([&] { return one("notificationsPage") == nullptr; }));
        host.view()->select("notifications");
        ASSERT_TRUE(until([&] { return one("notificationsPage") != nullptr; }));
    };

    ASSERT_TRUE(openOn("notifications", "notificationsPage"));
    ASSERT_NE(one("quietFocusAccessNote"), nullptr);
    EXPECT_EQ(one("quietFocusAccessNote")->property("text").toString().toStdString(),
              "This desktop's do-not-disturb state cannot be read. Without it, sound stays on.");
    EXPECT_EQ(one("quietNow"), nullptr);
    grab("settings-notifications-no-notification-server");

    testing::TestChild server = bus.standIn("notifications-stub.py");
    ASSERT_TRUE(server.running()) << "the stand-in did not start";
    ASSERT_TRUE(server.carryOut("inhibit"));
    desktopQuiet.recompute();
    ASSERT_NO_FATAL_FAILURE(arrive());
    EXPECT_TRUE(until([&] { return one("quietFocusAccessNote") == nullptr; }));
    ASSERT_TRUE(until([&] { return one("quietNow") != nullptr; }));
    EXPECT_EQ(one("quietNow")->property("text").toString().toStdString(),
              "Quiet right now \u2014 do not disturb is on");
    ASSERT_NO_FATAL_FAILURE(show("notificationsPage", one("quietNow")));
    grab("settings-notifications-server-inhibits");

    // The pages follow the quiet state: they go before it.
    host.closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller.setQuietState(&quiet);
}

TEST_F(SettingsPagesView, NotificationsShowTheReminderRowsAndTheQuietStateLive) {
    ASSERT_TRUE(openOn("notifications", "notificationsPage"));
    EXPECT_GE(focusReads, 1) << "arriving reads the do-not-disturb source";
    EXPECT_EQ(boxText("notificationsCompletion"), "Open the panel for 5 seconds");
    EXPECT_EQ(boxText("notificationsReminder"), "Off");
    EXPECT_EQ(one("notificationsReminderInclude"), nullptr);
    EXPECT_EQ(one("quietHoursTimes"), nullptr);
    EXPECT_NE(one("quietFocusAccessNote"), nullptr) << "unreadable, the switch off";
    if (one("quietFocusAccessNote") != nullptr) {
        EXPECT_EQ(
            one("quietFocusAccessNote")->property("text").toString().toStdString(),
            "This desktop's do-not-disturb state cannot be read: turning this on would not quiet sound.");
    }
    ASSERT_NE(one("quietScreenSharedNote"), nullptr);
    EXPECT_EQ(
        one("quietScreenSharedNote")->property("text").toString().toStdString(),
        "This desktop's screencasts cannot be read: only apps like Zoom, Teams, Skype, OBS and Kazam are "
        "seen, a guess that can be wrong.");
    EXPECT_EQ(one("quietNow"), nullptr);
    EXPECT_TRUE(checked("notificationsSwitch-autoOpenOnQuestion"));
    grab("settings-notifications-page");

    // 10 minutes, two rows below Off, shows the include switches with their defaults.
    ASSERT_NO_FATAL_FAILURE(pick("notificationsPage", "notificationsReminder", 2));
    ASSERT_TRUE(until([&] { return one("notificationsReminderInclude") != nullptr; }));
    EXPECT_EQ(settings->integer("reminderDelayMinutes"), 10);
    EXPECT_TRUE(checked("notificationsSwitch-reminderIncludeNeedsYou"));
    EXPECT_FALSE(checked("notificationsSwitch-reminderIncludeCompleted"));

    // Quiet hours switched on at 23:00: the fields show 22:00 to 08:00 and the line says why it is quiet.
    QQuickItem* hours = toggle("notificationsSwitch-quietHoursEnabled");
    ASSERT_NO_FATAL_FAILURE(show("notificationsPage", hours));
    click(hours);
    ASSERT_TRUE(until([&] { return one("quietNow") != nullptr; }));
    EXPECT_EQ(one("quietNow")->property("text").toString().toStdString(),
              "Quiet right now \u2014 quiet hours");
    EXPECT_EQ(one("quietTime-quietHoursStart-hour")->property("value").toInt(), 22);
    EXPECT_EQ(one("quietTime-quietHoursEnd-hour")->property("value").toInt(), 8);
    EXPECT_EQ(one("quietTime-quietHoursEnd-minute")->property("displayText").toString(), "00");

    // One step down of the end's hour by the keyboard stores 07:00.
    QQuickItem* endHour = one("quietTime-quietHoursEnd-hour");
    ASSERT_NO_FATAL_FAILURE(show("notificationsPage", endHour));
    click(endHour);
    ASSERT_TRUE(until([&] { return endHour->hasActiveFocus(); }));
    desktop.run("xdotool key Down");
    ASSERT_TRUE(until([&] { return settings->integer("quietHoursEnd") == 420; }));
    ASSERT_NO_FATAL_FAILURE(show("notificationsPage", one("quietNow")));
    grab("settings-notifications-quiet");

    // German relabels the option texts and the quiet line.
    L10n::shared().setLanguage("de");
    ASSERT_TRUE(until([&] { return boxText("notificationsReminder") == "10 Min."; }));
    EXPECT_EQ(one("quietNow")->property("text").toString().toStdString(), "Gerade stumm \u2014 Ruhezeit");
}

TEST_F(SettingsPagesView, LabsShowsTheStoredBetaChoiceGreyedWithoutAnUpdater) {
    settings->setValue("betaUpdates", true);
    ASSERT_TRUE(openOn("labs", "labsPage"));
    EXPECT_EQ(host.window()->title(), "Labs");
    EXPECT_TRUE(checked("labsBetaUpdates"));
    EXPECT_FALSE(usable("labsBetaUpdates"));
    ASSERT_NE(one("labsUnavailable"), nullptr);
    EXPECT_EQ(one("labsUnavailable")->property("text").toString(), "This build cannot check for updates.");
    click(toggle("labsBetaUpdates"));
    drawnOnce();
    EXPECT_EQ(settings->storedValue("betaUpdates"), JSONValue(true));
    grab("settings-labs-page");
}

} // namespace
} // namespace vidav
