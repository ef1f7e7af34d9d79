// The chip row for QML: the chips as a keyed list model (a chip's delegate, and the pointer's hover on it,
// survives the row changing around it), the density steps and the choice among them over the widths the view
// measures, the zone's flash and the archived door with its anchor and its rows. It hands taps and hovers to
// the list's controller and decides nothing.
#pragma once

#include "Vidav/Qt/Support/KeyedListModel.h"
#include "Vidav/SessionList/SessionListController.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace vidav {

class QmlArchivedSessions;

struct ChipValue {
    QString id;
    QVariantMap chip;
    static ChipValue from(const Chip& chip);
    bool operator==(const ChipValue&) const = default;
};

class QmlChipList final : public KeyedListModel<ChipValue, &ChipValue::id> {
    Q_OBJECT

public:
    enum Role { chipRole = Qt::UserRole + 1 };
    using KeyedListModel::KeyedListModel;
    void show(const std::vector<Chip>& chips);
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
};

class QmlChipRow final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChipRowModel)
    QML_UNCREATABLE("The panel view owns the chip row")

    /// The open list shows the row (not in completion-card mode, not on an empty list).
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    /// One map per chip (`chip`: id, kind, hoverKey, prefix, countText, suffix, on, enabled, selected,
    /// hovered, labelColor, help, tooltip, accessibleLabel, accessibleValue, accessibleHint, lamp*).
    Q_PROPERTY(QAbstractItemModel* chips READ chips CONSTANT)
    /// {tracking, rowSpacing, lampSpacing} per step, roomiest first.
    Q_PROPERTY(QVariantList rungs READ rungs CONSTANT)
    Q_PROPERTY(bool zonePulse READ zonePulse NOTIFY changed)
    Q_PROPERTY(bool doorOpen READ doorOpen NOTIFY changed)
    /// The archived button's last place in the row; an empty rectangle until it reported one.
    Q_PROPERTY(QRectF doorAnchor READ doorAnchor NOTIFY changed)
    /// The archived cards the door lists (`ArchivedSessionsModel`).
    Q_PROPERTY(QObject* archived READ archived CONSTANT)

public:
    QmlChipRow(SessionListController& list, VidavClock clock, QObject* parent = nullptr);
    ~QmlChipRow() override;

    bool shown() const { return list_.onScreen() && list_.frame().chipRow; }
    QAbstractItemModel* chips() const;
    QVariantList rungs() const;
    bool zonePulse() const { return list_.zonePulse(); }
    bool doorOpen() const { return list_.archivedDoorOpen(); }
    QRectF doorAnchor() const;
    QObject* archived() const;

    /// The index of the step to draw, given the row's ideal width at each step.
    Q_INVOKABLE int chooseRung(const QVariantList& idealWidths, double available) const;
    Q_INVOKABLE void press(const QString& id);
    Q_INVOKABLE void hover(const QString& hoverKey, bool inside);
    /// The popover was dismissed (a click outside) or its last row left.
    Q_INVOKABLE void closeDoor();
    Q_INVOKABLE void publishDoorAnchor(const QRectF& frame);

    /// The list ran or its view state changed. Off screen the chips stay as they were drawn, out of sight,
    /// so that the next appearance changes only what changed rather than making every chip again.
    void refresh();
    /// Off screen: takes in the chips the list will draw as it next appears
    /// (`SessionListController::prepare`).
    void showAhead(const SessionListFrame& frame);

Q_SIGNALS:
    void changed();

private:
    SessionListController& list_;
    std::unique_ptr<QmlChipList> chips_;
    std::unique_ptr<QmlArchivedSessions> archived_;
};

} // namespace vidav
