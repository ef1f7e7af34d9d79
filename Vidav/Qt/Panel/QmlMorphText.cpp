#include "Vidav/Qt/Panel/QmlMorphText.h"

#include "Vidav/Qt/Panel/QmlNotchAnimations.h"

namespace vidav {

QmlMorphText::QmlMorphText(QObject* parent)
    : QObject(parent), ownQueue_(std::make_unique<QtMainQueue>(this)), queue_(*ownQueue_),
      clock_(VidavClock::system()) {}

QmlMorphText::QmlMorphText(MainQueue& queue, VidavClock clock, QObject* parent)
    : QObject(parent), queue_(queue), clock_(std::move(clock)) {}

QmlMorphText::~QmlMorphText() = default;

void QmlMorphText::setText(const QString& text) {
    if (state_ && text == text_)
        return;
    text_ = text;
    if (!state_) {
        state_ = std::make_unique<MorphTextState>(queue_, clock_, text.toStdString(),
                                                  [this] { return reduceMotion_; });
        state_->setChanged([this](std::optional<AnimationCurve> curve) { morph(std::move(curve)); });
        Q_EMIT textChanged();
        Q_EMIT morphed();
        return;
    }
    Q_EMIT textChanged();
    state_->textChanged(text.toStdString());
}

void QmlMorphText::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    Q_EMIT reduceMotionChanged();
}

QString QmlMorphText::displayed() const {
    return state_ ? QString::fromStdString(state_->displayed()) : QString();
}

double QmlMorphText::blur() const {
    return state_ ? state_->blur() : 0;
}

void QmlMorphText::morph(std::optional<AnimationCurve> curve) {
    blurEasing_ = curve ? QmlNotchAnimations::easing(*curve) : QEasingCurve();
    blurDuration_ = curve ? QmlNotchAnimations::duration(*curve) : 0;
    Q_EMIT morphed();
}

} // namespace vidav
