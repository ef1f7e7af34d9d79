// The list's drag and drop for QML: the rows the list made report where they are drawn, the cards' and heads'
// drag handlers hand over the pointer, and the list draws the lift, the drop line and the caption from here.
// The list's own flickable is the surface the auto-scroll moves.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QQuickItem;

namespace vidav {

class ConversationPreviewCenter;
class MainQueue;
class PanelTooltipCenter;
class SessionListController;
class SessionListDrag;
class SettingsBackend;
class DragScrollSurface;
struct DropLine;
struct DragCaptionPlacement;
struct ListRow;

class QmlListDrag final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SessionListDrag)
    QML_UNCREATABLE("The panel view owns the list's drags")

    /// Any drag is live: cards ignore hover and clicks.
    Q_PROPERTY(bool active READ active NOTIFY changed)
    /// The dragged card's session id, or the dragged group's label; empty without a drag.
    Q_PROPERTY(QString cardId READ cardId NOTIFY changed)
    Q_PROPERTY(QString groupLabel READ groupLabel NOTIFY changed)
    /// How far the dragged card or head is drawn from its place.
    Q_PROPERTY(double lift READ lift NOTIFY changed)
    Q_PROPERTY(bool lineShown READ lineShown NOTIFY changed)
    Q_PROPERTY(QColor lineHue READ lineHue NOTIFY changed)
    Q_PROPERTY(double lineInset READ lineInset NOTIFY changed)
    Q_PROPERTY(double lineY READ lineY NOTIFY changed)
    Q_PROPERTY(int lineSlot READ lineSlot NOTIFY changed)
    Q_PROPERTY(QString captionText READ captionText NOTIFY changed)
    Q_PROPERTY(double captionY READ captionY NOTIFY changed)
    /// A card was just dropped: the click the drop's mouse-up makes opens nothing.
    Q_PROPERTY(bool latchRaised READ latchRaised NOTIFY changed)

public:
    QmlListDrag(SessionListController& list, MainQueue& queue, SettingsBackend& settings,
                ConversationPreviewCenter& wells, PanelTooltipCenter& tooltips, QObject* parent = nullptr);
    ~QmlListDrag() override;

    SessionListDrag& model() { return *drag_; }

    /// After each redraw of the list, and when it leaves the screen.
    void listRedrawn();
    void listGone();
    /// The moves a group's head offers assistive technologies now, as text keys.
    std::vector<std::string> moves(const ListRow& row) const;
    void moveGroup(const std::string& label, int delta);

    bool active() const;
    QString cardId() const;
    QString groupLabel() const;
    double lift() const;
    bool lineShown() const;
    QColor lineHue() const;
    double lineInset() const;
    double lineY() const;
    int lineSlot() const;
    QString captionText() const;
    double captionY() const;
    bool latchRaised() const;

    /// Where the rows the list made are drawn, in the list's content coordinates: {key (the row's), x, y,
    /// width, height} per row; the list's spacing between rows.
    Q_INVOKABLE void reportFrames(const QVariantList& rows, double spacing);
    /// The flickable whose content the frames are measured in; held weakly.
    Q_INVOKABLE void setScrollView(QQuickItem* flickable);
    Q_INVOKABLE void cardMoved(const QString& sessionId, double startX, double startY, double x, double y);
    Q_INVOKABLE void cardReleased(const QString& sessionId);
    Q_INVOKABLE void groupMoved(const QString& label, double startX, double startY, double x, double y);
    Q_INVOKABLE void groupReleased(const QString& label);

    /// The card's moves as {name, label} each: "card_move_up", "card_move_down", as far as it can move.
    Q_INVOKABLE QVariantList cardMoves(const QString& sessionId) const;
    Q_INVOKABLE void moveCard(const QString& sessionId, int delta);

Q_SIGNALS:
    void changed();

private:
    void refresh();

    std::unique_ptr<SessionListDrag> drag_;
    std::shared_ptr<DragScrollSurface> surface_;
    std::unique_ptr<DropLine> line_;
    std::unique_ptr<DragCaptionPlacement> caption_;
};

} // namespace vidav
