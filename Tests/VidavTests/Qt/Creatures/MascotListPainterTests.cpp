// The QPainter backend of mascot display lists, into images: the figure layer keeps its marks on the figure,
// cells land on whole device pixels at any pixel ratio, the halo is a soft disc and the letters are drawn in
// the bundled monospaced face, from outlines kept once made, from any thread.
#include "Vidav/Qt/Creatures/MascotListPainter.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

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

/// `text` centred on (x, y) at `fontSize` points, outlined afresh at every call as the letters once were.
QImage freshlyOutlinedLetter(double x, double y, double fontSize, const std::string& text, double opacity,
                             double size, double ratio) {
    QImage picture(static_cast<int>(std::lround(size * ratio)), static_cast<int>(std::lround(size * ratio)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QFont font = MascotListPainter::letterFont();
    font.setPixelSize(100);
    const QString shown = QString::fromStdString(text);
    const QFontMetricsF metrics(font);
    const double scale = fontSize / 100;
    QPainterPath outline;
    outline.addText(0, 0, font, shown);
    painter.translate(x - metrics.horizontalAdvance(shown) * scale / 2,
                      y - (metrics.ascent() + metrics.descent()) * scale / 2 + metrics.ascent() * scale);
    painter.scale(scale, scale);
    painter.fillPath(outline, QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)));
    return picture;
}

/// The largest difference of any channel of any pixel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            most = std::max({most, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                             std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha())});
        }
    return most;
}

TEST(MascotListPainter, KeptLetterOutlinesPaintWhatFreshOnesDidAtAnySizeFromAnyThread) {
    struct Letter {
        double x, y, fontSize, opacity;
        const char* text;
        double ratio;
    };
    // The sleep scene's sizes at a small and a large mascot, a fractional point, two ratios, and a text
    // outlined for the first time in the middle of others.
    const std::vector<Letter> letters{{14, 10, 6, 0.78, "z", 1},   {20.3, 11.7, 9.37, 0.5, "z", 2},
                                      {30, 30, 24, 1, "z", 1},     {31.25, 28.5, 17.2, 0.64, "Zz", 2},
                                      {12, 40, 11.1, 0.3, "ж", 1}, {30, 30, 24, 1, "z", 2}};
    const auto painted = [](const Letter& letter) {
        MascotDisplayList list;
        list.letter({letter.x, letter.y}, letter.fontSize, {1, 1, 1}, letter.opacity, letter.text);
        return MascotListPainter::image(list, 60, letter.ratio);
    };
    std::vector<QImage> fresh;
    for (const Letter& letter : letters) {
        fresh.push_back(freshlyOutlinedLetter(letter.x, letter.y, letter.fontSize, letter.text,
                                              letter.opacity, 60, letter.ratio));
        // Twice: the first paint outlines the text, the second reuses it.
        for (int round = 0; round < 2; ++round)
            EXPECT_LE(largestDifference(painted(letter), fresh.back()), 2)
                << letter.text << " at " << letter.fontSize << " × " << letter.ratio << ", round " << round;
    }

    // The render thread paints items while the main thread paints images: the kept outlines serve both.
    std::vector<int> worst(4, 0);
    std::vector<std::thread> painters;
    for (std::size_t thread = 0; thread < worst.size(); ++thread)
        painters.emplace_back([&, thread] {
            for (int round = 0; round < 4; ++round)
                for (std::size_t index = 0; index < letters.size(); ++index)
                    worst[thread] =
                        std::max(worst[thread], largestDifference(painted(letters[index]), fresh[index]));
        });
    for (std::thread& thread : painters)
        thread.join();
    for (std::size_t thread = 0; thread < worst.size(); ++thread)
        EXPECT_LE(worst[thread], 2) << "thread " << thread;
}

} // namespace
} // namespace vidav
