// `PanelPulseClock` for QML: the panel says whether a pulse shows; the caret and the thinking label bind
// their opacity to the clock's frames.
#pragma once

#include "Vidav/Panel/PanelPulse.h"
#include "Vidav/Qt/Support/QtMainQueue.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vidav {

// Not final: QML derives from the types it creates.
class QmlPanelPulse : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PanelPulseClock)
    /// Whether a pulse shows and motion is not reduced.
    Q_PROPERTY(bool pulsing READ pulsing WRITE setPulsing NOTIFY pulsingChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY frame)
    Q_PROPERTY(double caretOpacity READ caretOpacity NOTIFY frame)
    Q_PROPERTY(double typingOpacity READ typingOpacity NOTIFY frame)
    /// The frame's time, seconds since the reference date; still while the clock is stopped.
    Q_PROPERTY(double seconds READ seconds NOTIFY frame)

public:
    /// Ticks on the application's event loop by the system clock.
    explicit QmlPanelPulse(QObject* parent = nullptr);
    /// Ticks on `queue` (which must outlive this object) by `clock`.
    QmlPanelPulse(MainQueue& queue, VidavClock clock, QObject* parent = nullptr);
    ~QmlPanelPulse() override;

    bool pulsing() const { return pulsing_; }
    void setPulsing(bool pulsing);
    bool ticking() const { return clock_->isTicking(); }
    double caretOpacity() const { return clock_->caretOpacity(); }
    double typingOpacity() const { return clock_->typingOpacity(); }
    double seconds() const { return clock_->seconds(); }

Q_SIGNALS:
    void pulsingChanged();
    void frame();

private:
    std::unique_ptr<QtMainQueue> ownQueue_;
    bool pulsing_ = false;
    std::unique_ptr<PanelPulseClock> clock_;
};

} // namespace vidav
