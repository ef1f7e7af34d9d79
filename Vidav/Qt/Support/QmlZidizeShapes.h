// The zidize's outline and divider for QML, as SVG path text a `PathSvg` draws:
// `PathSvg { path: ZidizeShapes.outline(0, 0, width, height, 10, 20, 0) }`.
#pragma once

#include "Vidav/Panel/NotchPanelShape.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlZidizeShapes final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ZidizeShapes)
    QML_SINGLETON

public:
    explicit QmlZidizeShapes(QObject* parent = nullptr);

    /// `path` as SVG path data in absolute commands (M, L, C, Z).
    static QString svg(const ShapePath& path);

    /// `NotchPanelShape` for the rectangle (x, y, width, height).
    Q_INVOKABLE QString outline(double x, double y, double width, double height, double topExtension,
                                double bottomRadius, double minHeight) const;
    /// `Line` for the rectangle.
    Q_INVOKABLE QString line(double x, double y, double width, double height) const;
};

} // namespace vidav
