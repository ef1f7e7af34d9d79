// The application's logo at a given size: its mark, else the drawn placeholder picture, with a soft shadow
// below it when its background shows.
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
    /// The logo's side; the item's implicit size adds room for the shadow. At 0 the logo fills the item,
    /// less that room.
    Q_PROPERTY(qreal logoSize READ logoSize WRITE setLogoSize NOTIFY changed)

public:
    explicit AppLogoView(QQuickItem* parent = nullptr);

    bool showBackground() const { return showBackground_; }
    void setShowBackground(bool show);
    QColor orange() const { return orange_; }
    void setOrange(const QColor& orange);
    qreal logoSize() const { return logoSize_; }
    void setLogoSize(qreal size);
    /// The room the shadow takes on each side of a logo of `size`: its blur and its drop.
    static qreal shadowMargin(qreal size);
    /// The shadow of `logo` (its shape in black at 15 %, blurred by 0.12 of `size`), `margin` larger on each
    /// side than the logo.
    static QImage shadowOf(const QImage& logo, qreal size, int margin);

    /// Whether the application's mark was found (once per process); otherwise the placeholder shows.
    static bool showsMark();

    void paint(QPainter* painter) override;
    /// Draws the placeholder picture into a canvas of `size`.
    static void paintPlaceholder(QPainter& painter, QSizeF size, bool showBackground, const QColor& orange);

Q_SIGNALS:
    void changed();

private:
    void updateImplicitSize();
    QImage logoImage(int side) const;

    bool showBackground_ = true;
    qreal logoSize_ = 0;
    /// The shadow drawn last, for the side and background it was made for.
    QImage shadow_;
    int shadowSide_ = 0;
    QColor orange_ = QColor::fromRgbF(0.96f, 0.65f, 0.14f);
};

} // namespace vidav
