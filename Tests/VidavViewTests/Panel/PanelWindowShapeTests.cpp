// The panel window on a real desktop (Xvfb, openbox, two xterms): only the column the view draws on takes
// clicks and focus, the rest of the window lets clicks through to the terminal below, nothing does while the
// panel is hidden by rule, and the desktop shows around the column with and without a compositor.
#include "ScreenImage.h"
#include "Vidav/Qt/Panel/QtPanelWindowBackend.h"
#include "Vidav/Qt/Support/QtX11.h"
#include "ViewTestHost.h"

#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegion>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::XvfbDisplay;

// The window in screen coordinates, and the column it draws in the window's own.
const QRect kFrame(340, 0, 600, 200);
const QRect kColumn(200, 0, 200, 60);
const QPoint kInColumn = kFrame.topLeft() + QPoint(300, 30);
const QPoint kBesideColumn = kFrame.topLeft() + QPoint(50, 100);
const QColor kColumnColour(0x30, 0x60, 0xc0);

std::uint32_t firstWindowIn(const std::optional<std::string>& output) {
    return output ? static_cast<std::uint32_t>(std::strtoul(output->c_str(), nullptr, 10)) : 0;
}

std::string point(QPoint at) {
    return std::to_string(at.x()) + " " + std::to_string(at.y());
}

class PanelWindowShapeTests : public ::testing::Test {
protected:
    void SetUp() override {
        display.startWindowManager();
        // One terminal under the whole panel window, one beside it to move the focus to.
        display.startClient({"xterm", "-title", "vidav-below", "-bg", "white", "-geometry", "180x50+0+0"});
        display.startClient({"xterm", "-title", "vidav-aside", "-bg", "white", "-geometry", "30x8-0-0"});
        ASSERT_TRUE(display.awaitManagedWindows(2));
        below = firstWindowIn(display.run("xdotool search --name '^vidav-below$'"));
        aside = firstWindowIn(display.run("xdotool search --name '^vidav-aside$'"));
        ASSERT_NE(below, 0u);
        ASSERT_NE(aside, 0u);
    }

