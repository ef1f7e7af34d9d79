// The frame's synthetic hover in a real window on Xvfb, with the pointer resting over an item: frames that
// only repaint send it no hover; a frame that moves an item under the resting pointer still does, so the
// item learns it is under it.
#include "Vidav/Qt/Support/FrameHoverGate.h"
#include "ViewTestHost.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

/// Counts the hover events it is sent.
class HoverCounter : public QQuickItem {
public:
    explicit HoverCounter(QQuickItem* parent = nullptr) : QQuickItem(parent) { setAcceptHoverEvents(true); }
    int events = 0;
    bool hovered = false;

protected:
    void hoverEnterEvent(QHoverEvent*) override {
        ++events;
        hovered = true;
    }
    void hoverMoveEvent(QHoverEvent*) override { ++events; }
    void hoverLeaveEvent(QHoverEvent*) override {
        ++events;
        hovered = false;
    }
};

class FrameHoverGateTest : public ::testing::Test {
protected:
    void SetUp() override {
        qmlRegisterType<HoverCounter>("FrameHoverGateTest", 1, 0, "HoverCounter");
        window = host.show(R"(
import QtQuick
import QtQuick.Window
import FrameHoverGateTest
Window {
    width: 200; height: 100; color: "black"
    flags: Qt.FramelessWindowHint
    property alias swatchColor: swatch.color
    HoverCounter { objectName: "still"; x: 0; y: 0; width: 100; height: 100 }
    HoverCounter { objectName: "moving"; x: 150; y: 0; width: 50; height: 100 }
    Rectangle { id: swatch; x: 110; y: 10; width: 20; height: 20; color: "red" }
}
)");
        ASSERT_NE(window, nullptr);
        FrameHoverGate::install(*window);
        still = counter("still");
        moving = counter("moving");
        ASSERT_NE(still, nullptr);
        ASSERT_NE(moving, nullptr);
        // The pointer comes to rest over the still item.
        QTest::mouseMove(window, QPoint(50, 50));
        ASSERT_TRUE(host.waitFor([&] { return still->hovered; }));
        ASSERT_TRUE(frameDrawnFromNow(window));
    }

    HoverCounter* counter(const char* name) const {
        for (QQuickItem* item : window->contentItem()->childItems())
            if (item->objectName() == QLatin1String(name))
                return dynamic_cast<HoverCounter*>(item);
        return nullptr;
    }
    /// Frames that each repaint the swatch in a new colour and change nothing else.
    void repaintFrames(int count) {
        for (int i = 0; i < count; ++i) {
            const FrameCounter frames(window);
            window->setProperty("swatchColor", i % 2 == 0 ? QColor(Qt::green) : QColor(Qt::blue));
            ASSERT_TRUE(QTest::qWaitFor([&] { return frames.count() > 0; }, 5000));
        }
    }

    ViewTestHost host;
    QQuickWindow* window = nullptr;
    HoverCounter* still = nullptr;
    HoverCounter* moving = nullptr;
};

TEST_F(FrameHoverGateTest, FramesThatOnlyRepaintSendTheRestingPointerNoHover) {
    const int before = still->events;
    repaintFrames(6);
    EXPECT_EQ(still->events, before);
    EXPECT_TRUE(still->hovered);
}

TEST_F(FrameHoverGateTest, AnItemMovedUnderTheRestingPointerLearnsItIsUnderIt) {
    ASSERT_FALSE(moving->hovered);
    // Raised over the still item and slid under the pointer, with no motion of the pointer.
    moving->setZ(1);
    moving->setX(25);
    ASSERT_TRUE(frameDrawnFromNow(window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return moving->hovered; }, 5000));
    // Repaints after it send nothing again.
    const int settled = moving->events;
    repaintFrames(4);
    EXPECT_EQ(moving->events, settled);
}

} // namespace
} // namespace vidav::testing
