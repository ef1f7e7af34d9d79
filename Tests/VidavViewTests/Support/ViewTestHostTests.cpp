#include "ViewTestHost.h"

#include <QColor>
#include <QDBusConnection>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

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

// The views run with no session bus: none of the user's is reached and none is launched for the run (Qt's
// platform would have libdbus start one, forking from its D-Bus thread).
TEST(ViewTestHost, ReachesNoSessionBusAndLaunchesNone) {
    ViewTestHost host;
    ASSERT_NE(host.show("import QtQuick\nItem { width: 40; height: 40 }\n", {}, {40, 40}), nullptr);
    EXPECT_FALSE(QDBusConnection::sessionBus().isConnected());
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

// The root window's mark this test leaves on its own display, so that a server another test starts later on
// the same (freed) display number is not taken for it.
std::optional<std::string> rootMark(xcb_connection_t* connection) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char name[] = "VIDAV_DISPLAY_TEST_MARK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    if (atom == nullptr)
        return std::nullopt;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_STRING, 0, 64),
        nullptr);
    std::free(atom);
    std::optional<std::string> mark;
    if (property != nullptr && xcb_get_property_value_length(property) > 0)
        mark = std::string(static_cast<const char*>(xcb_get_property_value(property)),
                           static_cast<std::size_t>(xcb_get_property_value_length(property)));
    std::free(property);
    return mark;
}

void setRootMark(xcb_connection_t* connection, const std::string& mark) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const char name[] = "VIDAV_DISPLAY_TEST_MARK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, screen->root, atom->atom, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(mark.size()), mark.data());
    std::free(atom);
    ASSERT_EQ(rootMark(connection), mark);
}

TEST(XvfbDisplay, EachDisplayIsItsOwnAndIsGoneWithEverythingOnIt) {
    std::string name;
    const std::string mark = "display-test-" + std::to_string(::getpid());
    {
        XvfbDisplay display({.width = 320, .height = 200, .windowManager = true, .compositor = true});
        name = display.name();
        EXPECT_NE(name, viewTestDisplay().name());
        xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
        EXPECT_EQ(xcb_connection_has_error(connection), 0);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        EXPECT_EQ(screen->width_in_pixels, 320);
        EXPECT_EQ(screen->height_in_pixels, 200);
        setRootMark(connection, mark);
        xcb_disconnect(connection);
    }
    // Tests beside this one start displays too, and a freed number is the first one the next server takes:
    // what must be gone is this server, not every server of that number.
    xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
    if (xcb_connection_has_error(connection) == 0) {
        EXPECT_NE(rootMark(connection), mark) << name << " is still the display this test started";
    }
    xcb_disconnect(connection);
}

} // namespace
} // namespace vidav::testing
