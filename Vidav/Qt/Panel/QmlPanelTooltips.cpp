#include "Vidav/Qt/Panel/QmlPanelTooltips.h"

#include "Vidav/Qt/Theme/QmlVidavTheme.h"
#include "ZovirOrez/Theme/VidavTheme.h"

namespace vidav {

QmlPanelTooltips::QmlPanelTooltips(PanelTooltipCenter& center, QObject* parent)
    : QObject(parent), center_(center) {
    center_.setCurrentChanged([this] { Q_EMIT currentChanged(); });
}

QmlPanelTooltips::~QmlPanelTooltips() {
    center_.setCurrentChanged({});
}

QString QmlPanelTooltips::text() const {
    return center_.current() ? QString::fromStdString(center_.current()->text) : QString();
}

QRectF QmlPanelTooltips::anchor() const {
    if (!center_.current())
        return {};
    const PanelRect& rect = center_.current()->anchor;
    return {rect.x, rect.y, rect.width, rect.height};
}

QColor QmlPanelTooltips::face() const {
    return QmlVidavTheme::color(VidavTheme::cardFace);
}

QColor QmlPanelTooltips::edge() const {
    return QmlVidavTheme::color(VidavTheme::cardEdge);
}

QColor QmlPanelTooltips::ink() const {
    return QmlVidavTheme::color(VidavTheme::textSecondary);
}

void QmlPanelTooltips::hover(const QString& site, const QString& text, const QRectF& anchor, bool entered) {
    center_.hover(site.toStdString(), text.toStdString(),
                  {anchor.x(), anchor.y(), anchor.width(), anchor.height()}, entered);
}

QPointF QmlPanelTooltips::bubbleCenter(const QRectF& anchor, const QSizeF& bubble,
                                       const QSizeF& container) const {
    const PanelPoint point = PanelTooltipCenter::bubbleCenter(
        {anchor.x(), anchor.y(), anchor.width(), anchor.height()}, {bubble.width(), bubble.height()},
        {container.width(), container.height()});
    return {point.x, point.y};
}

} // namespace vidav
