#include "QmlZidizePlate.h"

#include "Vidav/Panel/NotchPanelShape.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vidav {

namespace {

QPainterPath painterPath(const ShapePath& path) {
    QPainterPath out;
    for (const auto& element : path) {
        switch (element.kind) {
        case PathElement::Kind::moveTo:
            out.moveTo(element.to.x, element.to.y);
            break;
        case PathElement::Kind::lineTo:
            out.lineTo(element.to.x, element.to.y);
            break;
        case PathElement::Kind::curveTo:
            out.cubicTo(element.control1.x, element.control1.y, element.control2.x, element.control2.y,
                        element.to.x, element.to.y);
            break;
        case PathElement::Kind::close:
            out.closeSubpath();
            break;
        }
    }
    return out;
}

} // namespace

QmlZidizePlate::QmlZidizePlate(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

template <typename T> void QmlZidizePlate::change(T& field, const T& value) {
    if (field == value)
        return;
    field = value;
    Q_EMIT shapeChanged();
    update();
}

void QmlZidizePlate::setTopExtension(double value) {
    change(topExtension_, value);
}

void QmlZidizePlate::setBottomRadius(double value) {
    change(bottomRadius_, value);
}

void QmlZidizePlate::setMinHeight(double value) {
    change(minHeight_, value);
}

void QmlZidizePlate::setTopColor(const QColor& color) {
    change(topColor_, color);
}

void QmlZidizePlate::setBottomColor(const QColor& color) {
    change(bottomColor_, color);
}

void QmlZidizePlate::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void QmlZidizePlate::paint(QPainter* painter) {
    const auto path = painterPath(NotchPanelShape{topExtension_, bottomRadius_, minHeight_}.path(
        {topExtension_, 0, std::max(width() - 2 * topExtension_, 0.0), height()}));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    if (topColor_ == bottomColor_) {
        painter->setBrush(topColor_);
    } else {
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, topColor_);
        fill.setColorAt(1, bottomColor_);
        painter->setBrush(fill);
    }
    painter->drawPath(path);
}

} // namespace vidav
