#include "Vidav/Qt/SettingsUI/NotchPreviewWallpaperStore.h"

#include "Vidav/SettingsUI/NotchPreviewWallpaperSource.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QMetaObject>
#include <QPointer>

namespace vidav {

NotchPreviewWallpaperStore::NotchPreviewWallpaperStore(Sources sources, QObject* parent)
    : QObject(parent), sources_(std::move(sources)),
      // A thread of its own: finding the wallpaper asks the desktop's settings tools and waits for them.
      worker_(std::make_unique<SerialQueue>("wallpaper-decode", SerialQueue::Threads::own)) {}

// The worker is joined before the other members go; a result it posted finds the store gone.
NotchPreviewWallpaperStore::~NotchPreviewWallpaperStore() {
    worker_.reset();
}

NotchPreviewWallpaperStore& NotchPreviewWallpaperStore::shared() {
    // Never destroyed: a late walk's result must find it, and the process's end takes its memory.
    static auto* const store = new NotchPreviewWallpaperStore(Sources{
        [] { return NotchPreviewWallpaperSource::candidates(NotchPreviewWallpaperSource::systemInputs()); }});
    return *store;
}

void NotchPreviewWallpaperStore::load() {
    if (hasPicture() || loading_)
        return;
    loading_ = true;
    ++loadsStarted_;
    QPointer<NotchPreviewWallpaperStore> self(this);
    worker_->async([self, sources = sources_] {
        QImage found;
        if (sources.candidates)
            for (const std::string& path : sources.candidates()) {
                if (!NotchPreviewWallpaperSource::usableFile(path))
                    continue;
                found = sources.decode(QString::fromStdString(path));
                if (!found.isNull())
                    break;
            }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, image = std::move(found)] {
                if (!self)
                    return;
                self->loading_ = false;
                if (!image.isNull()) {
                    self->picture_ = image;
                    Q_EMIT self->pictureChanged();
                }
                Q_EMIT self->loadEnded();
            },
            Qt::QueuedConnection);
    });
}

QImage NotchPreviewWallpaperStore::decodeBand(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Decoded at the reduced size, never whole: the size is read from the header.
    QSize size = reader.size();
    if (size.isValid()) {
        const int longest = std::max(size.width(), size.height());
        if (longest > NotchPreviewWallpaperSource::maximumPixelSide)
            reader.setScaledSize(size.scaled(NotchPreviewWallpaperSource::maximumPixelSide,
                                             NotchPreviewWallpaperSource::maximumPixelSide,
                                             Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const int longest = std::max(image.width(), image.height());
    // A format that cannot scale while decoding still ends at the cap.
    if (longest > NotchPreviewWallpaperSource::maximumPixelSide)
        image = image.scaled(NotchPreviewWallpaperSource::maximumPixelSide,
                             NotchPreviewWallpaperSource::maximumPixelSide, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

} // namespace vidav
