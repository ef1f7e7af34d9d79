#include "Vidav/Creatures/MascotAnimationGate.h"

namespace vidav {

MascotAnimationGate::MascotAnimationGate(MainQueue& queue, MascotGateNotices& notices, bool reduceMotion)
    : queue_(queue), source_(notices), alive_(std::make_shared<MascotAnimationGate*>(this)),
      reduceMotion_(reduceMotion) {}

MascotAnimationGate::~MascotAnimationGate() {
    if (notices_ != 0)
        source_.removeObserver(notices_);
}

void MascotAnimationGate::start() {
    if (notices_ != 0)
        return;
    notices_ = source_.addObserver([this](MascotGateNotice notice) {
        queue_.post([alive = std::weak_ptr(alive_), notice] {
            if (const auto gate = alive.lock())
                (*gate)->apply(notice);
        });
    });
}

void MascotAnimationGate::apply(MascotGateNotice notice) {
    switch (notice.kind) {
    case MascotGateNotice::Kind::displaySleep:
        displayAwake_ = !notice.on;
        recomputeAwake();
        return;
    case MascotGateNotice::Kind::screenLock:
        screenLocked_ = notice.on;
        recomputeAwake();
        return;
    case MascotGateNotice::Kind::screenSaver:
        screenSaverRunning_ = notice.on;
        recomputeAwake();
        return;
    case MascotGateNotice::Kind::reduceMotion:
        setReduceMotion(notice.on);
        return;
    }
}

void MascotAnimationGate::recomputeAwake() {
    const bool awake = displayAwake_ && !screenLocked_ && !screenSaverRunning_;
    if (awake == isAwake_)
        return;
    isAwake_ = awake;
    // Going to sleep never touches the epoch.
    if (awake)
        ++epoch_;
    publish();
}

void MascotAnimationGate::setReduceMotion(bool value) {
    if (value == reduceMotion_)
        return;
    reduceMotion_ = value;
    if (!value)
        ++epoch_;
    publish();
}

void MascotAnimationGate::setPanelVisible(bool visible) {
    if (visible == isPanelVisible_)
        return;
    isPanelVisible_ = visible;
    if (visible)
        ++epoch_;
    publish();
}

void MascotAnimationGate::publish() {
    const auto observers = observers_;
    for (const auto& [id, observer] : observers)
        observer();
}

} // namespace vidav
