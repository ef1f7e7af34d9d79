#include "Vidav/Qt/Panel/QmlNotchAnimations.h"

#include <QDebug>
#include <QPointF>

#include <array>
#include <cmath>

namespace vidav {

namespace {

// A custom easing curve is a plain function pointer, so every named animation gets its own function.
template <NotchAnimation animation> qreal namedEased(qreal progress) {
    static const AnimationCurve curve = NotchAnimationCurves::curve(animation);
    return curve.eased(progress);
}

constexpr std::array<QEasingCurve::EasingFunction, enumNames(NotchAnimation{}).size()> namedFunctions() {
    std::array<QEasingCurve::EasingFunction, enumNames(NotchAnimation{}).size()> functions{};
    functions[static_cast<std::size_t>(NotchAnimation::open)] = namedEased<NotchAnimation::open>;
    functions[static_cast<std::size_t>(NotchAnimation::close)] = namedEased<NotchAnimation::close>;
    functions[static_cast<std::size_t>(NotchAnimation::pop)] = namedEased<NotchAnimation::pop>;
    functions[static_cast<std::size_t>(NotchAnimation::micro)] = namedEased<NotchAnimation::micro>;
    functions[static_cast<std::size_t>(NotchAnimation::hoverPrehover)] =
        namedEased<NotchAnimation::hoverPrehover>;
    functions[static_cast<std::size_t>(NotchAnimation::crossfade)] = namedEased<NotchAnimation::crossfade>;
    functions[static_cast<std::size_t>(NotchAnimation::pillWidthRelax)] =
        namedEased<NotchAnimation::pillWidthRelax>;
    return functions;
}

std::optional<NotchAnimation> named(const QString& name) {
    const auto animation = enumFromRaw<NotchAnimation>(name.toStdString());
    if (!animation)
        qWarning() << "No named animation" << name;
    return animation;
}

} // namespace

QmlNotchAnimations::QmlNotchAnimations(QObject* parent) : QObject(parent) {}

QEasingCurve QmlNotchAnimations::easing(const QString& name) const {
    const auto animation = named(name);
    return animation ? easing(*animation) : QEasingCurve(QEasingCurve::Linear);
}

int QmlNotchAnimations::duration(const QString& name) const {
    const auto animation = named(name);
    return animation ? duration(*animation) : 0;
}

QEasingCurve QmlNotchAnimations::easing(NotchAnimation animation) {
    static constexpr auto functions = namedFunctions();
    QEasingCurve curve;
    curve.setCustomType(functions[static_cast<std::size_t>(animation)]);
    return curve;
}

int QmlNotchAnimations::duration(NotchAnimation animation) {
    return duration(NotchAnimationCurves::curve(animation));
}

QEasingCurve QmlNotchAnimations::easing(const AnimationCurve& curve) {
    if (curve.kind == AnimationCurve::Kind::bezier) {
        QEasingCurve spline(QEasingCurve::BezierSpline);
        spline.addCubicBezierSegment(QPointF(curve.bezier.x1, curve.bezier.y1),
                                     QPointF(curve.bezier.x2, curve.bezier.y2), QPointF(1, 1));
        return spline;
    }
    for (const auto& row : enumNames(NotchAnimation{}))
        if (const AnimationCurve namedCurve = NotchAnimationCurves::curve(row.value);
            namedCurve.kind == AnimationCurve::Kind::spring && namedCurve.spring == curve.spring)
            return easing(row.value);
    return QEasingCurve(QEasingCurve::Linear);
}

int QmlNotchAnimations::duration(const AnimationCurve& curve) {
    return static_cast<int>(std::ceil(curve.durationSeconds * 1000 - 1e-9));
}

} // namespace vidav
