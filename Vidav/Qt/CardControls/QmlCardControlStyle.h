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
    /// {seatSide, rowSeatSide, starPointSize, settleMs}: the 16 pt seat of a card's control, the 20 pt seat
    /// of an archived row's button, the star's symbol size and the mark's settle-in time (its frames come
    /// from `markFrame`, so the time runs linearly).
    Q_PROPERTY(QVariantMap measures READ measures CONSTANT)

public:
    explicit QmlCardControlStyle(QObject* parent = nullptr);

    QVariantMap measures() const;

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
