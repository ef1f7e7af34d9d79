// The focus switch's word in a real window: grey while off, the theme's spectrum under the band while on.
#include "ViewTestHost.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

namespace vidav::testing {
namespace {

/// The share of the inked pixels (those not near the black background) inside `area` that are vivid (their
/// channels spread more than 50 apart): near none for grey text even with coloured edges, most for colour.
double vividShare(const QImage& image, const QRectF& area) {
    const qreal scale = image.devicePixelRatio();
    const QRect pixels =
        QRect(QPoint(static_cast<int>(area.left() * scale), static_cast<int>(area.top() * scale)),
              QPoint(static_cast<int>(area.right() * scale) - 1, static_cast<int>(area.bottom() * scale) - 1))
            .intersected(image.rect());
    int inked = 0, vivid = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QColor color = image.pixelColor(x, y);
            const int strongest = std::max({color.red(), color.green(), color.blue()});
            if (strongest < 80)
                continue;
            ++inked;
            if (strongest - std::min({color.red(), color.green(), color.blue()}) > 50)
                ++vivid;
        }
    return inked == 0 ? -1 : static_cast<double>(vivid) / inked;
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
    qInfo() << frame(off) << frame(on) << frame(caps) << image.size() << image.devicePixelRatio();
    // Secondary text is a near-grey; the spectrum's colours are vivid.
    EXPECT_GE(vividShare(image, frame(off)), 0) << "the word is drawn";
    EXPECT_LT(vividShare(image, frame(off)), 0.1);
    EXPECT_GT(vividShare(image, frame(on)), 0.5);
    EXPECT_GT(vividShare(image, frame(caps)), 0.5);
}

} // namespace
} // namespace vidav::testing
