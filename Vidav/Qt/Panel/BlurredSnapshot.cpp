#include "Vidav/Qt/Panel/BlurredSnapshot.h"

#include "Vidav/Qt/Support/ImageBlur.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qsgadaptationlayer_p.h>
#include <QtQuick/private/qsgcontext_p.h>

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

/// The blurred picture as the scene graph draws it. Its source is rendered, reduced and blurred as the frame
/// is rendered, after every item of that frame was synchronised and before anything is drawn (the node's
/// preprocess): the picture is of the source as this very frame has it. On a threaded scene graph this runs
/// on the render thread, off the main one; everything it reads was handed over while the items synchronised.
class PictureNode final : public QSGNode {
public:
    explicit PictureNode(QQuickWindow* window) : window_(window) {
        setFlag(UsePreprocess);
        // The drawing node is in the tree from the start, blank until the first picture: on the software
        // scene graph, a node added while a frame renders is drawn without its ancestors' place.
        QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::transparent);
        texture_.reset(window_->createTextureFromImage(blank));
        image_ = window_->createImageNode();
        image_->setFiltering(QSGTexture::Linear);
        image_->setOwnsTexture(false);
        image_->setTexture(texture_.get());
        image_->setRect(QRectF());
        appendChildNode(image_);
    }
    ~PictureNode() override {
        // The drawing node goes before the texture it draws.
        delete image_;
        delete layer_;
    }
    PictureNode(const PictureNode&) = delete;
    PictureNode& operator=(const PictureNode&) = delete;

    /// Made on the scene graph's thread while the items synchronise, once, for a live source.
    void makeLayer(QSGRenderContext* context) {
        if (layer_ != nullptr)
            return;
        layer_ = context->sceneGraphContext()->createLayer(context);
        layer_->setLive(false);
        minimumSize_ = context->sceneGraphContext()->minimumFBOSize();
    }
    /// The source's nodes, or none once it went: the layer never renders nodes that are gone.
    void setSourceNode(QSGNode* node) {
        if (layer_ != nullptr)
            layer_->setItem(node);
    }
    /// Renders the source, `size` points large, in this frame at `reduction` times fewer pixels each way than
    /// `ratio` a point.
    void oweRender(QSizeF size, qreal ratio, int reduction) {
        renderOwed_ = layer_ != nullptr;
        sourceSize_ = size;
        layerSize_ =
            QSize(std::max(minimumSize_.width(), int(std::ceil(size.width() * ratio / reduction))),
                  std::max(minimumSize_.height(), int(std::ceil(size.height() * ratio / reduction))));
        renderReduction_ = reduction;
    }
    /// A held picture at the device's resolution stands for the source from now on.
    void hold(const QImage& picture, int count) {
        heldCount_ = count;
        renderOwed_ = false;
        base_ = picture;
        baseReduction_ = 1;
        pictureReduction_ = 0;
        blurredHalf_ = 0;
    }
    int heldCount() const { return heldCount_; }
    bool holds() const { return heldCount_ != 0; }
    void setBlur(qreal radius, qreal ratio, const QRectF& covered) {
        radius_ = radius;
        ratio_ = ratio;
        covered_ = covered;
    }

    void preprocess() override {
        if (renderOwed_)
            render();
        if (base_.isNull())
            return;
        if (holds() && radius_ < 1) {
            // Held and unblurred: the picture itself, as the window drew it.
            if (blurredHalf_ != -1) {
                blurredHalf_ = -1;
                margin_ = 0;
                draw(base_);
            }
        } else {
            // A wider blur is worked on a smaller picture, made from the one rendered.
            const int factor = std::max(BlurredSnapshot::reduction(radius_, ratio_), baseReduction_);
            if (factor != pictureReduction_) {
                picture_ = factor == baseReduction_ ? base_ : reduced(base_, factor / baseReduction_);
                pictureReduction_ = factor;
                blurredHalf_ = 0;
            }
            // A view's blur radius is its Gaussian's spread; the CPU blur's radius, like a shadow's, is twice
            // that, here in the reduced picture's pixels.
            const double shadowRadius = 2 * radius_ * ratio_ / pictureReduction_;
            const int half = ImageBlur::halfWidth(shadowRadius);
            if (half != blurredHalf_) {
                blurredHalf_ = half;
                margin_ = ImageBlur::spread(shadowRadius);
                draw(ImageBlur::blurred(picture_, shadowRadius, workspace_));
            }
        }
        if (drawnSize_.isEmpty())
            return;
        // The picture covers the source's rectangle (a held one, where it was taken), and the blur spreads
        // past its edges.
        const int innerWidth = std::max(1, drawnSize_.width() - 2 * margin_);
        const int innerHeight = std::max(1, drawnSize_.height() - 2 * margin_);
        const qreal marginX = margin_ * covered_.width() / innerWidth;
        const qreal marginY = margin_ * covered_.height() / innerHeight;
        image_->setRect(covered_.adjusted(-marginX, -marginY, marginX, marginY));
    }

