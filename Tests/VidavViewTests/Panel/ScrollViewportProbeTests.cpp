// The viewport probe in a real window: a Flickable of cards scrolled by contentY, and the top-anchored root.
#include "ViewTestHost.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

namespace vidav {
namespace {

// A 300 px viewport over 20 cards of 100 px; the probed card is the sixth (content y 500...600).
class ScrollViewportProbeTests : public ::testing::Test {
protected:
    testing::ViewTestHost host;
};

TEST_F(ScrollViewportProbeTests, ReportsNearAndFarOnceEachAsTheListScrolls) {
    // The first answer comes while the window is being shown, before a test could connect to the probe, so
    // the document keeps the probed card's reports itself: "n" for near, "f" for far.
    QQuickWindow* window = host.show(R"(
import QtQuick
import Vidav

Flickable {
    id: list
    property Item probe: null
    property string reports: ""
    property bool upstream: true
    property bool probing: true
    width: 400; height: 300
    contentWidth: 400; contentHeight: 2000
    Column {
        Repeater {
            model: 20
            Rectangle {
                width: 400; height: 100
                color: index === 5 ? (inner.animationsActive ? "seagreen" : "firebrick") : (index % 2 ? "#333" : "#444")
                ScrollViewportProbe {
                    id: inner
                    anchors.fill: parent
                    upstreamActive: list.upstream
                    probeEnabled: list.probing
                    onVisibilityChanged: near => { if (index === 5) list.reports += near ? "n" : "f" }
                    Component.onCompleted: if (index === 5) list.probe = inner
                }
            }
        }
    }
}
)",
                                     {}, {400, 300});
    ASSERT_NE(window, nullptr);
    QObject* list = host.root();
    auto* probe = qvariant_cast<QObject*>(list->property("probe"));
    ASSERT_NE(probe, nullptr);
    const auto reports = [&] { return list->property("reports").toString(); };
    const auto waitForReports = [&](const QString& expected) {
        return QTest::qWaitFor([&] { return reports() == expected; }, 5000);
    };
    // A scroll moves the content item at once; the probe measures on the next turn of the event loop.
    const auto scrollTo = [&](qreal contentY) {
        list->setProperty("contentY", contentY);
        QCoreApplication::processEvents();
    };

    // The card's top is 200 px below the viewport's bottom edge at first: far.
    ASSERT_TRUE(waitForReports("f")) << reports().toStdString();
    EXPECT_FALSE(probe->property("nearViewport").toBool());
    EXPECT_FALSE(probe->property("animationsActive").toBool());

    scrollTo(150); // 50 px below the bottom edge: near
    ASSERT_TRUE(waitForReports("fn")) << reports().toStdString();
    EXPECT_TRUE(probe->property("animationsActive").toBool());
    scrollTo(350); // in view
    scrollTo(320);
    host.grab("scroll-viewport-probe-near");
    EXPECT_EQ(reports(), "fn");
    scrollTo(50); // 150 px below: far
    ASSERT_TRUE(waitForReports("fnf")) << reports().toStdString();
    host.grab("scroll-viewport-probe-far");

    // Off, the probe passes the value from above; that value false never animates.
    list->setProperty("probing", false);
    EXPECT_TRUE(probe->property("animationsActive").toBool());
    list->setProperty("upstream", false);
    EXPECT_FALSE(probe->property("animationsActive").toBool());
    list->setProperty("probing", true);
    scrollTo(350);
    ASSERT_TRUE(waitForReports("fnfn")) << reports().toStdString();
    EXPECT_FALSE(probe->property("animationsActive").toBool());
}

TEST_F(ScrollViewportProbeTests, TopAnchoredFillHangsItsContentFromTheTopCentre) {
    QQuickWindow* window = host.show(R"(
import QtQuick
import Vidav

Item {
    width: 620; height: 400
    property alias fill: fill
    property alias body: body
    TopAnchoredFill {
        id: fill
        anchors.fill: parent
        Rectangle { id: body; width: 200; height: 76; color: "black"; border.color: "white" }
    }
}
)",
                                     {}, {620, 400}, Qt::darkGray);
    ASSERT_NE(window, nullptr);
    auto* body = qvariant_cast<QQuickItem*>(host.root()->property("body"));
    auto* fill = qvariant_cast<QQuickItem*>(host.root()->property("fill"));
    ASSERT_TRUE(body && fill);
    EXPECT_EQ(fill->width(), 620);
    EXPECT_EQ(fill->height(), 400);
    EXPECT_EQ(body->x(), 210);
    EXPECT_EQ(body->y(), 0);
    EXPECT_EQ(fill->implicitHeight(), 76);
    host.grab("top-anchored-fill");
}

} // namespace
} // namespace vidav