    /// The panel as the application shows it, with a plain rectangle drawn in its column.
    void showPanel() {
        const auto screens = backend.screens();
        ASSERT_FALSE(screens.empty());
        backend.createPanel({static_cast<double>(kFrame.width()), static_cast<double>(kFrame.height())},
                            screens.front());
        window = backend.window();
        ASSERT_NE(window, nullptr);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nRectangle { color: \"#3060c0\" }\n", QUrl());
        columnItem.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_NE(columnItem, nullptr) << component.errorString().toStdString();
        columnItem->setParentItem(window->contentItem());
        setColumn(kColumn);
        backend.setFrame({static_cast<double>(kFrame.x()), static_cast<double>(kFrame.y()),
                          static_cast<double>(kFrame.width()), static_cast<double>(kFrame.height())});
        activate(aside);
        const testing::FrameCounter drawn(window);
        backend.orderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        panel = static_cast<std::uint32_t>(window->winId());
        // The column is shaped in once a frame that draws it is on the screen.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return backend.isViewable() && drawn.count() > 0 &&
                       shape(XCB_SHAPE_SK_INPUT) == std::vector{kColumn};
            },
            20000));
        awaitFrameFollows();
    }

    /// What the view does: tells the window where it draws, and draws there.
    void setColumn(const QRect& column) {
        window->setProperty("drawnColumn", QRectF(column));
        columnItem->setPosition(column.topLeft());
        columnItem->setSize(column.size());
    }

    std::uint32_t activeWindow() const { return firstWindowIn(display.run("xdotool getactivewindow")); }

    /// Activates another window and waits until the panel, too, knows it lost the focus.
    void activate(std::uint32_t id) {
        display.run("xdotool windowactivate " + std::to_string(id));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return activeWindow() == id && (window == nullptr || !window->isActive()); }, 20000));
    }

    bool panelTakesFocus() {
        return QTest::qWaitFor([&] { return window->isActive() && activeWindow() == panel; }, 20000);
    }

    void click(QPoint at) { ASSERT_TRUE(display.run("xdotool mousemove " + point(at) + " click 1")); }
    void movePointer(QPoint at) { ASSERT_TRUE(display.run("xdotool mousemove " + point(at))); }

    std::vector<QRect> shape(xcb_shape_kind_t kind) const { return shapeOf(panel, kind); }
    static std::vector<QRect> shapeOf(std::uint32_t windowId, xcb_shape_kind_t kind) {
        auto* connection = QtX11::connection();
        QtX11::Reply<xcb_shape_get_rectangles_reply_t> reply(
            xcb_shape_get_rectangles_reply(connection, xcb_shape_get_rectangles(connection, windowId, kind),
                                           nullptr),
            &std::free);
        std::vector<QRect> result;
        if (!reply)
            return result;
        const xcb_rectangle_t* rectangles = xcb_shape_get_rectangles_rectangles(reply.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
            result.emplace_back(rectangles[i].x, rectangles[i].y, rectangles[i].width, rectangles[i].height);
        return result;
    }

    /// Waits until the window manager's frame around the panel takes input where the panel does. The frame
    /// copies the panel's input shape when it hears the panel changed it, a moment later: a click sent before
    /// then lands on the frame's old shape. Without a frame the panel's own shape is what counts.
    bool frameTakesInputAsThePanel() const {
        auto* connection = QtX11::connection();
        std::uint32_t frame = panel;
        for (std::uint32_t at = panel;;) {
            QtX11::Reply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr), &std::free);
            if (!tree || tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
                break;
            frame = at = tree->parent;
        }
        if (frame == panel)
            return true;
        QtX11::Reply<xcb_translate_coordinates_reply_t> offset(
            xcb_translate_coordinates_reply(
                connection, xcb_translate_coordinates(connection, panel, frame, 0, 0), nullptr),
            &std::free);
        if (!offset)
            return false;
        const QRegion wanted = [&] {
            QRegion region;
            for (const QRect& rect : shape(XCB_SHAPE_SK_INPUT))
                region += rect.translated(offset->dst_x, offset->dst_y);
            return region;
        }();
        QRegion taken;
        for (const QRect& rect : shapeOf(frame, XCB_SHAPE_SK_INPUT))
            taken += rect;
        // The frame's own edges, if it draws any, lie outside the panel and take input as they like.
        return (taken & QRect(offset->dst_x, offset->dst_y, kFrame.width(), kFrame.height())) == wanted;
    }
    void awaitFrameFollows() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return frameTakesInputAsThePanel(); }, 20000))
            << "the window manager's frame never took the panel's input shape";
    }

    /// The root window as a person sees it, kept as `<name>.png` in the screenshots folder.
    QImage screenshot(const std::string& name) const {
        std::filesystem::create_directories(testing::ViewTestHost::screenshotsFolder());
        const auto file = testing::ViewTestHost::screenshotsFolder() / (name + ".png");
        return testing::keptScreenImage(display, file);
    }
    /// The screen once it shows the column's colour in the column, as `screenshot` keeps it; null when it
    /// never does. Neither a compositor nor a newly shaped-in column shows the window's drawing at once.
    QImage screenshotOnceColumnShows(const std::string& name) const {
        QImage shot;
        const bool shown = QTest::qWaitFor(
            [&] {
                shot = screenshot(name);
                return !shot.isNull() && shot.pixelColor(kInColumn) == kColumnColour;
            },
            20000);
        return shown ? shot : QImage();
    }

    XvfbDisplay& display = testing::viewTestDisplay();
    QQmlEngine engine;
    QtPanelWindowBackend backend{engine};
    std::unique_ptr<QQuickItem> columnItem;
    QQuickWindow* window = nullptr;
    std::uint32_t below = 0;
    std::uint32_t aside = 0;
    std::uint32_t panel = 0;
};

TEST_F(PanelWindowShapeTests, OnlyTheColumnTakesClicksAndAClickThereGivesThePanelFocus) {
    showPanel();
    // Showing takes no focus.
    EXPECT_EQ(activeWindow(), aside);
    EXPECT_FALSE(window->isActive());
    EXPECT_EQ(shape(XCB_SHAPE_SK_INPUT), std::vector{kColumn});

    // A transparent pixel of the panel's window: the terminal below takes the click.
    click(kBesideColumn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == below; }, 20000));
    EXPECT_FALSE(window->isActive());

    // The column: the panel takes it, and the focus with it.
    activate(aside);
    click(kInColumn);
    EXPECT_TRUE(panelTakesFocus());

    // The column follows what the view says it draws.
    const QRect taller(200, 0, 200, 150);
    setColumn(taller);
    EXPECT_EQ(shape(XCB_SHAPE_SK_INPUT), std::vector{taller});
    awaitFrameFollows();
    activate(aside);
    click(kFrame.topLeft() + QPoint(300, 120));
    EXPECT_TRUE(panelTakesFocus());
}

