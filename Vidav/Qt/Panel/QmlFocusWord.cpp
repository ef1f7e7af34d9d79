#include "Vidav/Qt/Panel/QmlFocusWord.h"

#include "ZovirOrez/Theme/VidavTheme.h"

#include <QColor>

#include <cmath>

namespace vidav {

namespace {

ShimmerColor shimmerColor(const ThemeColor& color) {
    return {color.red, color.green, color.blue, color.alpha};
}

QVariantList qColors(const ShimmerGradient& gradient) {
    QVariantList colors;
    for (const ShimmerColor& color : gradient.colors)
        colors.append(QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                                       static_cast<float>(color.blue), static_cast<float>(color.opacity)));
    return colors;
}

} // namespace

QmlFocusWord::QmlFocusWord(QObject* parent)
    : QObject(parent), ownQueue_(std::make_unique<QtMainQueue>(this)),
      clock_(std::make_unique<FocusWordClock>(*ownQueue_, VidavClock::system())) {
    clock_->setChanged([this] { Q_EMIT phaseChanged(); });
}

QmlFocusWord::QmlFocusWord(MainQueue& queue, VidavClock clock, QObject* parent)
    : QObject(parent), clock_(std::make_unique<FocusWordClock>(queue, std::move(clock))) {
    clock_->setChanged([this] { Q_EMIT phaseChanged(); });
}

QmlFocusWord::~QmlFocusWord() {
    clock_->setChanged({});
}

void QmlFocusWord::setOn(bool on) {
    if (on == on_)
        return;
    on_ = on;
    update();
}

void QmlFocusWord::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    update();
}

QVariant QmlFocusWord::frozenPhase() const {
    return frozenPhase_ ? QVariant(*frozenPhase_) : QVariant();
}

void QmlFocusWord::setFrozenPhase(const QVariant& phase) {
    bool isNumber = false;
    const double value = phase.toDouble(&isNumber);
    // Anything but a finite number (undefined, null, text) leaves the shimmer running.
    std::optional<double> frozen;
    if (phase.isValid() && !phase.isNull() && isNumber && std::isfinite(value))
        frozen = value;
    if (frozen == frozenPhase_)
        return;
    frozenPhase_ = frozen;
    update();
}

void QmlFocusWord::update() {
    const bool wasTicking = clock_->isTicking();
    clock_->update(on_, reduceMotion_, frozenPhase_);
    Q_EMIT inputsChanged();
    if (clock_->isTicking() != wasTicking)
        Q_EMIT phaseChanged();
}

QPointF QmlFocusWord::spectrumStart() const {
    const ShimmerGradient gradient = FocusShimmer::spectrum(phase(), themeStops());
    return {gradient.startX, gradient.startY};
}

QPointF QmlFocusWord::spectrumEnd() const {
    const ShimmerGradient gradient = FocusShimmer::spectrum(phase(), themeStops());
    return {gradient.endX, gradient.endY};
}

QPointF QmlFocusWord::bandStart() const {
    const ShimmerGradient gradient = FocusShimmer::band(phase());
    return {gradient.startX, gradient.startY};
}

QPointF QmlFocusWord::bandEnd() const {
    const ShimmerGradient gradient = FocusShimmer::band(phase());
    return {gradient.endX, gradient.endY};
}

QVariantList QmlFocusWord::spectrumColors() const {
    return qColors(FocusShimmer::spectrum(0, themeStops()));
}

QVariantList QmlFocusWord::bandColors() const {
    return qColors(FocusShimmer::band(0));
}

QFont QmlFocusWord::tracked(QFont font, double pixels) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, pixels);
    return font;
}

FocusShimmer::Stops QmlFocusWord::themeStops() {
    return {shimmerColor(VidavTheme::working), shimmerColor(VidavTheme::done), shimmerColor(VidavTheme::idle),
            shimmerColor(VidavTheme::parked), shimmerColor(VidavTheme::working)};
}

} // namespace vidav
