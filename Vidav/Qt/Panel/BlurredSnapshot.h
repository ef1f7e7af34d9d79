// A blurred picture of another item, drawn over it while a text morphs or a surface blur-fades. The picture
// is taken once (`QQuickItem::grabToImage`), blurred on the CPU and shown as a texture: it draws on the
// software scene graph, where shader effects draw nothing, and on every other one. At rest (radius under 1)
// it holds no picture, takes none and draws nothing.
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
    /// picture is let go.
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

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void shownChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;

private:
    void take();
    void pictured(const QImage& picture);
    void reblur();
    void letGo();
    void setShown(bool shown);

    QPointer<QQuickItem> source_;
    qreal radius_ = 0;
    bool shown_ = false;
    QSharedPointer<QQuickItemGrabResult> pending_;
    /// The source changed, or the blur ended, while a grab ran: its picture is stale.
    bool takeAgain_ = false;
    QImage picture_;
    QImage blurred_;
    /// The box half-width `blurred_` was made with: the picture is blurred again only when it changes.
    int blurredHalf_ = 0;
    bool textureStale_ = false;
};

} // namespace vidav
