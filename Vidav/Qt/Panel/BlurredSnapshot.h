// A blurred picture of another item, drawn over it while a text morphs or a surface blur-fades. The picture
// is taken with `QQuickItem::grabToImage` at a fraction of the item's resolution (a blur of a few points
// needs no more), blurred on the CPU and drawn scaled up with linear filtering as a texture: it draws on the
// software scene graph, where shader effects draw nothing, and on every other one. It is drawn over the
// item's current rectangle and taken again as the item changes size or is told its content changed. A
// leaving surface is held instead: pictured once as the window shows it, then drawn until let go. At rest
// (radius under 1, nothing held) it holds no picture, takes none and draws nothing.
#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSharedPointer>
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

    /// Takes a new picture of the source, whose content changed (the morph's swapped string); the old one
    /// shows until the new one is there.
    Q_INVOKABLE void retake();
    /// Pictures `area` as the window draws it now, before anything that changes it is drawn, and draws that
    /// picture over this item's rectangle, blurred by `radius`, until `release`. False when there is nothing
    /// to picture (no window, an empty or unseen area).
    Q_INVOKABLE bool hold(QQuickItem* area);
    Q_INVOKABLE void release();

    /// How many times fewer pixels each way a blur of `radius` points at `ratio` device pixels a point is
    /// worked on: 2, 4 or 8, so that the blur itself spans one or two of those pixels.
    static int reduction(qreal radius, qreal ratio);

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void shownChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

private:
    void take();
    void pictured(const QImage& picture, int reduction);
    void reblur();
    void letGo();
    void setShown(bool shown);
    void sourceResized();
    qreal ratio() const;

    QPointer<QQuickItem> source_;
    qreal radius_ = 0;
    bool shown_ = false;
    QSharedPointer<QQuickItemGrabResult> pending_;
    /// The source changed, or the blur ended, while a grab ran: its picture is stale.
    bool takeAgain_ = false;
    /// The reduced picture, and how many times smaller than the device's pixels it is.
    QImage picture_;
    int pictureReduction_ = 0;
    /// A held picture at the device's resolution; `picture_` is made from it at each reduction.
    QImage held_;
    /// Where the held picture was taken, in this item's coordinates.
    QRectF heldRect_;
    QImage blurred_;
    /// The box half-width `blurred_` was made with: the picture is blurred again only when it changes.
    int blurredHalf_ = 0;
    /// `blurred_` spreads this many of its pixels past the picture's edges.
    int blurredMargin_ = 0;
    bool textureStale_ = false;
    QMetaObject::Connection widthConnection_;
    QMetaObject::Connection heightConnection_;
};

} // namespace vidav
