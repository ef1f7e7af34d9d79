// The application's logo at a given size: its mark, else the drawn placeholder picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace vidav {

class AppLogoView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    /// Whether the logo casts its shadow and, for the placeholder, sits on a white tile.
    Q_PROPERTY(bool showBackground READ showBackground WRITE setShowBackground NOTIFY changed)
    /// The placeholder's eyes.
    Q_PROPERTY(QColor orange READ orange WRITE setOrange NOTIFY changed)
    Q_PROPERTY(bool showsMark READ showsMark CONSTANT)

public:
    explicit AppLogoView(QQuickItem* parent = nullptr);

    bool showBackground() const { return showBackground_; }
    void setShowBackground(bool show);
    QColor orange() const { return orange_; }
    void setOrange(const QColor& orange);
    /// Whether the application's mark was found (once per process); otherwise the placeholder shows.
    static bool showsMark();

    void paint(QPainter* painter) override;
    /// Draws the placeholder picture into a canvas of `size`.
    static void paintPlaceholder(QPainter& painter, QSizeF size, bool showBackground, const QColor& orange);

Q_SIGNALS:
    void changed();

private:
    bool showBackground_ = true;
    QColor orange_ = QColor::fromRgbF(0.96f, 0.65f, 0.14f);
};

} // namespace vidav
