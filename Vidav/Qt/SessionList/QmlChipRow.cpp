#include "Vidav/Qt/SessionList/QmlChipRow.h"

#include "Vidav/Qt/CardControls/QmlArchivedSessions.h"
#include "Vidav/Qt/Theme/QmlVidavTheme.h"

#include <QColor>

namespace vidav {

namespace {

QString chipText(const std::string& text) {
    return QString::fromStdString(text);
}

QColor chipColourOr(const std::optional<ThemeColor>& colour) {
    return colour ? QmlVidavTheme::color(*colour) : QColor(Qt::transparent);
}

QString chipKindName(ChipKind kind) {
    switch (kind) {
    case ChipKind::needsYou:
        return QStringLiteral("needsYou");
    case ChipKind::bucket:
        return QStringLiteral("bucket");
    case ChipKind::priority:
        return QStringLiteral("priority");
    case ChipKind::archived:
        break;
    }
    return QStringLiteral("archived");
}

} // namespace

ChipValue ChipValue::from(const Chip& chip) {
    ChipValue value;
    value.id = chipText(chip.id);
    value.chip = {
        {"id", value.id},
        {"kind", chipKindName(chip.kind)},
        {"hoverKey", chipText(chip.hoverKey)},
        {"prefix", chipText(chip.prefix)},
        {"countText", chipText(chip.countText)},
        {"suffix", chipText(chip.suffix)},
        {"count", chip.count},
        {"on", chip.on},
        {"enabled", chip.enabled},
        {"selected", chip.selected},
        {"hovered", chip.hovered},
        {"labelColor", QmlVidavTheme::color(chip.labelColor)},
        {"help", chipText(chip.help)},
        {"tooltip", chipText(chip.tooltip)},
        {"accessibleLabel", chipText(chip.accessibleLabel)},
        {"accessibleValue", chipText(chip.countText)},
        {"accessibleHint", chipText(chip.accessibleHint)},
        {"lampShown", chip.lamp.shown},
        {"lampLit", chip.lamp.lit},
        {"lampFill", chipColourOr(chip.lamp.fill)},
        {"lampRing", chipColourOr(chip.lamp.ring)},
        {"lampGlow", chipColourOr(chip.lamp.glow)},
    };
    return value;
}

void QmlChipList::show(const std::vector<Chip>& chips) {
    std::vector<ChipValue> values;
    values.reserve(chips.size());
    for (const Chip& chip : chips)
        values.push_back(ChipValue::from(chip));
    std::vector<const ChipValue*> wanted;
    for (const ChipValue& value : values)
        wanted.push_back(&value);
    apply(wanted);
}

QVariant QmlChipList::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || role != chipRole)
        return {};
    return rows_[static_cast<std::size_t>(index.row())].chip;
}

QHash<int, QByteArray> QmlChipList::roleNames() const {
    return {{chipRole, "chip"}};
}

QmlChipRow::QmlChipRow(SessionListController& list, VidavClock clock, QObject* parent)
    : QObject(parent), list_(list), chips_(std::make_unique<QmlChipList>()),
      archived_(std::make_unique<QmlArchivedSessions>(list.reads(), list.actions(), std::move(clock))) {
    connect(archived_.get(), &QmlArchivedSessions::lastRowLeft, this, &QmlChipRow::closeDoor);
    refresh();
}

QmlChipRow::~QmlChipRow() = default;

QAbstractItemModel* QmlChipRow::chips() const {
    return chips_.get();
}

QObject* QmlChipRow::archived() const {
    return archived_.get();
}

QVariantList QmlChipRow::rungs() const {
    QVariantList rungs;
    for (const ChipRowRung& rung : ChipRowRung::rungs)
        rungs.append(QVariantMap{{"tracking", rung.tracking()},
                                 {"rowSpacing", rung.rowSpacing},
                                 {"lampSpacing", rung.lampSpacing}});
    return rungs;
}

QRectF QmlChipRow::doorAnchor() const {
    const auto anchor = list_.archivedDoorAnchor();
    return anchor ? QRectF(anchor->x, anchor->y, anchor->width, anchor->height) : QRectF();
}

int QmlChipRow::chooseRung(const QVariantList& idealWidths, double available) const {
    std::vector<double> widths;
    for (const QVariant& width : idealWidths)
        widths.push_back(width.toDouble());
    return static_cast<int>(ChipRowRung::choose(widths, available));
}

void QmlChipRow::press(const QString& id) {
    list_.pressChip(id.toStdString());
}

void QmlChipRow::hover(const QString& hoverKey, bool inside) {
    list_.hoverChip(hoverKey.toStdString(), inside);
}

void QmlChipRow::closeDoor() {
    list_.setArchivedDoorOpen(false);
}

void QmlChipRow::publishDoorAnchor(const QRectF& frame) {
    const auto before = list_.archivedDoorAnchor();
    list_.publishArchivedDoorAnchor({frame.x(), frame.y(), frame.width(), frame.height()});
    if (list_.archivedDoorAnchor() != before)
        Q_EMIT changed();
}

void QmlChipRow::refresh() {
    if (list_.onScreen())
        chips_->show(shown() ? list_.frame().chips : std::vector<Chip>{});
    Q_EMIT changed();
}

void QmlChipRow::showAhead(const SessionListFrame& frame) {
    if (!list_.onScreen() && frame.chipRow)
        chips_->show(frame.chips);
}

} // namespace vidav
