// The tooltip bubble in a real window: the pointer, moved by xdotool, rests on a site and the bubble shows.
#include "ViewTestHost.h"

#include "Vidav/Panel/PanelTooltipCenter.h"
#include "Vidav/Qt/Panel/QmlPanelTooltips.h"
#include "Vidav/Qt/Support/QtMainQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

TEST(PanelTooltipOverlay, ShowsTheRestingSitesTextAboveItHalfASecondLater) {
    // Made before the view and gone after it, as the panel's own centre outlives its views.
    QObject context;
    QtMainQueue queue(&context);
    PanelTooltipCenter center(queue);
    QmlPanelTooltips tooltips(center);
    ViewTestHost host;
    QQuickWindow* window = host.show(R"(
import QtQuick
import Vidav
Item {
    id: root
    required property PanelTooltips tooltips
    width: 480; height: 120
    Rectangle {
        id: site
        x: 200; y: 60; width: 80; height: 30
        color: "#3060c0"
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onContainsMouseChanged: root.tooltips.hover("site", "Working on <b>main</b>",
                Qt.rect(site.x, site.y, site.width, site.height), containsMouse)
        }
    }
    PanelTooltipOverlay { center: root.tooltips }
}
)",
                                     {{"tooltips", QVariant::fromValue(&tooltips)}}, {480, 120});
    ASSERT_NE(window, nullptr);

    QElapsedTimer sinceMove;
    sinceMove.start();
    const QPoint pointer = window->mapToGlobal(QPoint(240, 75));
    ASSERT_EQ(QProcess::execute("xdotool",
                                {"mousemove", QString::number(pointer.x()), QString::number(pointer.y())}),
              0);
    QDeadlineTimer deadline(10000);
    while (!tooltips.shown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(tooltips.shown());
    EXPECT_GE(sinceMove.elapsed(), 500);
    EXPECT_EQ(tooltips.text(), "Working on <b>main</b>");

    auto* bubble = host.root()->findChild<QQuickItem*>("tooltipBubble");
    ASSERT_NE(bubble, nullptr);
    // Let the bubble measure itself and fade in.
    QDeadlineTimer settled(2000);
    while (bubble->opacity() < 1 && !settled.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const PanelPoint expected =
        PanelTooltipCenter::bubbleCenter({200, 60, 80, 30}, {bubble->width(), bubble->height()}, {480, 120});
    EXPECT_DOUBLE_EQ(bubble->x() + bubble->width() / 2, expected.x);
    EXPECT_DOUBLE_EQ(bubble->y() + bubble->height() / 2, expected.y);
    EXPECT_LT(expected.y, 60); // above the site
    EXPECT_TRUE(bubble->isVisible());

    const QImage image = host.grab("PanelTooltipOverlay-bubble");
    ASSERT_FALSE(image.isNull());
    const qreal scale = image.devicePixelRatio();
    // The bubble's face, just inside its left edge, halfway down.
    const QPoint face(static_cast<int>((bubble->x() + 3) * scale),
                      static_cast<int>((bubble->y() + bubble->height() / 2) * scale));
    EXPECT_EQ(image.pixelColor(face), tooltips.face());
}

} // namespace
} // namespace vidav::testing
