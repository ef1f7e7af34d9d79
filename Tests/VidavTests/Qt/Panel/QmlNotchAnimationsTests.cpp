// The named animations as QML's animations receive them.
#include "Vidav/Qt/Panel/QmlNotchAnimations.h"

#include <QEasingCurve>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vidav {
namespace {

TEST(QmlNotchAnimations, AQmlAnimationRunsEachNamedCurveOverItsSettleTime) {
    for (const auto& row : enumNames(NotchAnimation{})) {
        const std::string name(row.name);
        SCOPED_TRACE(name);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(
            QString("import QtQuick\nimport Vidav\nNumberAnimation { duration: "
                    "NotchAnimations.duration(\"%1\"); easing: NotchAnimations.easing(\"%1\") }\n")
                .arg(QString::fromStdString(name))
                .toUtf8(),
            QUrl());
        const std::unique_ptr<QObject> animation(component.create());
        ASSERT_NE(animation, nullptr) << component.errorString().toStdString();

        const AnimationCurve curve = NotchAnimationCurves::curve(row.value);
        const auto easing = animation->property("easing").value<QEasingCurve>();
        for (int step = 0; step <= 100; ++step) {
            const double progress = step / 100.0;
            EXPECT_DOUBLE_EQ(easing.valueForProgress(progress), curve.eased(progress)) << progress;
        }
        EXPECT_EQ(easing.valueForProgress(1), 1);
        // Whole milliseconds, never cut short of the settle time.
        const int duration = animation->property("duration").toInt();
        EXPECT_GE(duration, curve.durationSeconds * 1000 - 1e-6);
        EXPECT_LT(duration, curve.durationSeconds * 1000 + 1);
    }
}

TEST(QmlNotchAnimations, ASpringAnimationOvershootsOnlyWhenUnderdamped) {
    const auto peak = [](const QEasingCurve& easing) {
        double highest = 0;
        for (int step = 0; step <= 1000; ++step)
            highest = std::max(highest, easing.valueForProgress(step / 1000.0));
        return highest;
    };
    const QmlNotchAnimations animations;
    EXPECT_GT(peak(animations.easing("open")), 1.001);
    EXPECT_GT(peak(animations.easing("pop")), 1.001);
    EXPECT_LE(peak(animations.easing("close")), 1.0);
}

TEST(QmlNotchAnimations, AnUnknownNameIsLinearAndInstant) {
    const QmlNotchAnimations animations;
    for (const QString name : {"", "Open", "bounce"}) {
        EXPECT_EQ(animations.easing(name).type(), QEasingCurve::Linear) << name.toStdString();
        EXPECT_EQ(animations.duration(name), 0) << name.toStdString();
    }
}

TEST(QmlNotchAnimations, AnyCurveBecomesAnEasingCurve) {
    // A timed Bézier (the morphing text's blur) as Qt's own spline.
    const AnimationCurve easeOut = AnimationCurve::ofBezier(CubicBezierCurve::easeOut(), 0.15);
    const QEasingCurve spline = QmlNotchAnimations::easing(easeOut);
    for (int step = 0; step <= 20; ++step)
        EXPECT_NEAR(spline.valueForProgress(step / 20.0), easeOut.eased(step / 20.0), 2e-3) << step;
    EXPECT_EQ(QmlNotchAnimations::duration(easeOut), 150);

    // A named animation's spring is that animation; a spring no animation has cannot be carried.
    const AnimationCurve open = NotchAnimationCurves::curve(NotchAnimation::open);
    EXPECT_DOUBLE_EQ(QmlNotchAnimations::easing(open).valueForProgress(0.3), open.eased(0.3));
    EXPECT_EQ(QmlNotchAnimations::easing(AnimationCurve::ofSpring({0.9, 0.5})).type(), QEasingCurve::Linear);
}

} // namespace
} // namespace vidav