private:
    void render() {
        renderOwed_ = false;
        // Rendered as an item's grab is: upright on every scene graph.
        layer_->setRect(QRectF(0, sourceSize_.height(), sourceSize_.width(), -sourceSize_.height()));
        layer_->setSize(layerSize_);
        layer_->markDirtyTexture();
        layer_->scheduleUpdate();
        layer_->updateTexture();
        const QImage rendered = layer_->toImage();
        if (rendered.isNull())
            return;
        QImage picture = rendered.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(1);
        // A change the surface was told of that left it as it was (a card's state the plate does not show)
        // is neither reduced, blurred nor uploaded again.
        if (baseReduction_ == renderReduction_ && picture == base_)
            return;
        base_ = std::move(picture);
        baseReduction_ = renderReduction_;
        pictureReduction_ = 0;
        blurredHalf_ = 0;
    }

    void draw(const QImage& image) {
        std::unique_ptr<QSGTexture> texture(window_->createTextureFromImage(image));
        if (!texture)
            return;
        image_->setTexture(texture.get());
        texture_ = std::move(texture);
        drawnSize_ = image.size();
    }

    QQuickWindow* window_;
    QSGLayer* layer_ = nullptr;
    QSize minimumSize_;
    bool renderOwed_ = false;
    QSizeF sourceSize_;
    QSize layerSize_;
    int renderReduction_ = 2;
    int heldCount_ = 0;
    qreal radius_ = 0;
    qreal ratio_ = 1;
    QRectF covered_;
    /// The picture rendered (or held), and how many times fewer pixels than the device's it has.
    QImage base_;
    int baseReduction_ = 1;
    /// The picture reduced for the blur drawn now.
    QImage picture_;
    int pictureReduction_ = 0;
    /// The box half-width the drawn texture was blurred with (-1: drawn sharp), and how many of its pixels
    /// it spreads past the picture's edges.
    int blurredHalf_ = 0;
    int margin_ = 0;
    QSize drawnSize_;
    /// The blur's buffers, reused at each step of the radius and let go with the node at the fade's end.
    ImageBlur::Workspace workspace_;
    std::unique_ptr<QSGTexture> texture_;
    QSGImageNode* image_ = nullptr;
};

} // namespace

BlurredSnapshot::BlurredSnapshot(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents);
}

BlurredSnapshot::~BlurredSnapshot() {
    referSource(nullptr);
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

void BlurredSnapshot::referSource(QQuickItem* source) {
    if (source == referred_)
        return;
    // Counted as an effect's source, the item keeps a root node of its own that a layer can render from,
    // and is drawn in its place as before.
    if (referred_)
        QQuickItemPrivate::get(referred_)->derefFromEffectItem(false);
    referred_ = source;
    if (referred_)
        QQuickItemPrivate::get(referred_)->refFromEffectItem(false);
}

void BlurredSnapshot::setSource(QQuickItem* source) {
    if (source == source_)
        return;
    disconnect(widthConnection_);
    disconnect(heightConnection_);
    disconnect(destroyedConnection_);
    source_ = source;
    referSource(source);
    if (source_) {
        // A picture of the old size would be drawn stretched, or cut, over the new one.
        widthConnection_ = connect(source_, &QQuickItem::widthChanged, this, &BlurredSnapshot::owePicture);
        heightConnection_ = connect(source_, &QQuickItem::heightChanged, this, &BlurredSnapshot::owePicture);
        destroyedConnection_ = connect(source_, &QObject::destroyed, this, [this] {
            followShown();
            update();
        });
    }
    owePicture();
    Q_EMIT sourceChanged();
}

void BlurredSnapshot::setRadius(qreal radius) {
    if (radius == radius_)
        return;
    radius_ = radius;
    Q_EMIT radiusChanged();
    if (held_.isNull() && radius_ < 1) {
        letGo();
        return;
    }
    followShown();
    update();
}

void BlurredSnapshot::retake() {
    owePicture();
}

void BlurredSnapshot::owePicture() {
    if (!held_.isNull())
        return;
    pictureOwed_ = true;
    followShown();
    if (shown_)
        update();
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
    ++heldCount_;
    // Drawn on the window's pixels it was taken from, not half a pixel off them.
    heldRect_ = mapRectFromScene(QRectF(QPointF(pixels.topLeft()) / scale, QSizeF(pixels.size()) / scale));
    followShown();
    update();
    return true;
}

void BlurredSnapshot::release() {
    held_ = QImage();
    // The held picture's node goes; a blur still drawn renders its source anew.
    letGo();
    owePicture();
}

void BlurredSnapshot::letGo() {
    setShown(false);
    // The node, and every picture it holds, goes with the next frame.
    update();
}

void BlurredSnapshot::followShown() {
    setShown(!held_.isNull() ||
             (radius_ >= 1 && source_ && window() && source_->width() > 0 && source_->height() > 0));
}

void BlurredSnapshot::setShown(bool shown) {
    if (shown == shown_)
        return;
    shown_ = shown;
    if (shown_)
        pictureOwed_ = true;
    Q_EMIT shownChanged();
}

void BlurredSnapshot::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // The picture is drawn over the item's rectangle as it is now.
    if (shown_ && newGeometry.size() != oldGeometry.size())
        update();
}

void BlurredSnapshot::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange)
        followShown();
}

QSGNode* BlurredSnapshot::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<PictureNode*>(old);
    if (!shown_ || !window() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    // A held picture, or a live source, each get a node of their own.
    if (node && node->holds() != !held_.isNull()) {
        delete node;
        node = nullptr;
    }
    if (!node) {
        node = new PictureNode(window());
        pictureOwed_ = true;
    }
    if (!held_.isNull()) {
        if (node->heldCount() != heldCount_)
            node->hold(held_, heldCount_);
        node->setBlur(radius_, ratio(), heldRect_);
        return node;
    }
    node->setBlur(radius_, ratio(), QRectF(0, 0, width(), height()));
    QSGNode* sourceNode = source_ ? QQuickItemPrivate::get(source_)->itemNode() : nullptr;
    if (pictureOwed_ && sourceNode != nullptr && source_->width() > 0 && source_->height() > 0) {
        node->makeLayer(QQuickItemPrivate::get(this)->sceneGraphRenderContext());
        node->setSourceNode(sourceNode);
        node->oweRender(QSizeF(source_->width(), source_->height()), ratio(), renderedReduction(ratio()));
        pictureOwed_ = false;
    } else {
        node->setSourceNode(sourceNode);
    }
    return node;
}

} // namespace vidav