TEST_F(PanelWindowShapeTests, HiddenByRuleEveryClickPassesAndNoFocusIsTaken) {
    showPanel();
    backend.setHiddenByRule(true);
    EXPECT_TRUE(shape(XCB_SHAPE_SK_INPUT).empty());
    EXPECT_TRUE(backend.isViewable()); // still mapped

    awaitFrameFollows();
    click(kInColumn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindow() == below; }, 20000));
    EXPECT_FALSE(window->isActive());

    // Shown again, the column takes clicks again.
    backend.setHiddenByRule(false);
    EXPECT_EQ(shape(XCB_SHAPE_SK_INPUT), std::vector{kColumn});
    awaitFrameFollows();
    activate(aside);
    click(kInColumn);
    EXPECT_TRUE(panelTakesFocus());
}

TEST_F(PanelWindowShapeTests, PointerIsOverTheZidizeOnlyOverTheShownColumn) {
    EXPECT_FALSE(backend.pointerIsOverZidize()); // no panel yet
    showPanel();
    const auto over = [&](bool expected) {
        return QTest::qWaitFor([&] { return backend.pointerIsOverZidize() == expected; }, 20000);
    };
    movePointer(kInColumn);
    EXPECT_TRUE(over(true));
    movePointer(kBesideColumn);
    EXPECT_TRUE(over(false));
    movePointer(kInColumn + QPoint(10, 0));
    EXPECT_TRUE(over(true));
    backend.setHiddenByRule(true);
    EXPECT_FALSE(backend.pointerIsOverZidize());
    backend.setHiddenByRule(false);
    EXPECT_TRUE(over(true));
    backend.orderOut();
    EXPECT_FALSE(backend.pointerIsOverZidize());
    // Unmapped and mapped again, as the ghost repair does: the shapes stay.
    backend.orderFront();
    EXPECT_TRUE(over(true));
    EXPECT_EQ(shape(XCB_SHAPE_SK_INPUT), std::vector{kColumn});
}

TEST_F(PanelWindowShapeTests, TheDesktopShowsAroundTheColumnWithAndWithoutACompositor) {
    showPanel();
    // No compositor: the drawn shape is the column, so the window's transparent pixels are not drawn black.
    EXPECT_EQ(shape(XCB_SHAPE_SK_BOUNDING), std::vector{kColumn});
    // Shaped in, the column shows what lay under it until the window draws what it newly shows.
    const QImage bare = screenshotOnceColumnShows("panel-window-without-compositor");
    ASSERT_FALSE(bare.isNull()) << "the column never showed its colour without a compositor";
    EXPECT_GT(bare.pixelColor(kBesideColumn).lightness(), 200);
    EXPECT_GT(bare.pixelColor(kFrame.bottomRight() - QPoint(20, 20)).lightness(), 200);

    // A compositor arrives: alpha does it, and the whole window is drawn.
    const QRect whole(QPoint(0, 0), kFrame.size());
    const pid_t compositor = display.startClient({"xcompmgr"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return shape(XCB_SHAPE_SK_BOUNDING) == std::vector{whole}; }, 20000));
    EXPECT_EQ(shape(XCB_SHAPE_SK_INPUT), std::vector{kColumn});
    window->requestUpdate();
    // The compositor paints the screen on its own turns; the picture is right once it has painted the panel.
    const QImage composited = screenshotOnceColumnShows("panel-window-with-xcompmgr");
    ASSERT_FALSE(composited.isNull()) << "the compositor never painted the column";
    EXPECT_GT(composited.pixelColor(kBesideColumn).lightness(), 200);
    EXPECT_GT(composited.pixelColor(kFrame.bottomRight() - QPoint(20, 20)).lightness(), 200);

    // Hidden by rule under a compositor: nothing takes input, the drawn shape stays whole.
    backend.setHiddenByRule(true);
    EXPECT_TRUE(shape(XCB_SHAPE_SK_INPUT).empty());
    EXPECT_EQ(shape(XCB_SHAPE_SK_BOUNDING), std::vector{whole});
    backend.setHiddenByRule(false);

    // It goes: the column alone is drawn again.
    display.stopClient(compositor);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shape(XCB_SHAPE_SK_BOUNDING) == std::vector{kColumn}; }, 20000));

    // Hidden by rule without a compositor: nothing is drawn at all.
    backend.setHiddenByRule(true);
    EXPECT_TRUE(shape(XCB_SHAPE_SK_BOUNDING).empty());
}

} // namespace
} // namespace vidav
