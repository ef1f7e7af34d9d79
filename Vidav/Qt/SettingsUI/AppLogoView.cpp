#include "Vidav/Qt/SettingsUI/AppLogoView.h"

#include "Vidav/Qt/Support/ApplicationMark.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/SettingsUI/AppLogoPlaceholder.h"

#include <QPainter>
#include <QPainterPath>

namespace vidav {
namespace {

/// The mark at 256 pixels, fetched once and scaled by each view.
const QImage& resolvedMark() {
    static const QImage mark = [] {
        const QIcon icon = ApplicationMark::icon();
        return icon.isNull() ? QImage() : icon.pixmap(256, 256).toImage();
    }();
    return mark;
}

} // namespace

AppLogoView::AppLogoView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &AppLogoView::changed, this, [this] { update(); });
}

void AppLogoView::setShowBackground(bool show) {
    if (show == showBackground_)
        return;
    showBackground_ = show;
    Q_EMIT changed();
}

void AppLogoView::setOrange(const QColor& orange) {
    if (orange == orange_)
        return;
    orange_ = orange;
    Q_EMIT changed();
}

bool AppLogoView::showsMark() {
    return !resolvedMark().isNull();
}

void AppLogoView::paint(QPainter* painter) {
    const QSizeF size(width(), height());
    if (showsMark()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(QRectF(QPointF(0, 0), size), resolvedMark());
        return;
    }
    paintPlaceholder(*painter, size, showBackground_, orange_);
}

void AppLogoView::paintPlaceholder(QPainter& painter, QSizeF size, bool showBackground,
                                   const QColor& orange) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const ThemeColor accent{orange.redF(), orange.greenF(), orange.blueF(), orange.alphaF()};
    for (const auto& shape :
         AppLogoPlaceholder::shapes(size.width(), size.height(), showBackground, accent)) {
        painter.setBrush(
            QColor::fromRgbF(static_cast<float>(shape.color.red), static_cast<float>(shape.color.green),
                             static_cast<float>(shape.color.blue), static_cast<float>(shape.color.alpha)));
        const QRectF rect(shape.x, shape.y, shape.width, shape.height);
        if (shape.radius > 0)
            painter.drawRoundedRect(rect, shape.radius, shape.radius);
        else
            painter.drawRect(rect);
    }
}

} // namespace vidav
