// One session card for QML: the card's presentation as plain values (converted here, decided by
// `CardPresenter`), its controls and menu, and the dwell zone that tells the conversation centre when the
// pointer rests on the card. The panel's view model keeps one per card and hands it a new presentation after
// each refresh; the card is told only when the presentation changed.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/Card/CardDwellZone.h"
#include "Vidav/Card/CardPresenter.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <string>

namespace vidav {

class ConversationPreviewCenter;
class CreatureCast;
class L10n;
class QmlContextMenuSource;
class QmlSessionCardActions;

class QmlSessionCard final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SessionCardModel)
    QML_UNCREATABLE("The panel's view model makes one per card")
    Q_PROPERTY(QString sessionId READ sessionId CONSTANT)
    /// The presentation: frame, identity, metaRun, controls, rows, conversation, strips, rail, account and
    /// accessibility (see `CardPresenter`).
    Q_PROPERTY(QVariantMap card READ card NOTIFY cardChanged)
    Q_PROPERTY(QObject* actions READ actions CONSTANT)
    Q_PROPERTY(QObject* menu READ menu CONSTANT)

public:
    struct Services {
        AppState& state;
        SettingsBackend& defaults;
        const L10n& l10n;
        ConversationPreviewCenter& wells;
        CreatureCast& cast;
        VidavClock clock;
    };

    QmlSessionCard(Services services, std::string sessionId, QObject* parent = nullptr);
    ~QmlSessionCard() override;

    /// Takes the presentation made at the last refresh; tells QML only when it differs.
    void present(CardPresentation presentation, const CardSettings& settings);
    const CardPresentation& presentation() const { return presentation_; }

    QString sessionId() const { return QString::fromStdString(sessionId_); }
    QVariantMap card() const { return card_; }
    QObject* actions() const;
    QObject* menu() const;

    /// The frame of a dwell piece ("lane", "row", "run" or "well") in the card's coordinates.
    Q_INVOKABLE void setDwellFrame(const QString& piece, const QRectF& frame);
    /// The pointer moved inside the card, or left it.
    Q_INVOKABLE void dwellMoved(double x, double y, bool groupDragActive = false);
    Q_INVOKABLE void dwellEnded();
    /// Runs the accessibility action of that name (its localisation key); false for one the card does not
    /// offer now. The jump is the card's own click, which the card is told of through `jumpRequested`.
    Q_INVOKABLE bool performAccessibilityAction(const QString& name);
    /// The names and labels of the actions offered now, in order: [{name, label}].
    Q_INVOKABLE QVariantList accessibilityActions() const;

signals:
    void cardChanged();
    void jumpRequested();

private:
    Services services_;
    std::string sessionId_;
    CardPresentation presentation_;
    CardSettings settings_;
    bool presented_ = false;
    QVariantMap card_;
    std::unique_ptr<QmlSessionCardActions> actions_;
    std::unique_ptr<QmlContextMenuSource> menu_;
    CardDwellZone dwell_;
};

/// The card's inputs as the state knows them now, beside the list's flags.
CardInputs cardInputsFromState(const AppState& state, const std::string& sessionId,
                               const SessionSnapshot& card, bool wellOpen);

} // namespace vidav
