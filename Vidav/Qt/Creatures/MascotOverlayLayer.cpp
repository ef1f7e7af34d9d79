#include "Vidav/Qt/Creatures/MascotOverlayLayer.h"

#include "Vidav/Qt/Creatures/QmlMascotStage.h"

#include <QPainter>

#include <cmath>

namespace vidav {

namespace {

QColor qColor(const ThemeColor& color) {
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

} // namespace

MascotOverlayLayer::MascotOverlayLayer(QQuickItem* parent)
    : QQuickPaintedItem(parent), onScreen_(*this, [this] {
          if (timeline_)
              timeline_->setEnvironment(environment());
          Q_EMIT sceneTimeChanged();
      }) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    connect(&MascotStageHub::instance(), &MascotStageHub::rebound, this, [this] {
        timeline_.reset();
        refresh();
    });
}

MascotOverlayLayer::~MascotOverlayLayer() = default;

void MascotOverlayLayer::setOverlay(const QString& overlay) {
    if (overlay == overlayText_)
        return;
    overlayText_ = overlay;
    overlay_ = enumFromRaw<MascotOverlay>(overlay.toStdString()).value_or(MascotOverlay::none);
    refresh();
}

void MascotOverlayLayer::setSize(double size) {
    if (size == size_)
        return;
    size_ = size;
    refresh();
}

void MascotOverlayLayer::setReduceMotion(bool reduceMotion) {
    if (reduceMotion == reduceMotion_)
        return;
    reduceMotion_ = reduceMotion;
    refresh();
}

void MascotOverlayLayer::setAnimationsActive(bool active) {
    if (active == animationsActive_)
        return;
    animationsActive_ = active;
    refresh();
}

QVariant MascotOverlayLayer::staticTime() const {
    return staticTime_ ? QVariant(*staticTime_) : QVariant();
}

void MascotOverlayLayer::setStaticTime(const QVariant& time) {
    std::optional<double> read;
    bool ok = false;
    if (time.isValid() && !time.isNull()) {
        const double value = time.toDouble(&ok);
        if (ok && std::isfinite(value))
            read = value;
    }
    if (read == staticTime_)
        return;
    staticTime_ = read;
    refresh();
}

void MascotOverlayLayer::setSpeed(double speed) {
    if (speed == speed_)
        return;
    speed_ = speed;
    refresh();
}

void MascotOverlayLayer::setAnimationEpoch(int epoch) {
    if (epoch == epoch_)
        return;
    epoch_ = epoch;
    refresh();
}

MascotTimelineEnvironment MascotOverlayLayer::environment() const {
    return {speed_, animationsActive_ && onScreen_.isOnScreen(), epoch_, staticTime_};
}

void MascotOverlayLayer::refresh() {
    // Only the celebration moves, and not under reduce motion; without clocks it stays still too.
    MascotClocks* clocks = MascotStageHub::clocks();
    const bool moving = overlay_ == MascotOverlay::celebrate && !reduceMotion_ && clocks != nullptr;
    const double before = t_;
    if (!moving) {
        timeline_.reset();
        t_ = staticTime_.value_or(0);
    } else if (!timeline_) {
        timeline_ = std::make_unique<MascotTimeline>(
            *clocks, MascotOverlayArt::sparkInterval, 0.0,
            [this](double t) {
                t_ = t;
                Q_EMIT sceneTimeChanged();
                repaint();
            },
            environment());
    } else if (timeline_->environment() != environment()) {
        timeline_->setEnvironment(environment());
    }
    if (t_ != before)
        Q_EMIT sceneTimeChanged();
    Q_EMIT inputsChanged();
    repaint();
}

void MascotOverlayLayer::repaint() {
    std::vector<MascotOverlayFill> fills = currentFills();
    if (fills == shownFills_)
        return;
    shownFills_ = std::move(fills);
    update();
}

std::vector<MascotOverlayFill> MascotOverlayLayer::currentFills() const {
    const bool still = MascotOverlayArt::isStill(animationsActive_, staticTime_);
    auto fills = MascotOverlayArt::fills(overlay_, size_, still, t_, reduceMotion_);
    const double margin = size_ / 16;
    for (MascotOverlayFill& fill : fills) {
        fill.x += margin;
        fill.y += margin;
    }
    return fills;
}

void MascotOverlayLayer::paint(QPainter* painter) {
    // The squares of the main thread's last frame: painting may run on the render thread.
    for (const MascotOverlayFill& fill : shownFills_)
        painter->fillRect(QRectF(fill.x, fill.y, fill.side, fill.side), qColor(fill.color));
}

} // namespace vidav
