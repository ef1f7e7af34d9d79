// The backdrop of the zidize miniatures: the top band of the desktop picture, scaled to fill and aligned to
// the top, or the stand-by gradient (blue at the top to orange at the bottom) until the picture is there,
// clipped to a rounded rectangle. Each time it comes on screen it asks its store to load.
#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace vidav {

class NotchPreviewWallpaperStore;

class NotchPreviewWallpaper : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    /// The picture is drawn (not the gradient alone).
    Q_PROPERTY(bool showsPicture READ showsPicture NOTIFY changed)

public:
    explicit NotchPreviewWallpaper(QQuickItem* parent = nullptr);
    ~NotchPreviewWallpaper() override;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    bool showsPicture() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void componentComplete() override;

private:
    void follow(NotchPreviewWallpaperStore& store);
    void appeared();

    NotchPreviewWallpaperStore* store_ = nullptr;
    QMetaObject::Connection followed_;
    double cornerRadius_ = 14;
};

} // namespace vidav
