#include "Vidav/Qt/SessionList/QmlListDrag.h"

// The drag model names its members `slots`, which Qt's keywords would take for a macro.
#pragma push_macro("slots")
#undef slots
#include "Vidav/SessionList/ListDrag.h"
#pragma pop_macro("slots")

#include "Vidav/Card/ConversationPreviewCenter.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/Panel/PanelTooltipCenter.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>

#include <algorithm>
#include <utility>

namespace vidav {

namespace {

/// A Qt Quick flickable (a list view among them) read and moved through its properties.
class FlickableSurface final : public DragScrollSurface {
public:
    explicit FlickableSurface(QQuickItem* flickable) : flickable_(flickable) {}

    std::optional<Bounds> bounds() const override {
        if (!flickable_)
            return std::nullopt;
        const auto number = [this](const char* name) { return flickable_->property(name).toDouble(); };
        Bounds box;
        box.offset = number("contentY");
        box.height = flickable_->height();
        box.minOffset = number("originY") - number("topMargin");
        box.maxOffset = std::max(box.minOffset, number("originY") + number("contentHeight") +
                                                    number("bottomMargin") - box.height);
        return box;
    }
    void scrollTo(double offset) override {
        if (flickable_)
            flickable_->setProperty("contentY", offset);
    }

private:
    QPointer<QQuickItem> flickable_;
};

std::string text(const QString& value) {
    return value.toStdString();
}

} // namespace

QmlListDrag::QmlListDrag(SessionListController& list, MainQueue& queue, SettingsBackend& settings,
                         ConversationPreviewCenter& wells, PanelTooltipCenter& tooltips, QObject* parent)
    : QObject(parent) {
    SessionListDrag::Setup setup;
    setup.openWell = [&wells] { return wells.openSessionId(); };
    setup.dragBegan = [&wells, &tooltips] {
        tooltips.dismiss();
        wells.pointerLeftTheCards();
    };
    setup.changed = [this] { refresh(); };
    drag_ = std::make_unique<SessionListDrag>(list, queue, settings, std::move(setup));
}

QmlListDrag::~QmlListDrag() = default;

void QmlListDrag::refresh() {
    const std::optional<DropLine> line = drag_->dropLine();
    line_ = line ? std::make_unique<DropLine>(*line) : nullptr;
    const std::optional<DragCaptionPlacement> caption = drag_->caption();
    caption_ = caption ? std::make_unique<DragCaptionPlacement>(*caption) : nullptr;
    Q_EMIT changed();
}

void QmlListDrag::listRedrawn() {
    drag_->listRedrawn();
}

void QmlListDrag::listGone() {
    drag_->listGone();
}

std::vector<std::string> QmlListDrag::moves(const ListRow& row) const {
    std::vector<std::string> moves;
    if (row.kind == ListRowKind::head) {
        if (drag_->canMoveGroup(row.label, -1))
            moves.emplace_back("group_move_up");
        if (drag_->canMoveGroup(row.label, +1))
            moves.emplace_back("group_move_down");
    }
    return moves;
}

void QmlListDrag::moveGroup(const std::string& label, int delta) {
    drag_->moveGroup(label, delta);
}

bool QmlListDrag::active() const {
    return drag_->active();
}

bool QmlListDrag::lineShown() const {
    return line_ != nullptr;
}

double QmlListDrag::lineInset() const {
    return line_ ? line_->inset : 0;
}

double QmlListDrag::lineY() const {
    return line_ ? line_->y : 0;
}

int QmlListDrag::lineSlot() const {
    return line_ ? line_->slot : -1;
}

double QmlListDrag::captionY() const {
    return caption_ ? caption_->y : 0;
}

bool QmlListDrag::latchRaised() const {
    return drag_->dropLatchRaised();
}

QString QmlListDrag::cardId() const {
    return drag_->cardDrag() ? QString::fromStdString(drag_->cardDrag()->sessionId) : QString();
}

QString QmlListDrag::groupLabel() const {
    return drag_->groupDrag() ? QString::fromStdString(drag_->groupDrag()->label) : QString();
}

double QmlListDrag::lift() const {
    if (const auto& card = drag_->cardDrag())
        return card->pointerY - card->pointerStartY;
    if (const auto& group = drag_->groupDrag())
        return group->pointerY - group->pointerStartY;
    return 0;
}

QColor QmlListDrag::lineHue() const {
    return line_ ? QmlVidavTheme::color(line_->hue) : QColor();
}

QString QmlListDrag::captionText() const {
    return caption_ ? QString::fromStdString(caption_->text) : QString();
}

void QmlListDrag::reportFrames(const QVariantList& rows, double spacing) {
    MadeRows made;
    made.spacing = spacing;
    for (const QVariant& entry : rows) {
        const QVariantMap row = entry.toMap();
        made.frames[text(row.value("key").toString())] =
            DragRect{row.value("x").toDouble(), row.value("y").toDouble(), row.value("width").toDouble(),
                     row.value("height").toDouble()};
    }
    drag_->reportRows(std::move(made));
}

void QmlListDrag::setScrollView(QQuickItem* flickable) {
    surface_ = flickable ? std::make_shared<FlickableSurface>(flickable) : nullptr;
    drag_->scroll().setScrollView(surface_);
}

void QmlListDrag::cardMoved(const QString& sessionId, double startX, double startY, double x, double y) {
    drag_->cardDragChanged(text(sessionId), {startX, startY}, {x, y});
}

void QmlListDrag::cardReleased(const QString& sessionId) {
    drag_->cardDragEnded(text(sessionId));
}

void QmlListDrag::groupMoved(const QString& label, double startX, double startY, double x, double y) {
    drag_->groupDragChanged(text(label), {startX, startY}, {x, y});
}

void QmlListDrag::groupReleased(const QString& label) {
    drag_->groupDragEnded(text(label));
}

QVariantList QmlListDrag::cardMoves(const QString& sessionId) const {
    QVariantList moves;
    for (const auto& [name, delta] : {std::pair{"card_move_up", -1}, std::pair{"card_move_down", +1}})
        if (drag_->canMoveCard(text(sessionId), delta))
            moves.append(QVariantMap{{"name", QString::fromLatin1(name)},
                                     {"label", QString::fromStdString(L10n::shared()[name])}});
    return moves;
}

void QmlListDrag::moveCard(const QString& sessionId, int delta) {
    drag_->moveCard(text(sessionId), delta);
}

} // namespace vidav
