// `MorphTextState` for QML: the MorphText view sets `text` and draws `displayed` at the blur this state asks
// for, animating the blur over `blurDuration` with `blurEasing` whenever `morphed` is emitted.
#pragma once

#include "Vidav/Panel/MorphTextState.h"
#include "Vidav/Qt/Support/QtMainQueue.h"

#include <QEasingCurve>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vidav {

// Not final: QML derives from the types it creates.
class QmlMorphText : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MorphTextState)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QString displayed READ displayed NOTIFY morphed)
    Q_PROPERTY(double blur READ blur NOTIFY morphed)
    Q_PROPERTY(QEasingCurve blurEasing READ blurEasing NOTIFY morphed)
    Q_PROPERTY(int blurDuration READ blurDuration NOTIFY morphed)

public:
    /// Waits on the application's event loop.
    explicit QmlMorphText(QObject* parent = nullptr);
    /// Waits on `queue`, which must outlive this object (a test's hand-driven queue), by `clock`.
    QmlMorphText(MainQueue& queue, VidavClock clock, QObject* parent = nullptr);
    ~QmlMorphText() override;

    QString text() const { return text_; }
    /// The first text set is the one first shown; every later one morphs.
    void setText(const QString& text);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion);

    QString displayed() const;
    double blur() const;
    QEasingCurve blurEasing() const { return blurEasing_; }
    /// 0: the blur jumps to its value.
    int blurDuration() const { return blurDuration_; }

Q_SIGNALS:
    void textChanged();
    void reduceMotionChanged();
    /// The displayed text or the blur changed; the blur is to move there over `blurDuration`.
    void morphed();

private:
    void morph(std::optional<AnimationCurve> curve);

    std::unique_ptr<QtMainQueue> ownQueue_;
    MainQueue& queue_;
    VidavClock clock_;
    QString text_;
    bool reduceMotion_ = false;
    QEasingCurve blurEasing_;
    int blurDuration_ = 0;
    std::unique_ptr<MorphTextState> state_;
};

} // namespace vidav
