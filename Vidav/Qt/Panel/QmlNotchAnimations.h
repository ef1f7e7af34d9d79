// The panel's named animations for QML. Qt's animations know no (response, damping) spring, so each curve
// goes to them as a custom easing curve over the whole run, with the spring's settle time as the duration:
// `NumberAnimation { duration: NotchAnimations.duration("open"); easing: NotchAnimations.easing("open") }`.
#pragma once

#include "Vidav/Panel/NotchAnimationCurves.h"

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class QmlNotchAnimations final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(NotchAnimations)
    QML_SINGLETON

public:
    explicit QmlNotchAnimations(QObject* parent = nullptr);

    /// The named animation's curve; linear, with a warning, for a name that is none of them.
    Q_INVOKABLE QEasingCurve easing(const QString& name) const;
    /// The named animation's duration in whole milliseconds, rounded up so a spring ends at rest; 0 for an
    /// unknown name.
    Q_INVOKABLE int duration(const QString& name) const;

    /// A named animation as a custom easing curve that returns exactly what its C++ curve does.
    static QEasingCurve easing(NotchAnimation animation);
    static int duration(NotchAnimation animation);
    /// Any curve: a Bézier as Qt's own cubic spline, a spring as the named animation with that spring (linear
    /// when no named animation has it, as Qt's custom curves cannot carry their own parameters).
    static QEasingCurve easing(const AnimationCurve& curve);
    static int duration(const AnimationCurve& curve);
};

} // namespace vidav
