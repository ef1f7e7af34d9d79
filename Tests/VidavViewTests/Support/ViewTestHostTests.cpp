#include "ViewTestHost.h"

#include <QColor>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <filesystem>

namespace vidav::testing {
namespace {

TEST(ViewTestHost, ShowsAnItemInARealWindowOnTheProcessDisplayAndKeepsWhatItDraws) {
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    ViewTestHost host;
    ASSERT_NE(host.show(R"(
import QtQuick
Rectangle { x: 10; y: 20; width: 100; height: 40; color: "#ff0000" }
)",
                        {}, {200, 80}),
              nullptr);
    const QImage image = host.grab("ViewTestHost-item");
    ASSERT_FALSE(image.isNull());
    const qreal scale = image.devicePixelRatio();
    EXPECT_EQ(image.size(), QSize(200, 80) * scale);
    EXPECT_EQ(image.pixelColor(QPoint(50, 40) * scale), QColor(255, 0, 0));
    EXPECT_EQ(image.pixelColor(QPoint(150, 40) * scale), QColor(0, 0, 0));
    EXPECT_TRUE(std::filesystem::exists(ViewTestHost::screenshotsFolder() / "ViewTestHost-item.png"));
}

TEST(ViewTestHost, ShowsAWindowRootAsItIsUnderAWindowManagerAndACompositor) {
    viewTestDisplay().startWindowManager();
    viewTestDisplay().startCompositor();
    ViewTestHost host;
    QQuickWindow* window = host.show(R"(
import QtQuick
import QtQuick.Window
Window {
    width: 120; height: 60; color: "#2040c0"
    flags: Qt.FramelessWindowHint
    Text { anchors.centerIn: parent; text: "Vidav"; color: "white"; font.pixelSize: 20 }
}
)");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, host.root());
    const QImage image = host.grab("ViewTestHost-window");
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixelColor(2, 2), QColor(0x20, 0x40, 0xc0));
    bool drewText = false;
    for (int y = 0; y < image.height() && !drewText; ++y)
        for (int x = 0; x < image.width() && !drewText; ++x)
            drewText = image.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(drewText);
}

TEST(XvfbDisplay, EachDisplayIsItsOwnAndIsGoneWithEverythingOnIt) {
    std::string name;
    {
        XvfbDisplay display({.width = 320, .height = 200, .windowManager = true, .compositor = true});
        name = display.name();
        EXPECT_NE(name, viewTestDisplay().name());
        xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
        EXPECT_EQ(xcb_connection_has_error(connection), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        EXPECT_EQ(screen->width_in_pixels, 320);
        EXPECT_EQ(screen->height_in_pixels, 200);
        xcb_disconnect(connection);
    }
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    EXPECT_NE(xcb_connection_has_error(connection), 0) << name << " still takes connections";
    xcb_disconnect(connection);
}

} // namespace
} // namespace vidav::testing
