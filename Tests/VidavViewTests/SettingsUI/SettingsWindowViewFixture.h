// The settings window of the view tests: built in-process over a test's own language, navigation and cast, on
// the test display with a window manager, with the helpers that find, click and photograph its items.
#pragma once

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
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidav::testing {

/// Every visible item below `item` whose object name starts with `prefix`, top to bottom.
inline std::vector<QQuickItem*> itemsNamed(QQuickItem* item, const QString& prefix) {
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

    /// Moves the real pointer over `item`'s centre and clicks there, once the item and the window have come
    /// to rest.
    void click(QQuickItem* item) const {
        const auto [inWindow, corner] = restingPlace(item);
        const QPoint centre = corner + inWindow.center().toPoint();
        desktop.run("xdotool mousemove " + std::to_string(centre.x()) + " " + std::to_string(centre.y()) +
                    " click 1");
    }

    /// Where `item` is drawn in its window, and the window's corner on the screen as the X server has it,
    /// once both are where they were at the look before, a frame earlier. A page still laying itself out (a
    /// part taking its size, a list filling in) moves what lies below it, and the window manager may move the
    /// window after Qt last heard where it is: a click aimed at the place of an earlier look misses.
    std::pair<QRectF, QPoint> restingPlace(QQuickItem* item) const {
        std::optional<std::pair<QRectF, QPoint>> last;
        std::pair<QRectF, QPoint> now;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                drawnOnce();
                now = {item->mapRectToScene(QRectF(0, 0, item->width(), item->height())), screenCorner()};
                const bool still = now == last;
                last = now;
                return still;
            },
            20000))
            << item->objectName().toStdString() << " never came to rest";
        return now;
    }

    /// The window's top left corner on the screen as the X server has it: `xdotool mousemove --window`
    /// counts from the frame under openbox, and Qt's own idea lags a move by the window manager.
    QPoint screenCorner() const {
        const auto info = desktop.run("xwininfo -id " + std::to_string(host.window()->winId()));
        const auto absolute = [&](const std::string& label) -> std::optional<int> {
            const std::size_t at = info ? info->find(label) : std::string::npos;
            if (at == std::string::npos)
                return std::nullopt;
            return std::atoi(info->c_str() + at + label.size());
        };
        if (const auto x = absolute("Absolute upper-left X:"), y = absolute("Absolute upper-left Y:"); x && y)
            return QPoint(*x, *y);
        return host.window()->mapToGlobal(QPoint(0, 0));
    }

    /// The one visible item named exactly `name` (below `under` when given), else null.
    QQuickItem* one(const QString& name, QQuickItem* under = nullptr) const {
        std::vector<QQuickItem*> found = itemsNamed(under ? under : host.window()->contentItem(), name);
        std::erase_if(found, [&](QQuickItem* item) { return item->objectName() != name; });
        return found.size() == 1 ? found.front() : nullptr;
    }

    /// Runs the work posted to the main queue until `condition` holds on screen.
    bool until(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                queue.runPending();
                return condition();
            },
            20000);
    }

    /// One frame drawn from now.
    void drawnOnce() const { ASSERT_TRUE(testing::frameDrawnFromNow(host.window())); }

    /// Scrolls the page named `pageName` until `item` is in its window, 40 points below its top when it must
    /// move.
    void scrollIntoView(const QString& pageName, QQuickItem* item) {
        ASSERT_NE(item, nullptr);
        QQuickItem* page = one(pageName);
        ASSERT_NE(page, nullptr);
        // From where the item rests: a part above it still taking its size moves it.
        (void)restingPlace(item);
        const QPointF top = item->mapToItem(page, QPointF(0, 0));
        if (top.y() < 0 || top.y() + item->height() > page->height()) {
            const qreal at = top.y() + page->property("contentY").toReal();
            const qreal most = std::max<qreal>(0, page->property("contentHeight").toReal() - page->height());
            page->setProperty("contentY", std::clamp<qreal>(at - 40, 0, most));
            drawnOnce();
        }
    }

    bool openAndShown() {
        controller.show();
        return host.window() != nullptr && QTest::qWaitForWindowExposed(host.window(), 20000) &&
               QTest::qWaitFor([&] { return host.window()->isActive(); }, 20000);
    }

    XvfbDisplay& desktop = viewTestDisplay();
    std::shared_ptr<InMemorySettingsBackend> settings = std::make_shared<InMemorySettingsBackend>();
    QQmlEngine engine;
    L10n l10n{[] { return std::vector<std::string>{"en"}; }};
    /// The language the window's title and sidebar follow; a test whose pages change the language points it
    /// at the one they change.
    L10n* windowLanguage = &l10n;
    SettingsNavigation navigation;
    CreatureCast cast{[this]() -> SettingsBackend& { return *settings; }};
    ManualMainQueue queue;
    SettingsWindowController controller;
    QtSettingsWindowHost host{engine, controller, [this] {
                                  return SettingsViewState::Inputs{
                                      *windowLanguage, navigation, controller, cast,
                                      [] { return std::vector<std::string>{"Claude Code"}; }};
                              }};
};

inline QImage grabAs(QQuickWindow* window, const std::string& name) {
    QImage image = window->grabWindow();
    std::filesystem::create_directories(ViewTestHost::screenshotsFolder());
    image.save(QString::fromStdString((ViewTestHost::screenshotsFolder() / (name + ".png")).string()));
    return image;
}

} // namespace vidav::testing
