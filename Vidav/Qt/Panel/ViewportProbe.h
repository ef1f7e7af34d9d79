// An invisible item placed in a card that tells whether the card lies within 96 px of the visible part of
// the Flickable it scrolls in, and combines that with the animation permission from above.
#pragma once

#include "Vidav/Panel/ScrollViewport.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace vidav {

class ViewportProbe : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScrollViewportProbe)
    /// When false the probe changes nothing: `animationsActive` is `upstreamActive`.
    Q_PROPERTY(bool probeEnabled READ probeEnabled WRITE setProbeEnabled NOTIFY answerChanged)
    /// The permission from above (the mascots' animation gate).
    Q_PROPERTY(bool upstreamActive READ upstreamActive WRITE setUpstreamActive NOTIFY answerChanged)
    /// The last answer; true until the first measurement.
    Q_PROPERTY(bool nearViewport READ nearViewport NOTIFY answerChanged)
    Q_PROPERTY(bool animationsActive READ animationsActive NOTIFY answerChanged)

public:
    explicit ViewportProbe(QQuickItem* parent = nullptr);

    bool probeEnabled() const { return probeEnabled_; }
    void setProbeEnabled(bool enabled);
    bool upstreamActive() const { return upstreamActive_; }
    void setUpstreamActive(bool active);
    bool nearViewport() const { return nearViewport_; }
    bool animationsActive() const {
        return ScrollViewport::animationsActive(probeEnabled_, upstreamActive_, nearViewport_);
    }

Q_SIGNALS:
    void answerChanged();
    /// Each new answer of the measurement, once per change.
    void visibilityChanged(bool nearViewport);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    void watchChain();
    void scheduleUpdate();
    void updateVisibility();

    bool probeEnabled_ = true;
    bool upstreamActive_ = true;
    bool nearViewport_ = true;
    bool updatePending_ = false;
    ScrollViewport::Reporter reporter_;
    QList<QPointer<QQuickItem>> watched_;
    QList<QMetaObject::Connection> connections_;
    QPointer<QQuickItem> flickable_;
};

} // namespace vidav
