// The settings window in a real window on the test display with a window manager: the sidebar's rows in group
// order, typing narrows them while the detail stays, a click switches page and title, a language change
// retitles, a close followed by a show builds a fresh window on General, the sidebar's foot shows the
// zidize's mascot through the real mascot view, its menu choosing another, and every page opens and closes
// without a word from QML.
#include "QtWarningLog.h"
#include "SettingsWindowViewFixture.h"
#include "Vidav/DeskWindow/PanelBottomEdge.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"

#include <gtest/gtest.h>

#include <QScreen>
#include <QtGlobal>

#include <optional>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::grabAs;
using testing::itemsNamed;
using testing::SettingsWindowView;

TEST_F(SettingsWindowView, SearchNarrowsTheSidebarAClickSwitchesThePageAndTheLanguageRetitles) {
    ASSERT_TRUE(openAndShown());
    QQuickWindow* window = host.window();
    EXPECT_EQ(window->title(), "General");
    EXPECT_EQ(window->size(), QSize(640, 680)) << "half the 1280 × 800 screen's width, 85 % of its height";
    EXPECT_EQ(window->minimumSize(), QSize(512, 400));
    EXPECT_EQ(headerTitle(), "General");
    const std::vector<std::string> groupOrder{"general",       "mascots", "appearance", "behavior", "focus",
                                              "notifications", "sound",   "shortcuts",  "virare",   "agents",
                                              "usage",         "remote",  "labs",       "about"};
    EXPECT_EQ(rowPages(), groupOrder);
    EXPECT_FALSE(grabAs(window, "settings-general").isNull());

    // Typing in the search field with the real keyboard narrows the rows; the detail keeps General.
    const auto fields = itemsNamed(window->contentItem(), "settingsSearchField");
    ASSERT_EQ(fields.size(), 1u);
    click(fields.front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fields.front()->hasActiveFocus(); }, 10000));
    desktop.run("xdotool type --delay 20 sound");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return rowPages() == std::vector<std::string>{"sound", "virare"};
        },
        10000))
        << rowPages().size();
    EXPECT_EQ(headerTitle(), "General");
    EXPECT_EQ(window->title(), "General");
    grabAs(window, "settings-search-sound");

    // A click on a row selects its page: the header and the title follow.
    const auto soundRow = itemsNamed(window->contentItem(), "sidebarRow-sound");
    ASSERT_EQ(soundRow.size(), 1u);
    click(soundRow.front());
    ASSERT_TRUE(QTest::qWaitFor([&] { return headerTitle() == "Sound"; }, 10000)) << headerTitle();
    EXPECT_EQ(window->title(), "Sound");
    EXPECT_EQ(itemsNamed(window->contentItem(), "soundPage").size(), 1u);
    grabAs(window, "settings-sound");

    // The language changes while the window is open: title, header and rows in French, the page kept.
    l10n.setLanguage("fr");
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->title() == "Son"; }, 10000))
        << window->title().toStdString();
    EXPECT_EQ(headerTitle(), "Son");
    grabAs(window, "settings-sound-french");
}

TEST_F(SettingsWindowView, ClosingAndShowingAgainBuildsAFreshWindowOnGeneral) {
    ASSERT_TRUE(openAndShown());
    host.view()->select("labs");
    host.view()->setSearchText("lab");
    std::vector<int> resumed;
    controller.whenClosed([&] { resumed.push_back(1); });
    QQuickWindow* first = host.window();
    controller.show();
    EXPECT_EQ(host.window(), first) << "a second show fronts the open window";

    host.closeWindow();
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(host.window(), nullptr);
    queue.runPending();
    EXPECT_EQ(resumed, std::vector<int>{1});

    navigation.setRequestedPage(SettingsPage::remote);
    ASSERT_TRUE(openAndShown());
    EXPECT_EQ(host.window()->title(), "Remote") << "a pending request opens its page";
    EXPECT_EQ(host.view()->searchText(), "");
    grabAs(host.window(), "settings-reopened-remote");
}

