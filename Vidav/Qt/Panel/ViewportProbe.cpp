#include "Vidav/Qt/Panel/ViewportProbe.h"

#include <QMetaObject>
#include <QQmlProperty>

namespace vidav {

ViewportProbe::ViewportProbe(QQuickItem* parent) : QQuickItem(parent) {
    // The probe never takes the pointer from the card it sits in.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void ViewportProbe::setProbeEnabled(bool enabled) {
    if (probeEnabled_ == enabled)
        return;
    probeEnabled_ = enabled;
    Q_EMIT answerChanged();
}

void ViewportProbe::setUpstreamActive(bool active) {
    if (upstreamActive_ == active)
        return;
    upstreamActive_ = active;
    Q_EMIT answerChanged();
}

void ViewportProbe::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged || change == ItemSceneChange)
        scheduleUpdate();
}

void ViewportProbe::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    scheduleUpdate();
}

void ViewportProbe::scheduleUpdate() {
    // Any number of moves between two turns of the event loop cost one measurement.
    if (updatePending_)
        return;
    updatePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            updatePending_ = false;
            updateVisibility();
        },
        Qt::QueuedConnection);
}

void ViewportProbe::watchChain() {
    // The chain from the probe up to the first Flickable; rebuilt only when it changed.
    QList<QPointer<QQuickItem>> chain;
    QQuickItem* flickable = nullptr;
    for (QQuickItem* item = this; item != nullptr; item = item->parentItem()) {
        chain.append(item);
        if (item != this && item->inherits("QQuickFlickable")) {
            flickable = item;
            break;
        }
    }
    if (chain == watched_)
        return;
    for (const auto& connection : connections_)
        disconnect(connection);
    connections_.clear();
    watched_ = chain;
    flickable_ = flickable;
    for (const auto& item : chain) {
        if (item == this)
            continue;
        connections_.append(connect(item, &QQuickItem::xChanged, this, &ViewportProbe::scheduleUpdate));
        connections_.append(connect(item, &QQuickItem::yChanged, this, &ViewportProbe::scheduleUpdate));
        connections_.append(connect(item, &QQuickItem::widthChanged, this, &ViewportProbe::scheduleUpdate));
        connections_.append(connect(item, &QQuickItem::heightChanged, this, &ViewportProbe::scheduleUpdate));
        connections_.append(connect(item, &QQuickItem::parentChanged, this, &ViewportProbe::scheduleUpdate));
    }
}

void ViewportProbe::updateVisibility() {
    watchChain();
    bool near = true;
    QQuickItem* content =
        flickable_ ? qvariant_cast<QQuickItem*>(flickable_->property("contentItem")) : nullptr;
    if (content != nullptr && width() > 0 && height() > 0) {
        const QRectF item = mapRectToItem(content, QRectF(0, 0, width(), height()));
        const QRectF visible(flickable_->property("contentX").toReal(),
                             flickable_->property("contentY").toReal(), flickable_->width(),
                             flickable_->height());
        near = ScrollViewport::isNearViewport({item.x(), item.y(), item.width(), item.height()},
                                              {visible.x(), visible.y(), visible.width(), visible.height()});
    }
    if (!reporter_.take(near))
        return;
    const bool changed = near != nearViewport_;
    nearViewport_ = near;
    if (changed)
        Q_EMIT answerChanged();
    Q_EMIT visibilityChanged(near);
}

} // namespace vidav
