#include "Vidav/Qt/Creatures/MascotSceneItem.h"

#include "Vidav/Creatures/CastClockSchedule.h"
#include "Vidav/Creatures/CreatureScenes.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Creatures/MascotFrameCache.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"
#include "ZovirOrez/Support/EnumText.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <chrono>
#include <cmath>

namespace vidav {

MascotSceneItem::MascotSceneItem(QQuickItem* parent)
    : QQuickItem(parent), onScreen_(*this, [this] {
          // On screen again, the timeline starts a schedule from now and draws its frame at once; off
          // screen, it stops and leaves no wake-up behind.
          if (timeline_)
              timeline_->setEnvironment(timelineEnvironment());
          frameMayHaveChanged();
      }) {
    setFlag(ItemHasContents);
    setImplicitWidth(size_);
    setImplicitHeight(size_);
    setAntialiasing(true);
    // Clocks installed or let go: the timeline leaves the old ones before they go and runs on the new.
    connect(&MascotStageHub::instance(), &MascotStageHub::rebound, this, [this] {
        if (appeared_)
            startTimeline();
    });
}

MascotSceneItem::~MascotSceneItem() = default;

QString MascotSceneItem::statusName() const {
    const std::string_view name = rawValue(status_);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

void MascotSceneItem::setStatusName(const QString& name) {
    const MascotAgentStatus status =
        enumFromRaw<MascotAgentStatus>(name.toStdString()).value_or(MascotAgentStatus::idle);
    if (status == status_)
        return;
    status_ = status;
    // Every change after the first appearance restarts or ends the wait, a move between the two waiting
    // statuses included.
    if (appeared_)
        askStart_ = CreatureScenes::isWaiting(status) ? std::optional(now()) : std::nullopt;
    Q_EMIT inputsChanged();
    sceneMayHaveChanged();
}

void MascotSceneItem::setMascotSize(double size) {
    if (!std::isfinite(size) || size < 0)
        size = 0;
    if (size == size_)
        return;
    size_ = size;
    setImplicitWidth(size);
    setImplicitHeight(size);
    Q_EMIT inputsChanged();
    redraw();
}

void MascotSceneItem::setAtEase(bool atEase) {
    if (atEase == atEase_)
        return;
    atEase_ = atEase;
    Q_EMIT inputsChanged();
    sceneMayHaveChanged();
}

void MascotSceneItem::setSpeed(double speed) {
    if (speed == environment_.speed)
        return;
    environment_.speed = speed;
    environmentChanged();
}

void MascotSceneItem::setAnimationsActive(bool active) {
    if (active == environment_.animationsActive)
        return;
    environment_.animationsActive = active;
    environmentChanged();
}

void MascotSceneItem::setAnimationEpoch(int epoch) {
    if (epoch == environment_.animationEpoch)
        return;
    environment_.animationEpoch = epoch;
    environmentChanged();
}

QVariant MascotSceneItem::staticTime() const {
    return environment_.staticTimeOverride ? QVariant(*environment_.staticTimeOverride) : QVariant();
}

void MascotSceneItem::setStaticTime(const QVariant& time) {
    std::optional<double> chosen;
    bool isNumber = false;
    if (time.isValid() && !time.isNull())
        if (const double value = time.toDouble(&isNumber); isNumber)
            chosen = value;
    if (chosen == environment_.staticTimeOverride)
        return;
    environment_.staticTimeOverride = chosen;
    environmentChanged();
}

void MascotSceneItem::setAtEaseSeed(double seed) {
    if (seed == atEaseSeed_)
        return;
    atEaseSeed_ = seed;
    Q_EMIT inputsChanged();
    redraw();
}

void MascotSceneItem::redraw() {
    // The list is built here, on the main thread, where the species' motion tables live; painting, which
    // may run on the render thread, only replays it.
    if (!appeared_)
        return;
    MascotSceneInputs inputs;
    inputs.size = size_;
    inputs.speed = environment_.speed;
    inputs.askStart = askStart_;
    // A seed is a whole number; anything else reads as 0.
    inputs.atEaseSeed = std::isfinite(atEaseSeed_) && atEaseSeed_ >= 0 && atEaseSeed_ < 1.8e19
                            ? static_cast<std::uint64_t>(atEaseSeed_)
                            : 0;
    inputs.sleepLetter = sleepLetter_;
    MascotDisplayList built = build(shownTime_, inputs);
    // The same frame again (a still mascot, a pause in its motion) costs no repaint, no texture upload and
    // no frame of the window.
    if (built == shown_)
        return;
    shown_ = std::move(built);
    update();
}

QSGNode* MascotSceneItem::updatePaintNode(QSGNode* node, UpdatePaintNodeData*) {
    auto* shown = static_cast<QSGImageNode*>(node);
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
    const QImage frame =
        size_ > 0 ? MascotFrameCache::centredFrame(shown_, size_, size(), ratio,
                                                   antialiasing()
                                                       ? QPainter::Antialiasing | QPainter::TextAntialiasing |
                                                             QPainter::SmoothPixmapTransform
                                                       : QPainter::RenderHints())
                  : QImage();
    QSGTexture* texture = frame.isNull() ? nullptr : window()->createTextureFromImage(frame);
    if (!texture) {
        delete shown;
        return nullptr;
    }
    if (!shown)
        shown = window()->createImageNode();
    // The node deletes the texture it holds when it goes; the one it held before is deleted here, since not
    // every Qt release deletes a replaced texture itself.
    QSGTexture* replaced = shown->texture();
    shown->setOwnsTexture(false);
    shown->setTexture(texture);
    delete replaced;
    shown->setOwnsTexture(true);
    shown->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    shown->setRect(QRectF(QPointF(0, 0), QSizeF(frame.width() / ratio, frame.height() / ratio)));
    return shown;
}

void MascotSceneItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The square is centred in the item: a new size of the item moves it, with the same list.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void MascotSceneItem::lookChanged() {
    Q_EMIT inputsChanged();
    sceneMayHaveChanged();
}

void MascotSceneItem::componentComplete() {
    QQuickItem::componentComplete();
    appeared_ = true;
    sleepLetter_ = L10n::shared()["z"];
    if (CreatureScenes::isWaiting(status_))
        askStart_ = now();
    startTimeline();
}

void MascotSceneItem::sceneMayHaveChanged() {
    if (!appeared_)
        return;
    if (sceneKey() != shownScene_)
        startTimeline();
    else
        redraw();
}

void MascotSceneItem::startTimeline() {
    shownScene_ = sceneKey();
    timeline_.reset();
    if (MascotClocks* clocks = MascotClocks::shared())
        timeline_ = std::make_unique<MascotTimeline>(
            *clocks, sceneInterval(), 0,
            [this](double t) {
                shownTime_ = t;
                redraw();
                frameMayHaveChanged();
            },
            timelineEnvironment());
    else
        // Without clocks nothing ticks: the still frame.
        shownTime_ = environment_.staticTimeOverride.value_or(0);
    redraw();
    frameMayHaveChanged();
}

void MascotSceneItem::environmentChanged() {
    Q_EMIT inputsChanged();
    if (!appeared_)
        return;
    if (timeline_)
        timeline_->setEnvironment(timelineEnvironment());
    else
        shownTime_ = environment_.staticTimeOverride.value_or(0);
    redraw();
    frameMayHaveChanged();
}

MascotTimelineEnvironment MascotSceneItem::timelineEnvironment() const {
    MascotTimelineEnvironment told = environment_;
    told.animationsActive = told.animationsActive && onScreen_.isOnScreen();
    return told;
}

void MascotSceneItem::frameMayHaveChanged() {
    if (shownTime_ == toldTime_ && ticking() == toldTicking_)
        return;
    toldTime_ = shownTime_;
    toldTicking_ = ticking();
    Q_EMIT frameChanged();
}

double MascotSceneItem::now() const {
    const MascotClocks* clocks = MascotClocks::shared();
    return secondsSinceReferenceDate(clocks ? clocks->now() : std::chrono::system_clock::now());
}

} // namespace vidav
