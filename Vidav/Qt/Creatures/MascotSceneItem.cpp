#include "Vidav/Qt/Creatures/MascotSceneItem.h"

#include "Vidav/Creatures/CastClockSchedule.h"
#include "Vidav/Creatures/CreatureScenes.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Qt/Creatures/MascotFrameCache.h"
#include "Vidav/Qt/Creatures/QmlMascotStage.h"
#include "ZovirOrez/Support/EnumText.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QRect>
#include <QSGImageNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vidav {
namespace {

/// The pixels of `frame` that are not clear: a part (a letter above all) covers a small share of the item.
QRect coveredPixels(const QImage& frame) {
    int left = frame.width(), top = frame.height(), right = -1, bottom = -1;
    for (int y = 0; y < frame.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = 0; x < frame.width(); ++x)
            if (qAlpha(row[x]) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = y;
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

/// The item's node: an image node for each part of the shown frame, over the textures of the parts the item
/// showed lately, kept by what they paint, the least lately shown going first. A part shown again costs no
/// painting and no texture. Made, used and deleted where the scene graph renders, with its textures.
class MascotFrameNode final : public QSGNode {
public:
    /// What one item keeps: a resting mascot's figure and its three letters come back within a few hundred
    /// steps, which at a card's size hold a few hundred kilobytes.
    static constexpr std::size_t keptBytes = 2 * 1024 * 1024;

    /// A kept part: its texture and where it lies on the item, in pixels.
    struct Shown {
        QSGTexture* texture = nullptr;
        QRect pixels;
    };

    void beginStep() { ++step_; }
    /// Notes the key of the frame's first part (its figure) and tells whether the figure's parts come back.
    /// A figure met nowhere in the last steps for `unseenSteps` steps running does not (one whose cells
    /// are not all on whole pixels and whose motion runs on two periods): such frames go on screen whole, as
    /// one texture, with nothing kept; its keys are still noted, so a figure that comes back (a new scene) is
    /// drawn in parts again.
    bool figureComesBack(const MascotFrameCache::FrameKey& key) {
        const bool seen = seen_.contains(key) || index_.contains(key);
        if (seen_.size() >= seenKeys)
            seen_.clear();
        seen_.insert(key);
        unseenInARow_ = seen ? 0 : unseenInARow_ + 1;
        return unseenInARow_ < unseenSteps;
    }
    /// Shows `texture` as the whole frame, in place of the parts.
    void showWhole(std::unique_ptr<QSGTexture> texture, QRectF placed, QSGTexture::Filtering filtering,
                   QQuickWindow& window) {
        showPart(0, texture.get(), placed, filtering, window);
        whole_ = std::move(texture);
        endStep(1);
        // The parts kept go with the parts shown: they would only fill the budget.
        order_.clear();
        index_.clear();
        bytes_ = 0;
    }
    /// The texture kept for `key`, now counted as shown this step; null when none is kept.
    std::optional<Shown> kept(const MascotFrameCache::FrameKey& key) {
        const auto found = index_.find(key);
        if (found == index_.end())
            return std::nullopt;
        found->second->shownAt = step_;
        order_.splice(order_.begin(), order_, found->second);
        return Shown{found->second->texture.get(), found->second->pixels};
    }
    Shown keep(const MascotFrameCache::FrameKey& key, std::unique_ptr<QSGTexture> texture, QRect pixels,
               std::size_t bytes) {
        order_.push_front({key, std::move(texture), pixels, bytes, step_});
        index_.emplace(key, order_.begin());
        bytes_ += bytes;
        return {order_.front().texture.get(), pixels};
    }
    /// Shows `texture` at `placed` (points) as part `index`, on an image node made the first time. A node
    /// made is whole before it joins the graph, which at once reads what it shows.
    void showPart(std::size_t index, QSGTexture* texture, const QRectF& placed,
                  QSGTexture::Filtering filtering, QQuickWindow& window) {
        if (index < parts_.size()) {
            QSGImageNode* image = parts_[index];
            if (image->texture() != texture)
                image->setTexture(texture);
            if (image->filtering() != filtering)
                image->setFiltering(filtering);
            if (image->rect() != placed)
                image->setRect(placed);
            return;
        }
        QSGImageNode* made = window.createImageNode();
        made->setOwnsTexture(false);
        made->setTexture(texture);
        made->setFiltering(filtering);
        made->setRect(placed);
        appendChildNode(made);
        parts_.push_back(made);
    }
    /// `drawn` parts showed this step: the image nodes past them go, and the textures past the budget that
    /// this step did not show.
    void endStep(std::size_t drawn) {
        if (whole_ && (parts_.empty() || parts_.front()->texture() != whole_.get()))
            whole_.reset();
        while (parts_.size() > drawn) {
            QSGImageNode* last = parts_.back();
            parts_.pop_back();
            removeChildNode(last);
            delete last;
        }
        while (bytes_ > keptBytes && !order_.empty() && order_.back().shownAt != step_) {
            bytes_ -= order_.back().bytes;
            index_.erase(order_.back().key);
            order_.pop_back();
        }
    }

private:
    struct Kept {
        MascotFrameCache::FrameKey key;
        std::unique_ptr<QSGTexture> texture;
        QRect pixels;
        std::size_t bytes = 0;
        std::uint64_t shownAt = 0;
    };
    struct KeyHash {
        std::size_t operator()(const MascotFrameCache::FrameKey& key) const { return key.first; }
    };
    std::vector<QSGImageNode*> parts_;
    /// Most lately shown first.
    std::list<Kept> order_;
    std::unordered_map<MascotFrameCache::FrameKey, std::list<Kept>::iterator, KeyHash> index_;
    std::size_t bytes_ = 0;
    std::uint64_t step_ = 0;
    /// A resting Vodav character's figure stays still for a fifth of each breath and comes back within 95
    /// steps, so it is never new for 40 steps running; the keys of several of its cycles are noted.
    static constexpr std::size_t seenKeys = 1024;
    static constexpr int unseenSteps = 64;
    struct KeyHashSet {
        std::size_t operator()(const MascotFrameCache::FrameKey& key) const { return key.first; }
    };
    std::unordered_set<MascotFrameCache::FrameKey, KeyHashSet> seen_;
    int unseenInARow_ = 0;
    /// The whole frame shown, while the figure does not come back.
    std::unique_ptr<QSGTexture> whole_;
};

} // namespace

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
    auto* shown = static_cast<MascotFrameNode*>(node);
    const std::vector<std::span<const MascotShape>> parts = size_ > 0 && window()
                                                                ? MascotFrameCache::frameParts(shown_)
                                                                : std::vector<std::span<const MascotShape>>();
    if (parts.empty()) {
        delete shown;
        return nullptr;
    }
    if (!shown)
        shown = new MascotFrameNode;
    const double ratio = window()->effectiveDevicePixelRatio();
    const QPainter::RenderHints hints =
        antialiasing() ? QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform
                       : QPainter::RenderHints();
    shown->beginStep();
    const QSGTexture::Filtering filtering = smooth() ? QSGTexture::Linear : QSGTexture::Nearest;
    // The software scene graph repaints each node a frame changes region by region, and its texture is a
    // plain image: there a frame in parts (four nodes for a sleeper) costs more than the one texture painted
    // whole, which mascots in step share (the open list's sleeping cards cost 13-20 % more at rest in
    // parts), so there every frame goes on screen whole.
    const bool inParts = window()->rendererInterface()->graphicsApi() != QSGRendererInterface::Software;
    if (!inParts ||
        !shown->figureComesBack(MascotFrameCache::frameKey(parts.front(), size_, size(), ratio, hints))) {
        const QImage frame = MascotFrameCache::centredFrame(shown_, size_, size(), ratio, hints);
        std::unique_ptr<QSGTexture> texture(frame.isNull() ? nullptr
                                                           : window()->createTextureFromImage(frame));
        if (!texture) {
            delete shown;
            return nullptr;
        }
        const QSize pixels = texture->textureSize();
        shown->showWhole(std::move(texture), QRectF(0, 0, pixels.width() / ratio, pixels.height() / ratio),
                         filtering, *window());
        return shown;
    }
    std::size_t drawn = 0;
    for (const std::span<const MascotShape> partShapes : parts) {
        const MascotFrameCache::FrameKey key =
            MascotFrameCache::frameKey(partShapes, size_, size(), ratio, hints);
        std::optional<MascotFrameNode::Shown> part = shown->kept(key);
        if (!part) {
            // Painted (or taken from the frames of mascots in step) only for a part this item has not shown
            // lately, and kept as the pixels it covers.
            const QImage frame = MascotFrameCache::centredFrame(
                MascotDisplayList{{partShapes.begin(), partShapes.end()}}, size_, size(), ratio, hints);
            const QRect covered = coveredPixels(frame);
            if (covered.isEmpty())
                continue;
            const QImage cut = covered == frame.rect() ? frame : frame.copy(covered);
            QSGTexture* texture = window()->createTextureFromImage(cut);
            if (!texture)
                continue;
            part = shown->keep(key, std::unique_ptr<QSGTexture>(texture), covered,
                               static_cast<std::size_t>(cut.sizeInBytes()));
        }
        const QRectF placed(part->pixels.x() / ratio, part->pixels.y() / ratio, part->pixels.width() / ratio,
                            part->pixels.height() / ratio);
        shown->showPart(drawn++, part->texture, placed, filtering, *window());
    }
    shown->endStep(drawn);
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
