// The desk window base in real windows on Xvfb: placed below the top of the work area with and without a
// window manager, its height following the content's with the top edge kept and clamped to the screen, a
// second show only fronting it, and callers waiting for the close resumed in order.
#include "ViewTestHost.h"

#include "Vidav/DeskWindow/DeskWindowController.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Onboarding/QtDeskWindowHost.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <filesystem>

#include <string>
#include <vector>

namespace vidav::testing {
namespace {

constexpr auto growingContent = R"(
import QtQuick
Rectangle {
    objectName: "deskContent"
    color: "#2a6f97"
    implicitHeight: 260
    Text { anchors.centerIn: parent; text: "content"; color: "white" }
}
)";

class TallDesk final : public DeskWindowController {
public:
    DeskSize contentSize() const override { return {580, 420}; }
    std::string windowTitleKey() const override { return "onboarding_title"; }
};

class DeskWindowViewTest : public ::testing::Test {
protected:
    void SetUp() override { L10n::shared().setLanguage("en"); }

    QRect workArea() const { return QGuiApplication::primaryScreen()->availableGeometry(); }
    bool shown() {
        return view.pumpUntil([&] { return deskHost.window() != nullptr && deskHost.window()->isExposed(); });
    }
    void setContentHeight(double height) {
        ASSERT_NE(deskHost.content(), nullptr);
        deskHost.content()->setImplicitHeight(height);
    }

    ViewTestHost view;
    TallDesk desk;
    int builds = 0;
    QtDeskWindowHost deskHost{view.engine, desk, view.app.queue, [this] {
                                  ++builds;
                                  return DeskWindowContent{growingContent, {}, {}};
                              }};
};

TEST_F(DeskWindowViewTest, UnderAWindowManagerTheFrameHangsBelowTheTopAndFollowsTheContent) {
    viewTestDisplay().startWindowManager();
    desk.show();
    ASSERT_TRUE(shown());
    QQuickWindow* window = deskHost.window();
    ASSERT_TRUE(view.pumpUntil([&] { return window->frameGeometry().top() == workArea().top() + 8; }))
        << window->frameGeometry().top();
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - workArea().center().x()), 1);
    EXPECT_EQ(window->title().toStdString(), "Connected agents");
    // The content's own height, measured as it was built.
    EXPECT_EQ(window->height(), 260);
    EXPECT_EQ(window->width(), 580);
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the window cannot be resized";
    std::filesystem::create_directories(ViewTestHost::screenshotsFolder());
    const auto shot = ViewTestHost::screenshotsFolder() / "desk-window-base.png";
    EXPECT_TRUE(window->grabWindow().save(QString::fromStdString(shot.string())));

    const int top = window->frameGeometry().top();
    setContentHeight(380);
    ASSERT_TRUE(view.pumpUntil([&] { return window->height() == 380; }));
    setContentHeight(5000);
    const int limit = workArea().height() - 80;
    ASSERT_TRUE(view.pumpUntil([&] { return window->height() == limit; })) << window->height();
    EXPECT_TRUE(view.pumpUntil([&] { return window->frameGeometry().top() == top; }))
        << "the top edge stays: " << window->frameGeometry().top();
    setContentHeight(0);
    view.pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(window->height(), limit) << "a height of 0 is not taken";

    // A second show only fronts the window: the same window and content, not moved.
    QQuickItem* content = deskHost.content();
    desk.show();
    EXPECT_EQ(deskHost.window(), window);
    EXPECT_EQ(deskHost.content(), content);
    EXPECT_EQ(builds, 1);
}

TEST_F(DeskWindowViewTest, WithoutAWindowManagerTheGeometryIsThePlacement) {
    desk.show();
    ASSERT_TRUE(shown());
    QQuickWindow* window = deskHost.window();
    const QRect geometry = window->geometry();
    EXPECT_EQ(geometry.top(), workArea().top() + 8);
    EXPECT_EQ(geometry.left(), workArea().left() + (workArea().width() - 580) / 2);
    EXPECT_EQ(geometry.size(), QSize(580, 260));
    setContentHeight(400);
    EXPECT_EQ(window->geometry(), QRect(geometry.topLeft(), QSize(580, 400)));
}

TEST_F(DeskWindowViewTest, WaitersResumeInOrderOnceTheWindowHasClosed) {
    std::vector<std::string> order;
    desk.waitUntilClosed([&] { order.push_back("no window yet"); });
    ASSERT_EQ(order.size(), 1u);
    desk.show();
    ASSERT_TRUE(shown());
    desk.waitUntilClosed([&] { order.push_back("first"); });
    desk.waitUntilClosed([&] { order.push_back("second"); });
    deskHost.window()->close();
    EXPECT_FALSE(desk.hasWindow());
    ASSERT_TRUE(view.pumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"no window yet", "first", "second"}));
    EXPECT_EQ(deskHost.window(), nullptr);

    // A new show builds a new window with new content.
    desk.show();
    ASSERT_TRUE(shown());
    EXPECT_EQ(builds, 2);
}

} // namespace
} // namespace vidav::testing
