#include "Vidav/Qt/Creatures/MascotGateSignals.h"

namespace vidav {

MascotGateSignals::MascotGateSignals(MascotGateNotices& notices, ReduceMotionSetting& reduceMotion)
    : notices_(notices), reduceMotion_(reduceMotion) {
    reduceMotionObserver_ = reduceMotion_.addObserver([this](bool reduce) {
        notices_.publish({MascotGateNotice::Kind::reduceMotion, reduce});
    });
}

MascotGateSignals::~MascotGateSignals() {
    reduceMotion_.removeObserver(reduceMotionObserver_);
}

void MascotGateSignals::screenNotice(ScreenNotice notice) {
    notices_.publish(gateNotice(notice));
}

MascotGateNotice MascotGateSignals::gateNotice(ScreenNotice notice) {
    switch (notice.kind) {
    case ScreenNotice::Kind::lock:
        return {MascotGateNotice::Kind::screenLock, notice.active};
    case ScreenNotice::Kind::screenSaver:
        return {MascotGateNotice::Kind::screenSaver, notice.active};
    case ScreenNotice::Kind::sleep:
        break;
    }
    return {MascotGateNotice::Kind::displaySleep, notice.active};
}

} // namespace vidav
