// The card controls' decisions for QML (`CardControlStyle`): each control's form ("shown", "emptySeat" or
// "absent"), its ink, glyph and text key, the priority mark's motion frames, and the archived list's age
// line.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlCardControlStyle final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CardControlStyle)
    QML_SINGLETON
    Q_PROPERTY(double seatSide READ seatSide CONSTANT)
    Q_PROPERTY(double rowSeatSide READ rowSeatSide CONSTANT)
    /// The mark's settle-in: {durationMs, bezier: [x1, y1, x2, y2], fromScale}.
    Q_PROPERTY(QVariantMap markSettle READ markSettle CONSTANT)
    Q_PROPERTY(double starPointSize READ starPointSize CONSTANT)

public:
    explicit QmlCardControlStyle(QObject* parent = nullptr);

    double seatSide() const;
    double rowSeatSide() const;
    QVariantMap markSettle() const;
    double starPointSize() const;

    Q_INVOKABLE QString dismissForm(bool isHovering, bool reservesSlot) const;
    Q_INVOKABLE QString archiveForm(bool isHovering, bool reservesSlot) const;
    Q_INVOKABLE QString priorityForm(bool isMarked, bool isHovering, bool reservesSlot) const;
    Q_INVOKABLE QString groupArchiveForm(bool isHovering, bool hasIds) const;
    Q_INVOKABLE QString pinForm(bool isPinned, bool isHovering, bool alwaysVisible, bool reservesSlot) const;

    Q_INVOKABLE QColor pointerInk(bool pointerInSeat) const;
    Q_INVOKABLE QColor priorityInk(bool isMarked, bool pointerInSeat) const;
    Q_INVOKABLE QString priorityKey(bool isMarked) const;
    Q_INVOKABLE QColor pinInk(bool isPinned, bool isHovering, bool compact, bool pointerInSeat) const;
    Q_INVOKABLE QString pinSymbol(bool isPinned) const;
    Q_INVOKABLE QString pinKey(bool isPinned) const;
    Q_INVOKABLE double pinPointSize(bool compact) const;

    /// {opacity, scale} of a motion frame: `kind` "settle" or "breath", or "" for the mark at rest.
    Q_INVOKABLE QVariantMap markFrame(const QString& kind, double t) const;
    Q_INVOKABLE bool markEntryAnimates(bool wasMarked, bool isMarked, bool reduceMotion) const;
};

} // namespace vidav
