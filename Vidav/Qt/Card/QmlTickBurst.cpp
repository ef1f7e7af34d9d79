#include "QmlTickBurst.h"

#include "Vidav/Card/ManualDoneTick.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/Theme/VidavTheme.h"

#include <QPainter>

namespace vidav {

namespace {

QColor burstInk(std::string_view token) {
    for (const auto& role : VidavTheme::allRoles)
        if (role.name == token)
            return QmlVidavTheme::color(role.color);
    return Qt::white;
}

} // namespace

QmlTickBurst::QmlTickBurst(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void QmlTickBurst::setProgress(double progress) {
    if (progress == progress_)
        return;
    progress_ = progress;
    Q_EMIT progressChanged();
    update();
}

void QmlTickBurst::paint(QPainter* painter) {
    if (progress_ >= 1)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // The dots add their light to what lies under them.
    painter->setCompositionMode(QPainter::CompositionMode_Plus);
    const QPointF centre(width() / 2, height() / 2);
    for (const auto& dot : TickBurst::dots(progress_)) {
        QColor ink = burstInk(dot.ink);
        ink.setAlphaF(static_cast<float>(ink.alphaF() * dot.opacity));
        painter->setBrush(ink);
        const double radius = dot.diameter / 2;
        painter->drawEllipse(centre + QPointF(dot.x, dot.y), radius, radius);
    }
}

} // namespace vidav
