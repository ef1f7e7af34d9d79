// Which of our windows the pointer is over, on a real X server with nested windows: a frame holding one of
// ours with a native child, another program's windows nested three deep, one over ours that takes presses and
// one that lets them through.
#include "Vidav/Platform/X11PointerWindow.h"

#include "XvfbDisplay.h"

#include <gtest/gtest.h>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vidav {
namespace {

using testing::XvfbDisplay;

struct PointerWindowRect {
    std::int16_t x, y;
    std::uint16_t width, height;
};

class X11PointerWindowTests : public ::testing::Test {
protected:
    void SetUp() override {
        connection = xcb_connect(display.name().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    void TearDown() override { xcb_disconnect(connection); }

    /// A mapped window inside `parent`, above its earlier siblings.
    xcb_window_t window(xcb_window_t parent, PointerWindowRect at) {
        const xcb_window_t made = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, made, parent, at.x, at.y, at.width, at.height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(connection, made);
        return made;
    }

    std::uint32_t underPointerAt(std::int16_t x, std::int16_t y, const std::vector<std::uint32_t>& ours) {
        xcb_warp_pointer(connection, XCB_WINDOW_NONE, root, 0, 0, 0, 0, x, y);
        return X11PointerWindow::ownWindowUnderPointer(connection, root, ours);
    }

    XvfbDisplay display;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_WINDOW_NONE;
};

TEST_F(X11PointerWindowTests, TheFirstOfOursOnTheWayDownIsTheAnswer) {
    // A window manager's frame at (100,100) holding ours at (110,110), which holds a native child at
    // (130,130).
    const xcb_window_t frame = window(root, {100, 100, 400, 300});
    const xcb_window_t ours = window(frame, {10, 10, 300, 200});
    const xcb_window_t ourChild = window(ours, {20, 20, 100, 100});
    // Another program's window at (600,100), nested three deep.
    const xcb_window_t other = window(root, {600, 100, 300, 300});
    window(window(other, {10, 10, 200, 200}), {10, 10, 100, 100});
    // Over ours: another program's window that takes presses, and one whose input shape is empty.
    window(root, {150, 250, 100, 40});
    const xcb_window_t seeThrough = window(root, {300, 150, 200, 100});
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         seeThrough, 0, 0, 0, nullptr);
    const std::vector<std::uint32_t> ourWindows{ours, ourChild};

    const struct {
        std::int16_t x, y;
        std::uint32_t expected;
        const char* what;
    } cases[] = {
        {150, 150, ours, "on our native child: the window that holds it"},
        {390, 290, ours, "on ours, inside the frame"},
        {105, 105, XCB_WINDOW_NONE, "on the frame's border"},
        {650, 150, XCB_WINDOW_NONE, "deep in another program's windows"},
        {170, 260, XCB_WINDOW_NONE, "another program's window over ours"},
        {350, 200, ours, "a window over ours that lets presses through"},
        {1000, 700, XCB_WINDOW_NONE, "the bare desktop"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(underPointerAt(c.x, c.y, ourWindows), c.expected) << c.what;

    // Ours unmapped: the frame alone is under the pointer.
    xcb_unmap_window(connection, ours);
    EXPECT_EQ(underPointerAt(150, 150, ourWindows), XCB_WINDOW_NONE);
    // None of ours named: nothing is ours.
    xcb_map_window(connection, ours);
    EXPECT_EQ(underPointerAt(150, 150, {}), XCB_WINDOW_NONE);
    EXPECT_EQ(underPointerAt(150, 150, ourWindows), ours);
}

TEST_F(X11PointerWindowTests, AWindowTheServerDoesNotKnowAnswersNone) {
    const xcb_window_t ours = window(root, {0, 0, 200, 200});
    ASSERT_EQ(underPointerAt(10, 10, {ours}), ours);
    // The walk starts at no window: the server answers with an error, not a reply.
    EXPECT_EQ(
        X11PointerWindow::ownWindowUnderPointer(connection, ours + 1000, std::vector<std::uint32_t>{ours}),
        XCB_WINDOW_NONE);
}

} // namespace
} // namespace vidav
