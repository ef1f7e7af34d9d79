#include "Vidav/Qt/Panel/BlurredSnapshot.h"

#include "Vidav/Qt/Support/ImageBlur.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace vidav {
namespace {

/// `image` made `reduction` times smaller each way, each pixel the mean of those it stands for.
QImage reduced(const QImage& image, int reduction) {
    const QSize size((image.width() + reduction - 1) / reduction,
                     (image.height() + reduction - 1) / reduction);
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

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

int BlurredSnapshot::reduction(qreal radius, qreal ratio) {
    // The reduced picture's own pixels blur it by about one: the rest of the spread is the box passes'.
    const qreal spread = radius * ratio / 1.25;
    int factor = 2;
    while (factor < 8 && factor * 2 <= spread)
        factor *= 2;
    return factor;
}

qreal BlurredSnapshot::ratio() const {
    return window() ? window()->effectiveDevicePixelRatio() : 1;
}

void BlurredSnapshot::setSource(QQuickItem* source) {
    if (source == source_)
        return;
    disconnect(widthConnection_);
    disconnect(heightConnection_);
    source_ = source;
    if (source_) {
        // A picture of the old size would be drawn stretched, or cut, over the new one.
        widthConnection_ = connect(source_, &QQuickItem::widthChanged, this, &BlurredSnapshot::sourceResized);
        heightConnection_ =
            connect(source_, &QQuickItem::heightChanged, this, &BlurredSnapshot::sourceResized);
    }
    if (held_.isNull()) {
        letGo();
        if (radius_ >= 1)
            take();
    }
    Q_EMIT sourceChanged();
}

void BlurredSnapshot::setRadius(qreal radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    if (!held_.isNull()) {
        reblur();
        return;
    }
    if (radius_ < 1) {
        letGo();
        return;
    }
    if (picture_.isNull()) {
        if (!pending_)
            take();
        return;
    }
    // A wider blur is worked on a smaller picture: the one there shows until the smaller one comes.
    if (reduction(radius_, ratio()) != pictureReduction_)
        take();
    reblur();
}

void BlurredSnapshot::retake() {
    // Taken as the next frame is prepared, once the change's bindings (the width a new string brings) have
    // all been settled: one picture for the string and its size.
    if (radius_ >= 1 && held_.isNull())
        polish();
}

void BlurredSnapshot::sourceResized() {
    if (radius_ >= 1 && held_.isNull())
        polish();
}

void BlurredSnapshot::updatePolish() {
    if (radius_ >= 1 && held_.isNull())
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
    const int factor = reduction(radius_, ratio());
    const QSize size(std::max(1, int(std::ceil(source_->width() * ratio() / factor))),
                     std::max(1, int(std::ceil(source_->height() * ratio() / factor))));
    pending_ = source_->grabToImage(size);
    if (!pending_)
        return;
    connect(pending_.data(), &QQuickItemGrabResult::ready, this, [this, factor] {
        const QImage picture = pending_->image();
        pending_.reset();
        const bool again = std::exchange(takeAgain_, false);
        if (radius_ < 1 || !held_.isNull())
            return;
        if (again) {
            take();
            return;
        }
        pictured(picture, factor);
    });
}

void BlurredSnapshot::pictured(const QImage& picture, int reduction) {
    if (picture.isNull())
        return;
    picture_ = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    pictureReduction_ = reduction;
    blurredHalf_ = 0;
    reblur();
}

bool BlurredSnapshot::hold(QQuickItem* area) {
    if (!area || !window() || !window()->isExposed() || area->width() <= 0 || area->height() <= 0)
        return false;
    // What the surface's clipping ancestors let show of it, in the window.
    QRectF seen = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    for (QQuickItem* around = area->parentItem(); around != nullptr; around = around->parentItem())
        if (around->clip())
            seen &= around->mapRectToScene(QRectF(0, 0, around->width(), around->height()));
    if (seen.isEmpty())
        return false;
    // The window as it is drawn now: the area's items have not taken in what is about to change them.
    const QImage frame = window()->grabWindow();
    if (frame.isNull())
        return false;
    const qreal scale = frame.devicePixelRatio() > 0 ? frame.devicePixelRatio() : 1;
    const QRect pixels = QRectF(seen.topLeft() * scale, seen.size() * scale).toAlignedRect() & frame.rect();
    if (pixels.isEmpty())
        return false;
    held_ = frame.copy(pixels).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    held_.setDevicePixelRatio(1);
    // Drawn on the window's pixels it was taken from, not half a pixel off them.
    heldRect_ = mapRectFromScene(QRectF(QPointF(pixels.topLeft()) / scale, QSizeF(pixels.size()) / scale));
    picture_ = QImage();
    pictureReduction_ = 0;
    blurredHalf_ = 0;
    reblur();
    return true;
}

void BlurredSnapshot::release() {
    held_ = QImage();
    letGo();
    if (radius_ >= 1)
        take();
}

void BlurredSnapshot::reblur() {
    if (!held_.isNull() && radius_ < 1) {
        // Held and unblurred: the picture itself, as the window drew it.
        if (blurredHalf_ != -1) {
            blurredHalf_ = -1;
            blurred_ = held_;
            blurredMargin_ = 0;
            textureStale_ = true;
            update();
        }
        setShown(true);
        return;
    }
    if (!held_.isNull()) {
        const int factor = reduction(radius_, ratio());
        if (factor != pictureReduction_) {
            picture_ = reduced(held_, factor);
            pictureReduction_ = factor;
            blurredHalf_ = 0;
        }
    }
    if (picture_.isNull())
        return;
    // A view's blur radius is its Gaussian's spread; the CPU blur's radius, like a shadow's, is twice that,
    // here in the reduced picture's pixels.
    const double shadowRadius = 2 * radius_ * ratio() / pictureReduction_;
    const int half = ImageBlur::halfWidth(shadowRadius);
    if (half != blurredHalf_) {
        blurredHalf_ = half;
        blurred_ = ImageBlur::blurred(picture_, shadowRadius);
        blurredMargin_ = ImageBlur::spread(shadowRadius);
        textureStale_ = true;
        update();
    }
    setShown(true);
}

void BlurredSnapshot::letGo() {
    // A grab under way runs to its end; its picture, stale by the next blur, goes unused.
    takeAgain_ = !pending_.isNull();
    picture_ = QImage();
    pictureReduction_ = 0;
    blurred_ = QImage();
    blurredHalf_ = 0;
    blurredMargin_ = 0;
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

void BlurredSnapshot::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The picture is drawn over the item's rectangle as it is now.
    if (shown_ && newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode* BlurredSnapshot::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const bool drawn = shown_ && !blurred_.isNull() && window() && width() > 0 && height() > 0;
    // A new picture gets a new node: the old one takes its texture with it. A node not returned is the
    // item's no more and the scene graph never frees it, so every way to draw nothing deletes it here.
    if (node && (textureStale_ || !drawn)) {
        delete node;
        node = nullptr;
    }
    if (!drawn)
        return nullptr;
    if (!node) {
        node = window()->createImageNode();
        node->setTexture(window()->createTextureFromImage(blurred_));
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        textureStale_ = false;
    }
    // The picture covers this item's rectangle as it is now (a held one, where it was taken), and the blur
    // spreads past its edges.
    const QRectF covered = held_.isNull() ? QRectF(0, 0, width(), height()) : heldRect_;
    const int innerWidth = std::max(1, blurred_.width() - 2 * blurredMargin_);
    const int innerHeight = std::max(1, blurred_.height() - 2 * blurredMargin_);
    const qreal marginX = blurredMargin_ * covered.width() / innerWidth;
    const qreal marginY = blurredMargin_ * covered.height() / innerHeight;
    node->setRect(covered.adjusted(-marginX, -marginY, marginX, marginY));
    return node;
}

} // namespace vidav
