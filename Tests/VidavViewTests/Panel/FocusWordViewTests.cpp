// The focus switch's word in a real window: grey while off, the theme's spectrum under the band while on.
#include "ViewTestHost.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav::testing {
namespace {

/// The share of the inked pixels (those not near the black background) inside `area` that are the spectrum's
/// greens (working, done): none for grey text, whose subpixel edges are orange and blue.
double greenShare(const QImage& image, const QRectF& area) {
    const qreal scale = image.devicePixelRatio();
    const QRect pixels =
        QRect(QPoint(static_cast<int>(area.left() * scale), static_cast<int>(area.top() * scale)),
              QPoint(static_cast<int>(area.right() * scale) - 1, static_cast<int>(area.bottom() * scale) - 1))
            .intersected(image.rect());
    int inked = 0, green = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            const int strongest = std::max({color.red(), color.green(), color.blue()});
            if (strongest < 80)
                continue;
            ++inked;
            if (color.green() > color.red() + 60 && color.green() > color.blue() + 20)
                ++green;
        }
    return inked == 0 ? -1 : static_cast<double>(green) / inked;
}

QRectF frame(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

TEST(FocusWordView, DrawsTheWordGreyWhileOffAndInTheSpectrumWhileOn) {
    ViewTestHost host;
    host.show(R"(
import QtQuick
import Vidav
Item {
    width: 360; height: 200
    Column {
        x: 12; y: 8
        spacing: 4
        scale: 3
        transformOrigin: Item.TopLeft
        FocusWord { objectName: "off"; word: "Focus" }
        FocusWord { objectName: "on"; word: "Focus"; on: true; frozenPhase: 0.25 }
        FocusWord { objectName: "caps"; word: "Focus"; on: true; caps: true; frozenPhase: 1.75 }
    }
}
)",
              {}, {360, 200});
    ASSERT_NE(host.window(), nullptr);
    auto* off = host.root()->findChild<QQuickItem*>("off");
    auto* on = host.root()->findChild<QQuickItem*>("on");
    auto* caps = host.root()->findChild<QQuickItem*>("caps");
    ASSERT_TRUE(off && on && caps);
    EXPECT_GT(on->width(), 0);
    EXPECT_GT(caps->width(), on->width()) << "capitals, spaced wider";

    const QImage image = host.grab("FocusWord-off-on-caps");
    // Secondary text is a near-grey; the spectrum is green where it passes working and done.
    EXPECT_GE(greenShare(image, frame(off)), 0) << "the word is drawn";
    EXPECT_LT(greenShare(image, frame(off)), 0.02);
    EXPECT_GT(greenShare(image, frame(on)), 0.15);
    EXPECT_GT(greenShare(image, frame(caps)), 0.15);
}

} // namespace
} // namespace vidav::testing
