// The zidize's outline filled once into an image, for Qt Quick's software scene graph: there a `Shape` is
// a render node that is drawn anew and whole whenever anything over it changes (a sleeping mascot, eight
// times a second, over the whole plate with the list open), while a painted item keeps its image and a frame
// copies only the part that moved. It paints again only when its size or its fill changes. The outline is
// that of the rectangle `topExtension` in from the item's sides (the top edge's ears reach out to them), as
// tall as the item.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlZidizePlate : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ZidizePlate)
    Q_PROPERTY(double topExtension READ topExtension WRITE setTopExtension NOTIFY shapeChanged)
    Q_PROPERTY(double bottomRadius READ bottomRadius WRITE setBottomRadius NOTIFY shapeChanged)
    Q_PROPERTY(double minHeight READ minHeight WRITE setMinHeight NOTIFY shapeChanged)
    /// The fill's colour at the top and at the bottom; the same colour twice fills flat.
    Q_PROPERTY(QColor topColor READ topColor WRITE setTopColor NOTIFY shapeChanged)
    Q_PROPERTY(QColor bottomColor READ bottomColor WRITE setBottomColor NOTIFY shapeChanged)

public:
    explicit QmlZidizePlate(QQuickItem* parent = nullptr);

    double topExtension() const { return topExtension_; }
    void setTopExtension(double value);
    double bottomRadius() const { return bottomRadius_; }
    void setBottomRadius(double value);
    double minHeight() const { return minHeight_; }
    void setMinHeight(double value);
    QColor topColor() const { return topColor_; }
    void setTopColor(const QColor& color);
    QColor bottomColor() const { return bottomColor_; }
    void setBottomColor(const QColor& color);

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void shapeChanged();

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    template <typename T> void change(T& field, const T& value);

    double topExtension_ = 0;
    double bottomRadius_ = 0;
    double minHeight_ = 0;
    QColor topColor_ = Qt::black;
    QColor bottomColor_ = Qt::black;
};

} // namespace vidav
