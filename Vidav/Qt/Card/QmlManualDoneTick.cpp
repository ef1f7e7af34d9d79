#include "QmlManualDoneTick.h"

#include "Vidav/Card/ManualDoneTick.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {

QmlManualDoneTick::QmlManualDoneTick(PanelCardReads& reads, PanelCardActions& actions, std::string sessionId,
                                     QObject* parent)
    : QObject(parent), reads_(reads), actions_(actions), sessionId_(std::move(sessionId)) {
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (changes.changedCard(sessionId_))
            Q_EMIT tickChanged();
    });
}

QmlManualDoneTick::~QmlManualDoneTick() {
    reads_.removeChangeObserver(observer_);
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
    const auto card = reads_.cards().find(sessionId_);
    return card != reads_.cards().end() && card->second.manuallyDone;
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
    if (!reads_.cards().contains(sessionId_))
        return;
    const auto plan = ManualDoneTick::click(manuallyDone(), sealed_, reduceMotion_);
    if (plan.vetoSeal) {
        actions_.vetoEvidenceSeal(sessionId_);
        return;
    }
    if (actions_.toggleCardDone(sessionId_)) {
        actions_.refreshDerivedState(reads_.now());
        actions_.scheduleSave();
    }
    if (plan.celebrate) {
        ++burst_;
        Q_EMIT burstChanged();
    }
}

} // namespace vidav
