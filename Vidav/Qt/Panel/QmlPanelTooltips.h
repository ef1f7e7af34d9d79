// The panel's tooltip centre as QML sees it: sites report hovers, the overlay draws `current`.
#pragma once

#include "Vidav/Panel/PanelTooltipCenter.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vidav {

/// A thin adapter over a `PanelTooltipCenter` the application (or a test) owns; it decides nothing.
class QmlPanelTooltips final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelTooltips)
    QML_UNCREATABLE("The panel owns its tooltip centre")
    Q_PROPERTY(bool shown READ shown NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QRectF anchor READ anchor NOTIFY currentChanged)
    // The bubble's theme colours.
    Q_PROPERTY(QColor face READ face CONSTANT)
    Q_PROPERTY(QColor edge READ edge CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
public:
    explicit QmlPanelTooltips(PanelTooltipCenter& center, QObject* parent = nullptr);
    ~QmlPanelTooltips() override;

    bool shown() const { return center_.current().has_value(); }
    QString text() const;
    QRectF anchor() const;
    QColor face() const;
    QColor edge() const;
    QColor ink() const;

    /// A site (any stable text naming it) was entered or left; `anchor` is its frame in the panel.
    Q_INVOKABLE void hover(const QString& site, const QString& text, const QRectF& anchor, bool entered);
    Q_INVOKABLE void dismiss() { center_.dismiss(); }
    Q_INVOKABLE QPointF bubbleCenter(const QRectF& anchor, const QSizeF& bubble,
                                     const QSizeF& container) const;

Q_SIGNALS:
    void currentChanged();

private:
    PanelTooltipCenter& center_;
};

} // namespace vidav
