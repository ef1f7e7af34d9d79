#include "Vidav/Qt/Panel/BlurredSnapshot.h"

#include "Vidav/Qt/Support/ImageBlur.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <memory>
#include <utility>

namespace vidav {

BlurredSnapshot::BlurredSnapshot(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

BlurredSnapshot::~BlurredSnapshot() {
    // A grab Qt has set up frees its layer only once it has rendered: the grab outlives this item until then.
    if (pending_) {
        auto keep = std::make_shared<QSharedPointer<QQuickItemGrabResult>>(pending_);
        QObject::connect(pending_.data(), &QQuickItemGrabResult::ready, pending_.data(),
                         [keep] { keep->reset(); });
    }
}

void BlurredSnapshot::setSource(QQuickItem* source) {
    if (source == source_)
        return;
    source_ = source;
    letGo();
    if (radius_ >= 1)
        take();
    Q_EMIT sourceChanged();
}

void BlurredSnapshot::setRadius(qreal radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    if (radius_ < 1) {
        letGo();
        return;
    }
    if (!picture_.isNull())
        reblur();
    else if (!pending_)
        take();
}

void BlurredSnapshot::retake() {
    if (radius_ >= 1)
        take();
}

void BlurredSnapshot::take() {
    if (!source_ || !source_->window() || source_->width() <= 0 || source_->height() <= 0)
        return;
    // One grab at a time, each let run to its end (Qt frees a grab's layer only once it has rendered): a take
    // while one runs takes again after it.
    if (pending_) {
        takeAgain_ = true;
        return;
    }
    pending_ = source_->grabToImage();
    if (!pending_)
        return;
    connect(pending_.data(), &QQuickItemGrabResult::ready, this, [this] {
        const QImage picture = pending_->image();
        pending_.reset();
        const bool again = std::exchange(takeAgain_, false);
        if (again && radius_ >= 1)
            take();
        else
            pictured(picture);
    });
}

void BlurredSnapshot::pictured(const QImage& picture) {
    if (radius_ < 1 || picture.isNull())
        return;
    picture_ = picture;
    blurredHalf_ = 0;
    reblur();
}

void BlurredSnapshot::reblur() {
    // A view's blur radius is its Gaussian's spread; the CPU blur's radius, like a shadow's, is twice that.
    const double shadowRadius = 2 * radius_;
    const int half = ImageBlur::halfWidth(shadowRadius);
    if (half != blurredHalf_) {
        blurredHalf_ = half;
        blurred_ = ImageBlur::blurred(picture_, shadowRadius);
        textureStale_ = true;
        update();
    }
    setShown(true);
}

void BlurredSnapshot::letGo() {
    // A grab under way runs to its end; its picture, stale by the next blur, goes unused.
    takeAgain_ = !pending_.isNull();
    picture_ = QImage();
    blurred_ = QImage();
    blurredHalf_ = 0;
    if (shown_)
        update();
    setShown(false);
}

void BlurredSnapshot::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    Q_EMIT shownChanged();
}

QSGNode* BlurredSnapshot::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    // A new picture gets a new node: the old one takes its texture with it.
    if (node && (textureStale_ || !shown_ || blurred_.isNull() || !window())) {
        delete node;
        node = nullptr;
    }
    if (!shown_ || blurred_.isNull() || !window())
        return nullptr;
    if (!node) {
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(blurred_));
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        textureStale_ = false;
    }
    // The blur spreads past the source's edges; the picture's pixels count at its own device pixel ratio.
    const qreal ratio = blurred_.devicePixelRatio() > 0 ? blurred_.devicePixelRatio() : 1;
    const qreal margin = (blurred_.width() - picture_.width()) / 2.0 / ratio;
    node->setRect(QRectF(QPointF(-margin, -margin), QSizeF(blurred_.size()) / ratio));
    return node;
}

} // namespace vidav
