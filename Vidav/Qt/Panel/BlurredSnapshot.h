// A blurred picture of another item, drawn over it while a text morphs or a surface blur-fades. The picture
// is rendered from the item's own nodes at a fraction of its resolution (a blur of a few points needs no
// more), blurred on the CPU and drawn scaled up with linear filtering as a texture: it draws on the software
// scene graph, where shader effects draw nothing, and on every other one. It is rendered in the frame that
// draws it, once that frame's items are all synchronised, whenever the item changed size or was told its
// content changed: no frame draws a picture of the item as an earlier frame had it. A leaving surface is
// held instead: pictured once as the window shows it, then drawn until let go. At rest (radius under 1,
// nothing held) it holds no picture, renders none and draws nothing.
#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vidav {

// Not final: QML derives from the types it creates.
class BlurredSnapshot : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    /// The item pictured; QML hides it (through a parent's opacity) while `shown`, since the picture stands
    /// for it then.
    Q_PROPERTY(QQuickItem* source READ source WRITE setSource NOTIFY sourceChanged)
    /// The blur's radius (its Gaussian's standard deviation, in points); under 1 nothing is drawn and the
    /// picture is let go, unless one is held (then it is drawn sharp).
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    /// A blurred picture is drawn.
    Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

public:
    explicit BlurredSnapshot(QQuickItem* parent = nullptr);
    ~BlurredSnapshot() override;

    QQuickItem* source() const { return source_; }
    void setSource(QQuickItem* source);
    qreal radius() const { return radius_; }
    void setRadius(qreal radius);
    bool shown() const { return shown_; }

    /// Takes a new picture of the source, whose content changed (the morph's swapped string), in the next
    /// frame drawn.
    Q_INVOKABLE void retake();
    /// Pictures `area` as the window draws it now, before anything that changes it is drawn, and draws that
    /// picture over this item's rectangle, blurred by `radius`, until `release`. False when there is nothing
    /// to picture (no window, an empty or unseen area).
    Q_INVOKABLE bool hold(QQuickItem* area);
    Q_INVOKABLE void release();

    /// How many times fewer pixels each way a blur of `radius` points at `ratio` device pixels a point is
    /// worked on: 2, 4 or 8, so that the blur itself spans one or two of those pixels.
    static int reduction(qreal radius, qreal ratio);
    /// How many times fewer pixels each way the source is rendered at: the finest any blur drawn needs, so
    /// that one picture serves a whole fade, each coarser blur made from it by scaling down.
    static int renderedReduction(qreal ratio) { return reduction(1, ratio); }

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void shownChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    void owePicture();
    void letGo();
    void followShown();
    void setShown(bool shown);
    void referSource(QQuickItem* source);
    qreal ratio() const;

    QPointer<QQuickItem> source_;
    /// The item whose nodes are kept renderable on their own (counted once, let go with the source).
    QPointer<QQuickItem> referred_;
    qreal radius_ = 0;
    bool shown_ = false;
    /// The source changed since its picture was rendered: the next frame renders it again.
    bool pictureOwed_ = false;
    /// A held picture at the device's resolution, and where it was taken, in this item's coordinates.
    QImage held_;
    QRectF heldRect_;
    /// Counts the pictures held, so that the node takes in each new one once.
    int heldCount_ = 0;
    QMetaObject::Connection widthConnection_;
    QMetaObject::Connection heightConnection_;
    QMetaObject::Connection destroyedConnection_;
};

} // namespace vidav
