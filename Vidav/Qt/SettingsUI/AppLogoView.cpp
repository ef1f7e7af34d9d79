#include "Vidav/Qt/SettingsUI/AppLogoView.h"

#include "Vidav/Qt/Support/ApplicationMark.h"
#include "Vidav/Qt/Support/ImageBlur.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "Vidav/SettingsUI/AppLogoPlaceholder.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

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

/// The shadow's opacity, and its blur and drop as parts of the logo's side.
constexpr double shadowOpacity = 0.15;
constexpr double shadowRadius = 0.12;
constexpr double shadowDrop = 0.04;

} // namespace

AppLogoView::AppLogoView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &AppLogoView::changed, this, [this] {
        shadow_ = QImage();
        update();
    });
}

void AppLogoView::setShowBackground(bool show) {
    if (show == showBackground_)
        return;
    showBackground_ = show;
    updateImplicitSize();
    Q_EMIT changed();
}

void AppLogoView::setLogoSize(qreal size) {
    if (size == logoSize_)
        return;
    logoSize_ = size;
    updateImplicitSize();
    Q_EMIT changed();
}

void AppLogoView::updateImplicitSize() {
    if (logoSize_ <= 0)
        return;
    const qreal side = logoSize_ + 2 * (showBackground_ ? shadowMargin(logoSize_) : 0);
    setImplicitSize(side, side);
}

qreal AppLogoView::shadowMargin(qreal size) {
    return std::ceil(size * (shadowRadius + shadowDrop));
}

QImage AppLogoView::shadowOf(const QImage& logo, qreal size, int margin) {
    const int width = logo.width() + 2 * margin;
    const int height = logo.height() + 2 * margin;
    std::vector<float> alpha(static_cast<std::size_t>(width * height), 0.0f);
    const QImage source = logo.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x)
            alpha[static_cast<std::size_t>((y + margin) * width + x + margin)] =
                float(qAlpha(row[x])) / 255.0f;
    }
    ImageBlur::blurChannel(alpha, width, height, size * shadowRadius);
    QImage shadow(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = qRgba(
                0, 0, 0,
                int(std::lround(255.0 * shadowOpacity *
                                std::clamp(alpha[static_cast<std::size_t>(y * width + x)], 0.0f, 1.0f))));
    }
    return shadow;
}

QImage AppLogoView::logoImage(int side) const {
    QImage logo(side, side, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    QPainter painter(&logo);
    if (showsMark()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, side, side), resolvedMark());
    } else {
        paintPlaceholder(painter, QSizeF(side, side), showBackground_, orange_);
    }
    return logo;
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
    if (!showBackground_) {
        const QImage logo = logoImage(int(std::min(size.width(), size.height())));
        painter->drawImage(QPointF(0, 0), logo);
        return;
    }
    // The logo sits in the middle of the room its shadow needs, or fills the item less that room.
    const qreal fits = std::min(size.width(), size.height()) / (1 + 2 * (shadowRadius + shadowDrop));
    const int side = int(std::floor(logoSize_ > 0 ? logoSize_ : fits));
    if (side <= 0)
        return;
    const QImage logo = logoImage(side);
    const int margin = int(shadowMargin(side));
    if (shadowSide_ != side || shadow_.isNull()) {
        shadow_ = shadowOf(logo, side, margin);
        shadowSide_ = side;
    }
    const QPointF origin((size.width() - side) / 2, (size.height() - side) / 2);
    painter->drawImage(origin + QPointF(-margin, -margin + side * shadowDrop), shadow_);
    painter->drawImage(origin, logo);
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
