#include "Vidav/Qt/SettingsUI/NotchPreviewWallpaper.h"

#include "Vidav/Qt/SettingsUI/NotchPreviewWallpaperStore.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vidav {

NotchPreviewWallpaper::NotchPreviewWallpaper(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

NotchPreviewWallpaper::~NotchPreviewWallpaper() = default;

void NotchPreviewWallpaper::setCornerRadius(double radius) {
    if (radius == cornerRadius_)
        return;
    cornerRadius_ = radius;
    update();
    Q_EMIT changed();
}

bool NotchPreviewWallpaper::showsPicture() const {
    return store_ != nullptr && store_->hasPicture();
}

void NotchPreviewWallpaper::follow(NotchPreviewWallpaperStore& store) {
    if (store_ == &store)
        return;
    QObject::disconnect(followed_);
    store_ = &store;
    followed_ = connect(store_, &NotchPreviewWallpaperStore::pictureChanged, this, [this] {
        update();
        Q_EMIT changed();
    });
    update();
    Q_EMIT changed();
}

void NotchPreviewWallpaper::componentComplete() {
    QQuickPaintedItem::componentComplete();
    if (store_ == nullptr)
        follow(NotchPreviewWallpaperStore::shared());
    appeared();
}

void NotchPreviewWallpaper::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickPaintedItem::itemChange(change, data);
    if ((change == ItemVisibleHasChanged && data.boolValue) || (change == ItemSceneChange && data.window))
        appeared();
}

void NotchPreviewWallpaper::appeared() {
    if (store_ != nullptr && isComponentComplete() && isVisible() && window() != nullptr)
        store_->load();
}

void NotchPreviewWallpaper::paint(QPainter* painter) {
    const QRectF bounds(0, 0, width(), height());
    if (bounds.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(bounds, cornerRadius_, cornerRadius_);
    painter->setClipPath(clip);

    QLinearGradient standBy(bounds.topLeft(), bounds.bottomLeft());
    // The platform's system blue and orange.
    standBy.setColorAt(0, QColor(0, 122, 255));
    standBy.setColorAt(1, QColor(255, 149, 0));
    painter->fillRect(bounds, standBy);

    if (!showsPicture())
        return;
    const QImage& picture = store_->picture();
    // Scaled to cover the whole band, keeping its proportions, with the picture's top at the band's top.
    const double cover = std::max(bounds.width() / picture.width(), bounds.height() / picture.height());
    const double drawnWidth = picture.width() * cover;
    const QRectF target((bounds.width() - drawnWidth) / 2, 0, drawnWidth, picture.height() * cover);
    painter->drawImage(target, picture);
}

} // namespace vidav
