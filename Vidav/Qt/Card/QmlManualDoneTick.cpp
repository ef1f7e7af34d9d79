#include "QmlManualDoneTick.h"

#include "Vidav/Card/ManualDoneTick.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {

QmlManualDoneTick::QmlManualDoneTick(PanelState& state, std::string sessionId, QObject* parent)
    : QObject(parent), state_(state), sessionId_(std::move(sessionId)) {
    observer_ = state_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (changes.changedCard(sessionId_))
            Q_EMIT tickChanged();
    });
}

QmlManualDoneTick::~QmlManualDoneTick() {
    state_.removeChangeObserver(observer_);
}

#define VIDAV_TICK_SETTER(setter, member)                                                                    \
    void QmlManualDoneTick::setter(bool value) {                                                             \
        if (value == member)                                                                                 \
            return;                                                                                          \
        member = value;                                                                                      \
        Q_EMIT tickChanged();                                                                                \
    }
VIDAV_TICK_SETTER(setSealed, sealed_)
VIDAV_TICK_SETTER(setReduceMotion, reduceMotion_)
VIDAV_TICK_SETTER(setPointerInSeat, pointerInSeat_)
VIDAV_TICK_SETTER(setCardHovered, cardHovered_)
#undef VIDAV_TICK_SETTER

bool QmlManualDoneTick::manuallyDone() const {
    const auto card = state_.cards().find(sessionId_);
    return card != state_.cards().end() && card->second.manuallyDone;
}

bool QmlManualDoneTick::checked() const {
    return ManualDoneTick::face(manuallyDone(), sealed_, pointerInSeat_, cardHovered_).checked;
}

QString QmlManualDoneTick::ink() const {
    return QString::fromStdString(
        ManualDoneTick::face(manuallyDone(), sealed_, pointerInSeat_, cardHovered_).ink);
}

QString QmlManualDoneTick::hoverText() const {
    const auto face = ManualDoneTick::face(manuallyDone(), sealed_, pointerInSeat_, cardHovered_);
    return QString::fromStdString(L10n::shared()[face.hoverKey]);
}

QString QmlManualDoneTick::spokenLabel() const {
    const auto face = ManualDoneTick::face(manuallyDone(), sealed_, pointerInSeat_, cardHovered_);
    return QString::fromStdString(L10n::shared()[face.spokenKey]);
}

void QmlManualDoneTick::click() {
    if (!state_.cards().contains(sessionId_))
        return;
    const auto plan = ManualDoneTick::click(manuallyDone(), sealed_, reduceMotion_);
    if (plan.vetoSeal) {
        state_.vetoEvidenceSeal(sessionId_);
        return;
    }
    if (state_.toggleCardDone(sessionId_)) {
        state_.refreshDerivedState(state_.now());
        state_.scheduleSave();
    }
    if (plan.celebrate) {
        ++burst_;
        Q_EMIT burstChanged();
    }
}

} // namespace vidav
