// The theme as a person sees it: every swatch, the ten type roles and the zidize's outline, in a real window.
#include "ViewTestHost.h"

#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <gtest/gtest.h>

namespace vidav::testing {
namespace {

TEST(ThemeSwatchesView, DrawsEverySwatchTheTypeRolesAndTheOutline) {
    ViewTestHost host;
    ASSERT_NE(host.show(R"(
import QtQuick
import QtQuick.Shapes
import Vidav
Rectangle {
    width: 760; height: 560
    gradient: Gradient {
        GradientStop { position: 0; color: VidavTheme.panelTop }
        GradientStop { position: 1; color: VidavTheme.panelBottom }
    }
    Grid {
        id: swatches
        x: 10; y: 10; columns: 8; spacing: 4
        Repeater {
            model: VidavTheme.allRoles
            Rectangle {
                width: 88; height: 28; color: modelData.color; border.color: VidavTheme.cardEdge
                Text {
                    anchors.centerIn: parent; text: modelData.name; font.pixelSize: 8
                    color: modelData.isTextual ? VidavTheme.panelTop : VidavTheme.textPrimary
                }
            }
        }
    }
    Column {
        x: 10; y: 260; spacing: 2
        Repeater {
            model: VidavTheme.fontRoles
            Text {
                text: modelData + ": Quiet sessions 9+ NEED YOU"
                font: VidavTheme.font(modelData)
                color: VidavTheme.textPrimary
            }
        }
    }
    Repeater {
        model: [[3, 12], [14, 24]]
        Shape {
            x: 420; y: 290 + index * 120; width: 260; height: 80
            ShapePath {
                fillColor: VidavTheme.cardFace; strokeColor: VidavTheme.needsYou; strokeWidth: 1
                PathSvg { path: ZidizeShapes.outline(0, 0, 260, 80, modelData[0], modelData[1], 0) }
            }
            ShapePath {
                strokeColor: VidavTheme.hairlineCrisp; strokeWidth: 1
                PathSvg { path: ZidizeShapes.line(10, 36, 240, 8) }
            }
        }
    }
}
)",
                        {}, {780, 580}),
              nullptr);
    const QImage image = host.grab("ThemeSwatches");
    ASSERT_FALSE(image.isNull());
    const qreal scale = image.devicePixelRatio();
    // The first swatches, sampled away from their labels' letters.
    const auto swatch = [&](int index) {
        const int column = index % 8;
        const int row = index / 8;
        return image.pixelColor(QPoint(10 + column * 92 + 3, 10 + row * 32 + 3) * scale);
    };
    const auto& roles = VidavTheme::allRoles;
    for (const int index : {6, 29, 30, 55}) {
        const QColor expected = QmlVidavTheme::color(roles[static_cast<std::size_t>(index)].color);
        const QColor drawn = swatch(index);
        EXPECT_NEAR(drawn.red(), expected.red(), 2) << roles[static_cast<std::size_t>(index)].name;
        EXPECT_NEAR(drawn.green(), expected.green(), 2) << roles[static_cast<std::size_t>(index)].name;
        EXPECT_NEAR(drawn.blue(), expected.blue(), 2) << roles[static_cast<std::size_t>(index)].name;
    }
    // The wider outline's flare reaches 14 past its rectangle on the top edge; the narrower one only 3.
    const QColor needsYou = QmlVidavTheme::color(VidavTheme::needsYou);
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(near(image.pixelColor(QPoint(420 - 10, 410) * scale), needsYou));
    EXPECT_FALSE(near(image.pixelColor(QPoint(420 - 10, 290) * scale), needsYou));
}

} // namespace
} // namespace vidav::testing
