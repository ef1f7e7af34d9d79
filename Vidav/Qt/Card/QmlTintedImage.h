// An image drawn as a template in one colour: its alpha, filled with the tint. What the tinted symbols draw
// with where no shader can recolour them (the software scene graph); the image is read at the pixels it is
// shown at and tinted once per source, colour and size for every item that shows it.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlTintedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TintedImage)
    /// A resource or file, or an image of one of the engine's image providers.
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)

public:
    explicit QmlTintedImage(QQuickItem* parent = nullptr);

    QUrl source() const { return source_; }
    void setSource(const QUrl& source);
    QColor tint() const { return tint_; }
    void setTint(const QColor& tint);

    void paint(QPainter* painter) override;

    /// `image`'s alpha filled with `tint`, scaled to `pixels`.
    static QImage tinted(const QImage& image, const QColor& tint, QSize pixels);

Q_SIGNALS:
    void sourceChanged();
    void tintChanged();

private:
    QImage read(QSize pixels) const;

    QUrl source_;
    QColor tint_{Qt::white};
    QImage shown_;
    /// The source, tint and pixel size `shown_` was made for.
    QString shownKey_;
};

} // namespace vidav
