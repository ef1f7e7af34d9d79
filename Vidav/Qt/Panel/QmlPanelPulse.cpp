#include "Vidav/Qt/Panel/QmlPanelPulse.h"

namespace vidav {

QmlPanelPulse::QmlPanelPulse(QObject* parent)
    : QObject(parent), ownQueue_(std::make_unique<QtMainQueue>(this)),
      clock_(std::make_unique<PanelPulseClock>(*ownQueue_, VidavClock::system())) {
    clock_->setChanged([this] { Q_EMIT frame(); });
}

QmlPanelPulse::QmlPanelPulse(MainQueue& queue, VidavClock clock, QObject* parent)
    : QObject(parent), clock_(std::make_unique<PanelPulseClock>(queue, std::move(clock))) {
    clock_->setChanged([this] { Q_EMIT frame(); });
}

QmlPanelPulse::~QmlPanelPulse() {
    clock_->setChanged({});
}

void QmlPanelPulse::setPulsing(bool pulsing) {
    if (pulsing == pulsing_)
        return;
    pulsing_ = pulsing;
    const bool wasTicking = clock_->isTicking();
    clock_->update(pulsing);
    Q_EMIT pulsingChanged();
    if (clock_->isTicking() != wasTicking)
        Q_EMIT frame();
}

} // namespace vidav
