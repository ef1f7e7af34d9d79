// The panel's top-anchored root in a real window.
#include "ViewTestHost.h"

#include <QQuickItem>

#include <gtest/gtest.h>

namespace vidav {
namespace {

class TopAnchoredFillView : public ::testing::Test {
protected:
    testing::ViewTestHost host;
};

TEST_F(TopAnchoredFillView, HangsItsContentFromTheTopCentre) {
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