TEST_F(SettingsWindowView, TheSidebarFootDrawsTheChosenMascotAndItsMenuChoosesAnother) {
    // The window's mascots ask the test's cast.
    const std::shared_ptr<void> stage =
        MascotStageHub::install({&queue, VidavClock::system(), nullptr, &cast, settings.get()});
    cast.setIdleSpecies("rodar-classic");
    ASSERT_TRUE(openAndShown());
    QQuickItem* mascot = one("footMascot");
    ASSERT_NE(mascot, nullptr);
    const auto figure = [&] { return mascot->property("figure").toMap(); };
    EXPECT_TRUE(figure().value("rodar").toBool()) << "the chosen Vodav, not an agent's icon";
    EXPECT_EQ(mascot->size(), QSizeF(21, 21));
    EXPECT_DOUBLE_EQ(mascot->opacity(), 0.7);
    QQuickItem* sidebar = one("sidebarCreatureFoot");
    ASSERT_NE(sidebar, nullptr);
    const QRectF foot = mascot->mapRectToScene(QRectF(0, 0, 21, 21));
    EXPECT_GT(foot.top(), host.window()->height() * 0.8) << "at the sidebar's foot";
    drawnOnce();
    grabAs(host.window(), "settings-sidebar-foot-vodav");

    // A click opens the menu above the foot: Automatic, the Vodav, then every collection's species.
    click(sidebar);
    QQuickItem* automatic = nullptr;
    ASSERT_TRUE(until([&] { return (automatic = one("footOption:")) != nullptr; }));
    const auto options = itemsNamed(host.window()->contentItem(), "footOption:");
    ASSERT_GT(options.size(), 3u);
    EXPECT_EQ(automatic->property("text").toString(), "Automatic");
    EXPECT_EQ(options[1]->objectName(), "footOption:rodar-classic");
    EXPECT_TRUE(options[1]->property("checked").toBool());
    const QString species = options[2]->objectName().mid(QString("footOption:").size());
    // Each collection's species under its heading, which chooses nothing.
    QQuickItem* heading = one("footSection:Celestial");
    ASSERT_NE(heading, nullptr);
    EXPECT_FALSE(heading->isEnabled());
    EXPECT_LT(heading->mapToScene(QPointF(0, 0)).y(), options[2]->mapToScene(QPointF(0, 0)).y());
    EXPECT_GT(heading->mapToScene(QPointF(0, 0)).y(), options[1]->mapToScene(QPointF(0, 0)).y());
    drawnOnce();
    grabAs(host.window(), "settings-sidebar-foot-menu");

    // Choosing a species stores it, and the foot draws it.
    click(options[2]);
    ASSERT_TRUE(until([&] { return figure().value("speciesId").toString() == species; }))
        << figure().value("speciesId").toString().toStdString();
    EXPECT_FALSE(figure().value("rodar").toBool());
    EXPECT_EQ(cast.idleSpeciesID(), species.toStdString());
    drawnOnce();
    grabAs(host.window(), "settings-sidebar-foot-species");
}

// An open panel reaching far down: the window, pushed below it, still stands wholly on the screen, the window
// manager's frame and title bar with it.
TEST_F(SettingsWindowView, TheWindowWithItsFrameStandsWhollyOnTheScreenBelowATallPanel) {
    struct TallPanel final : PanelBottomEdge {
        std::optional<double> bottom() const override { return 320; }
    } panel;
    host.setPanel(&panel);
    ASSERT_TRUE(openAndShown());
    QQuickWindow* window = host.window();
    const QRect screen = window->screen()->availableGeometry();
    // Where the X server has the window once it holds still, and the frame Qt knows by then.
    std::optional<QPoint> last;
    QPoint corner;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            drawnOnce();
            corner = screenCorner();
            const bool still = last == corner && window->frameMargins().top() > 0;
            last = corner;
            return still;
        },
        20000))
        << "the window never came to rest in its frame";
    const QMargins frame = window->frameMargins();
    const QRect outer(corner - QPoint(frame.left(), frame.top()), window->size().grownBy(frame));
    grabAs(window, "settings-below-a-tall-panel");
    EXPECT_TRUE(screen.contains(outer))
        << "frame " << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height()
        << " on a screen of " << screen.width() << "x" << screen.height();
    EXPECT_GE(window->height(), window->minimumHeight());
    host.closeWindow();
    host.setPanel(nullptr);
}

TEST_F(SettingsWindowView, EveryPageOpensAndTheWindowClosesWithoutAWarning) {
    const testing::QtWarningLog warnings;
    ASSERT_TRUE(openAndShown());
    for (const std::string& page : rowPages()) {
        host.view()->select(QString::fromStdString(page));
        ASSERT_TRUE(until([&] { return host.window()->title() == QString::fromStdString(headerTitle()); }))
            << page;
        // Long enough for the page's first layout, its timers of a frame and its deferred work.
        QTest::qWait(150);
    }
    host.closeWindow();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
    EXPECT_EQ(warnings.said(), std::vector<std::string>{});
}

} // namespace
} // namespace vidav
