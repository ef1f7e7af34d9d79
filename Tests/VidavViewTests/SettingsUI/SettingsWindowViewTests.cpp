// The settings window in a real window on the test display with a window manager: the sidebar's rows in group
// order, typing narrows them while the detail stays, a click switches page and title, a language change
// retitles, and a close followed by a show builds a fresh window on General.
#include "TestPaths.h"
#include "Vidav/Creatures/CreatureCast.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Panel/CliIcons.h"
#include "Vidav/Qt/SettingsUI/QmlSettingsView.h"
#include "Vidav/Qt/SettingsUI/QtSettingsWindowHost.h"
#include "Vidav/SettingsUI/SettingsNavigation.h"
#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ViewTestHost.h"
#include "XvfbDisplay.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/MainQueue.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

/// Every visible item below `item` whose object name starts with `prefix`, top to bottom.
std::vector<QQuickItem*> itemsNamed(QQuickItem* item, const QString& prefix) {
    std::vector<QQuickItem*> found;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* each) {
        if (!each->isVisible())
            return;
        if (each->objectName().startsWith(prefix))
            found.push_back(each);
        for (QQuickItem* child : each->childItems())
            walk(child);
    };
    walk(item);
    std::sort(found.begin(), found.end(), [](QQuickItem* a, QQuickItem* b) {
        return a->mapToScene(QPointF(0, 0)).y() < b->mapToScene(QPointF(0, 0)).y();
    });
    return found;
}

class SettingsWindowView : public ::testing::Test {
protected:
    SettingsWindowView() {
        SettingsStore::setDefaultsOverride(settings);
        desktop.startWindowManager();
        engine.addImageProvider("cli-icon", new CliIconProvider);
        controller.install(host, queue);
    }
    ~SettingsWindowView() override {
        host.closeWindow();
        controller.uninstall();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsStore::setDefaultsOverride(nullptr);
    }

    std::vector<std::string> rowPages() const {
        std::vector<std::string> pages;
        for (QQuickItem* row : itemsNamed(host.window()->contentItem(), "sidebarRow-"))
            pages.push_back(row->objectName().mid(QString("sidebarRow-").size()).toStdString());
        return pages;
    }

    std::string headerTitle() const {
        const auto titles = itemsNamed(host.window()->contentItem(), "settingsPageTitle");
        return titles.empty() ? std::string() : titles.front()->property("text").toString().toStdString();
    }

    /// Moves the real pointer over `item`'s centre and clicks there.
    void click(QQuickItem* item) const {
        const QPoint centre = host.window()->mapToGlobal(
            item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        desktop.run("xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) +
                    " click 1");
    }

    bool openAndShown() {
        controller.show();
        return host.window() != nullptr && QTest::qWaitForWindowExposed(host.window(), 20000) &&
               QTest::qWaitFor([&] { return host.window()->isActive(); }, 20000);
    }

    testing::XvfbDisplay& desktop = testing::viewTestDisplay();
    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    QQmlEngine engine;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    SettingsNavigation navigation;
    CreatureCast cast;
    ManualMainQueue queue;
    SettingsWindowController controller;
    QtSettingsWindowHost host{engine, controller, [this] {
                                  return SettingsViewState::Inputs{
                                      l10n, navigation, controller, cast,
                                      [] { return std::vector<std::string>{"Claude Code"}; }};
                              }};
};

QImage grabAs(QQuickWindow* window, const std::string& name) {
    QImage image = window->grabWindow();
    std::filesystem::create_directories(testing::ViewTestHost::screenshotsFolder());
    image.save(
        QString::fromStdString((testing::ViewTestHost::screenshotsFolder() / (name + ".png")).string()));
    return image;
}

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

} // namespace
} // namespace vidav
