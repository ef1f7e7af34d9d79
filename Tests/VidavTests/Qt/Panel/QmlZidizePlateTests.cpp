// The outline as the software scene graph draws it, a painted image: grabbed from a real window and read
// where a person would look — the ears past the sides at the top, the rounded bottom corners, the fill's
// colours — and painted again when the panel grows.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <memory>

namespace vidav {
namespace {

TEST(QmlZidizePlate, TheOutlineReachesPastTheSidesAtTheTopRoundsItsBottomAndFollowsTheSize) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // A 100 × 60 panel at (40, 0) with ears of 10 and bottom corners of 16, on white.
    component.setData(R"(
import QtQuick
import Vidav
Window {
    width: 180; height: 120; visible: true; color: "white"
    ZidizePlate {
        objectName: "plate"
        x: 30; width: 120; height: 60
        topExtension: 10; bottomRadius: 16
        topColor: "#ff0000"; bottomColor: "#0000ff"
    }
}
)",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_NE(object, nullptr) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    ASSERT_NE(window, nullptr);
    const auto at = [&](const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); };
    const auto filled = [](QColor c) { return c.red() + c.blue() > 200 && c.green() < 60; };
    const auto bare = [](QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() > 240; };

    QImage image = window->grabWindow();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(filled(at(image, 36, 1))) << "the left ear, past the panel's side";
    EXPECT_TRUE(filled(at(image, 143, 1))) << "the right ear";
    EXPECT_TRUE(bare(at(image, 32, 12))) << "below the left shoulder";
    EXPECT_TRUE(bare(at(image, 41, 59))) << "outside the bottom left corner";
    EXPECT_TRUE(filled(at(image, 90, 58))) << "the bottom edge's middle";
    const QColor top = at(image, 90, 2);
    const QColor bottom = at(image, 90, 57);
    EXPECT_GT(top.red(), top.blue()) << "red at the top";
    EXPECT_GT(bottom.blue(), bottom.red()) << "blue at the bottom";
    EXPECT_TRUE(bare(at(image, 90, 90))) << "nothing below the panel";

    object->findChild<QQuickItem*>("plate")->setHeight(100);
    image = window->grabWindow();
    EXPECT_TRUE(filled(at(image, 90, 90))) << "painted again at the new height";
    EXPECT_TRUE(bare(at(image, 41, 99))) << "the corner moved down with the bottom";
}

} // namespace
} // namespace vidav
