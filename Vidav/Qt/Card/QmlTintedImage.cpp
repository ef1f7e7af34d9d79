#include "Vidav/Qt/Card/QmlTintedImage.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>

#include <cmath>
#include <map>
#include <mutex>

namespace vidav {
namespace {

/// The tinted images every item shares: a list of a thousand cards shows the same few symbols in the same few
/// colours, read and tinted once each. A source that gives no image is kept too, so it is not read again at
/// every paint. Painting may run on the render thread.
class TintedImageCache {
public:
    template <typename Make> QImage find(const QString& key, Make&& make) {
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = images_.find(key); found != images_.end())
                return found->second;
        }
        QImage made = make();
        const std::lock_guard lock(mutex_);
        // Sizes and colours are few; a window scaled through many sizes starts the cache again.
        if (images_.size() >= maxImages)
            images_.clear();
        images_.emplace(key, made);
        return made;
    }

private:
    static constexpr std::size_t maxImages = 512;
    std::mutex mutex_;
    std::map<QString, QImage> images_;
};

TintedImageCache& tintedImages() {
    static TintedImageCache cache;
    return cache;
}

} // namespace

QmlTintedImage::QmlTintedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void QmlTintedImage::setSource(const QUrl& source) {
    if (source == source_)
        return;
    source_ = source;
    shownKey_.clear();
    Q_EMIT sourceChanged();
    update();
}

void QmlTintedImage::setTint(const QColor& tint) {
    if (tint == tint_)
        return;
    tint_ = tint;
    shownKey_.clear();
    Q_EMIT tintChanged();
    update();
}

QImage QmlTintedImage::tinted(const QImage& image, const QColor& tint, QSize pixels) {
    if (image.isNull() || pixels.isEmpty())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(QPoint(0, 0), pixels), image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), tint);
    return out;
}

QImage QmlTintedImage::read(QSize pixels) const {
    if (source_.scheme() == QLatin1String("image")) {
        QQmlEngine* engine = qmlEngine(this);
        auto* provider =
            engine ? dynamic_cast<QQuickImageProvider*>(engine->imageProvider(source_.host())) : nullptr;
        if (provider == nullptr || provider->imageType() != QQmlImageProviderBase::Image)
            return {};
        QSize got;
        return provider->requestImage(source_.path().mid(1), &got, pixels);
    }
    const QString path =
        source_.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source_.path() : source_.toLocalFile();
    QImageReader reader(path);
    reader.setScaledSize(pixels);
    return reader.read();
}

void QmlTintedImage::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                       static_cast<int>(std::ceil(height() * ratio)));
    if (pixels.isEmpty() || source_.isEmpty())
        return;
    const QString key = source_.toString() + QLatin1Char('|') + QString::number(tint_.rgba64(), 16) +
                        QLatin1Char('|') + QString::number(pixels.width()) + QLatin1Char('x') +
                        QString::number(pixels.height());
    if (key != shownKey_) {
        shown_ = tintedImages().find(key, [&] { return tinted(read(pixels), tint_, pixels); });
        shownKey_ = key;
    }
    if (!shown_.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), shown_);
}

} // namespace vidav
