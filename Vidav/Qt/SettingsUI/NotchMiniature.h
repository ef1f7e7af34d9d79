// A behaviour switch's miniature: the 72 × 48 canvas that paints its script's frame for the time of the
// shared 0.03-second tick, or one still frame under reduce motion, when it follows no tick at all.
#pragma once

#include "Vidav/SettingsUI/NotchMiniAnim.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace vidav {

class NotchMiniature : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    /// The behaviour by name: "hideFullscreen" … "hapticHover".
    Q_PROPERTY(QString animation READ animation WRITE setAnimation NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    /// The canvas's ground and the outline's colour.
    Q_PROPERTY(QColor ground READ ground WRITE setGround NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline WRITE setOutline NOTIFY changed)
    /// Whether it follows the shared tick now.
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    /// The time of the frame shown, and where it falls in the loop.
    Q_PROPERTY(double shownTime READ shownTime NOTIFY frameChanged)
    Q_PROPERTY(double loopPosition READ loopPosition NOTIFY frameChanged)

public:
    /// The interval of the shared tick.
    static constexpr int tickMilliseconds = 30;

    explicit NotchMiniature(QQuickItem* parent = nullptr);
    ~NotchMiniature() override;

    QString animation() const;
    void setAnimation(const QString& name);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);
    QColor ground() const { return ground_; }
    void setGround(const QColor& colour);
    QColor outline() const { return outline_; }
    void setOutline(const QColor& colour);
    bool ticking() const { return ticking_; }
    double shownTime() const { return time_; }
    double loopPosition() const { return NotchMiniAnim::loopPosition(animation_, time_); }

    void paint(QPainter* painter) override;
    /// Paints `frame`, the miniature's orange for `MiniInk::accent`.
    static void paintFrame(QPainter& painter, const NotchMiniAnim::Frame& frame);
    /// Seconds since 1 January 2001, 00:00 UTC, the time the scripts loop on.
    static double referenceSeconds();

    /// The shared tick's time arrived.
    void tick(double t);

Q_SIGNALS:
    void changed();
    void tickingChanged();
    void frameChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void follow();

    BehaviorAnim animation_ = BehaviorAnim::hideFullscreen;
    bool reduceMotion_ = false;
    QColor ground_ = QColor(246, 246, 246);
    QColor outline_ = QColor(0, 0, 0, 38);
    bool ticking_ = false;
    double time_ = 0;
};

} // namespace vidav
