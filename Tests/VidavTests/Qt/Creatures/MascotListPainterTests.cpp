// The QPainter backend of mascot display lists, into images: the figure layer keeps its marks on the figure,
// cells land on whole device pixels at any pixel ratio, the halo is a soft disc and the letters are drawn in
// the bundled monospaced face.
#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include <QFontInfo>

#include <gtest/gtest.h>

namespace vidav {
namespace {

constexpr CreatureRGB painterRed{1, 0, 0};
constexpr CreatureRGB painterBlue{0, 0, 1};

TEST(MascotListPainter, MarksShowOnlyOverTheFigureAndTheCanvasGoesOnTop) {
    MascotDisplayList list;
    list.rect({0, 0, 10, 10}, painterBlue, 1, MascotShapeLayer::figure);
    list.rect({5, 5, 10, 10}, painterRed, 1, MascotShapeLayer::mark);
    list.rect({18, 0, 2, 2}, painterBlue);
    // A mark in a layer of its own has no figure to show on.
    list.rect({30, 30, 4, 4}, {0, 1, 0});
    list.rect({30, 30, 4, 4}, painterRed, 1, MascotShapeLayer::mark);
    const QImage image = MascotListPainter::image(list, 40, 1);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(7, 7), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(12, 12).alpha(), 0);
    EXPECT_EQ(image.pixelColor(19, 1), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(31, 31), QColor(Qt::green));
}

TEST(MascotListPainter, CellsFillWholeDevicePixelsAtAnyRatio) {
    MascotDisplayList list;
    // Two cells meeting at a fraction of a pixel leave no seam between them.
    list.rect({1.25, 1.3, 2.5, 2.35}, painterBlue);
    list.rect({1.25, 3.65, 2.5, 2.35}, painterBlue, 0.5);
    const QImage image = MascotListPainter::image(list, 38, 2);
    EXPECT_EQ(image.size(), QSize(76, 76));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    for (int y = 3; y < 12; ++y) {
        const int alpha = image.pixelColor(5, y).alpha();
        EXPECT_TRUE(alpha == 255 || (alpha >= 126 && alpha <= 129)) << y << " " << alpha;
    }
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    // The meeting line lies at 7.3 pixels: row 6 is the first cell's last, row 7 the second's first.
    EXPECT_EQ(image.pixelColor(5, 6).alpha(), 255);
    EXPECT_NEAR(image.pixelColor(5, 7).alpha(), 128, 2);
    EXPECT_EQ(image.pixelColor(5, 12).alpha(), 0);
}

TEST(MascotListPainter, TheHaloIsASoftDiscAndTheLettersUseTheBundledFace) {
    MascotDisplayList list;
    list.halo({10, 10, 40, 40}, 3, painterRed, 0.12);
    const QImage halo = MascotListPainter::image(list, 60, 1);
    EXPECT_NEAR(halo.pixelColor(30, 30).alphaF(), 0.12, 0.01);
    EXPECT_NEAR(halo.pixelColor(30, 18).alphaF(), 0.12, 0.01);
    EXPECT_LT(halo.pixelColor(30, 49).alphaF(), 0.05);
    EXPECT_EQ(halo.pixelColor(5, 5).alpha(), 0);

    EXPECT_EQ(QFontInfo(MascotListPainter::letterFont()).family(), "DejaVu Sans Mono");
    MascotDisplayList letters;
    letters.letter({30, 30}, 24, {1, 1, 1}, 1, "z");
    const QImage drawn = MascotListPainter::image(letters, 60, 1);
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (drawn.pixelColor(x, y).alpha() > 128) {
                ++inked;
                // Centred on its point: the glyph stays within its 24-point frame around it.
                EXPECT_LT(std::abs(x - 30), 12);
                EXPECT_LT(std::abs(y - 30), 14);
            }
    EXPECT_GT(inked, 40);
}

} // namespace
} // namespace vidav
