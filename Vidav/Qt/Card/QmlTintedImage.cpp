#include "Vidav/Qt/Card/QmlTintedImage.h"

#include <QImageReader>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickWindow>

#include <cmath>

namespace vidav {

QmlTintedImage::QmlTintedImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void QmlTintedImage::setSource(const QUrl& source) {
    if (source == source_)
        return;
    source_ = source;
    shown_ = {};
    Q_EMIT sourceChanged();
    update();
}

void QmlTintedImage::setTint(const QColor& tint) {
    if (tint == tint_)
        return;
    tint_ = tint;
    shown_ = {};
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
    if (shown_.isNull() || shownPixels_ != pixels) {
        shown_ = tinted(read(pixels), tint_, pixels);
        shownPixels_ = pixels;
    }
    if (!shown_.isNull())
        painter->drawImage(QRectF(0, 0, width(), height()), shown_);
}

} // namespace vidav
