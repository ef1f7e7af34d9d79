// `FocusWordClock` and `FocusShimmer` for QML: the FocusWord view sets whether the focus is on and draws the
// word filled with the spectrum under the highlight band, both as gradients across the word.
#pragma once

#include "Vidav/Panel/FocusShimmer.h"
#include "Vidav/Qt/Support/QtMainQueue.h"

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vidav {

// Not final: QML derives from the types it creates.
class QmlFocusWord : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(FocusWordClock)
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY inputsChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY inputsChanged)
    /// A fixed phase (a number) that pauses the shimmer there; undefined lets it run.
    Q_PROPERTY(QVariant frozenPhase READ frozenPhase WRITE setFrozenPhase NOTIFY inputsChanged)
    Q_PROPERTY(double phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY phaseChanged)
    // Gradient ends as unit points across the word (x 0 at its left edge, 1 at its right).
    Q_PROPERTY(QPointF spectrumStart READ spectrumStart NOTIFY phaseChanged)
    Q_PROPERTY(QPointF spectrumEnd READ spectrumEnd NOTIFY phaseChanged)
    Q_PROPERTY(QPointF bandStart READ bandStart NOTIFY phaseChanged)
    Q_PROPERTY(QPointF bandEnd READ bandEnd NOTIFY phaseChanged)
    /// The colours, evenly spread between the ends; they do not change with the phase.
    Q_PROPERTY(QVariantList spectrumColors READ spectrumColors CONSTANT)
    Q_PROPERTY(QVariantList bandColors READ bandColors CONSTANT)

public:
    /// Ticks on the application's event loop by the system clock.
    explicit QmlFocusWord(QObject* parent = nullptr);
    /// Ticks on `queue` (which must outlive this object) by `clock`.
    QmlFocusWord(MainQueue& queue, VidavClock clock, QObject* parent = nullptr);
    ~QmlFocusWord() override;

    bool on() const { return on_; }
    void setOn(bool on);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduceMotion);
    QVariant frozenPhase() const;
    void setFrozenPhase(const QVariant& phase);

    double phase() const { return clock_->phase(); }
    bool ticking() const { return clock_->isTicking(); }
    QPointF spectrumStart() const;
    QPointF spectrumEnd() const;
    QPointF bandStart() const;
    QPointF bandEnd() const;
    QVariantList spectrumColors() const;
    QVariantList bandColors() const;

    /// `font` with the letter spacing `pixels`: QML cannot bind a font and one of its parts at once.
    Q_INVOKABLE static QFont tracked(QFont font, double pixels);

    /// The theme's working, done, idle, parked and working again.
    static FocusShimmer::Stops themeStops();

Q_SIGNALS:
    void inputsChanged();
    void phaseChanged();

private:
    void update();

    std::unique_ptr<QtMainQueue> ownQueue_;
    bool on_ = false;
    bool reduceMotion_ = false;
    std::optional<double> frozenPhase_;
    std::unique_ptr<FocusWordClock> clock_;
};

} // namespace vidav
