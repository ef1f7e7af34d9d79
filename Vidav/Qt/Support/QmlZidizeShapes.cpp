#include "QmlZidizeShapes.h"

#include <QStringList>

namespace vidav {

namespace {

QString point(const PathPoint& at) {
    return QString::number(at.x, 'g', 12) + ' ' + QString::number(at.y, 'g', 12);
}

} // namespace

QmlZidizeShapes::QmlZidizeShapes(QObject* parent) : QObject(parent) {}

QString QmlZidizeShapes::svg(const ShapePath& path) {
    QStringList parts;
    for (const auto& element : path) {
        switch (element.kind) {
        case PathElement::Kind::moveTo:
            parts.append("M " + point(element.to));
            break;
        case PathElement::Kind::lineTo:
            parts.append("L " + point(element.to));
            break;
        case PathElement::Kind::curveTo:
            parts.append("C " + point(element.control1) + ' ' + point(element.control2) + ' ' +
                         point(element.to));
            break;
        case PathElement::Kind::close:
            parts.append("Z");
            break;
        }
    }
    return parts.join(' ');
}

QString QmlZidizeShapes::outline(double x, double y, double width, double height, double topExtension,
                                 double bottomRadius, double minHeight) const {
    return svg(NotchPanelShape{topExtension, bottomRadius, minHeight}.path({x, y, width, height}));
}

QString QmlZidizeShapes::line(double x, double y, double width, double height) const {
    return svg(Line::path({x, y, width, height}));
}

} // namespace vidav
