// One session card for QML: the card's presentation as plain values (converted here, decided by
// `CardPresenter`), its controls and menu, and the dwell zone that tells the conversation centre when the
// pointer rests on the card. The panel's view model keeps one per card and hands it a new presentation after
// each refresh; the card is told only when the presentation changed.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardActions.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/AppState/PanelPromptAnswers.h"
#include "Vidav/Card/CardDwellZone.h"
#include "Vidav/Card/CardPresenter.h"
#include "Vidav/PromptBars/PlateJump.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <set>
#include <string>

namespace vidav {

class ConversationPreviewCenter;
class CreatureCast;
class JumpPresenter;
class L10n;
class QmlCardLines;
class QmlClaudeAgentListCaption;
class QmlContextMenuSource;
class QmlInlinePermission;
class QmlJumpFailureBanner;
class QmlManualDoneTick;
class QmlRenamePopover;
class QmlSessionCardActions;
class SessionCardClick;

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
    /// The pieces the card places in its seats, one each per card.
    Q_PROPERTY(QObject* permission READ permission CONSTANT)
    Q_PROPERTY(QObject* lines READ lines CONSTANT)
    Q_PROPERTY(QObject* agentListCaption READ agentListCaption CONSTANT)
    Q_PROPERTY(QObject* tick READ tick CONSTANT)
    Q_PROPERTY(QObject* rename READ rename CONSTANT)
    /// The banner of the card's last failed jump, at the card's type size.
    Q_PROPERTY(QObject* jumpFailure READ jumpFailure CONSTANT)
    /// The sideways shake of a jump that did not land (pixels; 0 at rest).
    Q_PROPERTY(double shakeOffset READ shakeOffset NOTIFY shakeOffsetChanged)

public:
    struct Services {
        /// Every role of the state, as the parts the card builds and its own menu use each: the cards read by
        /// every part, the prompt answers by the inline request and the controls' keys, the card actions by
        /// the controls, the click, the tick, the rename and the menu, the arrangement by the lines, the pin,
        /// the rename, the menu and the jump, the jump records by the controls, the click, the jump and its
        /// failure banner.
        PanelCardReads& reads;
        PanelPromptAnswers& prompts;
        PanelCardActions& cardActions;
        PanelArrangement& arrangement;
        PanelJumps& jumpRecords;
        SettingsBackend& defaults;
        const L10n& l10n;
        ConversationPreviewCenter& wells;
        CreatureCast& cast;
        VidavClock clock;
        /// Where a click jumps and how the jump is checked; without `jumps` a click only acknowledges.
        MainQueue* queue = nullptr;
        JumpPresenter* jumps = nullptr;
        PlateJump::ProbeRunner runProbe = {};
        std::function<bool()> reduceMotion = {};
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
    QObject* permission() const;
    QObject* lines() const;
    QObject* agentListCaption() const;
    QObject* tick() const;
    QObject* rename() const;
    QObject* jumpFailure() const;
    /// The card's failed-jump banner is up or still fading out: its row stays until it has faded.
    bool jumpFailureShowing() const;
    double shakeOffset() const { return shakeOffset_; }

    /// A left click on the card's face; `groupDragActive` and `cardDropLatchRaised` are the list's. The
    /// accessible jump action clicks the same way.
    Q_INVOKABLE void click(bool groupDragActive = false, bool cardDropLatchRaised = false);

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

Q_SIGNALS:
    void cardChanged();
    void jumpRequested();
    void shakeOffsetChanged();
    /// The failed-jump banner has faded out since its failure went: the card is to be presented again.
    void jumpFailureFaded();

private:
    Services services_;
    std::string sessionId_;
    CardPresentation presentation_;
    CardSettings settings_;
    bool presented_ = false;
    QVariantMap card_;
    /// The mascot view's inputs from the session: {status, overlay, sessionKey, projectKey, paneKey}.
    QVariantMap mascot_;
    std::unique_ptr<QmlSessionCardActions> actions_;
    std::unique_ptr<QmlContextMenuSource> menu_;
    CardDwellZone dwell_;
    std::unique_ptr<QmlInlinePermission> permission_;
    std::unique_ptr<QmlCardLines> lines_;
    std::unique_ptr<QmlClaudeAgentListCaption> agentListCaption_;
    std::unique_ptr<QmlManualDoneTick> tick_;
    std::unique_ptr<QmlRenamePopover> rename_;
    std::unique_ptr<QmlJumpFailureBanner> jumpFailure_;
    std::unique_ptr<PlateJump> jump_;
    std::unique_ptr<SessionCardClick> click_;
    double shakeOffset_ = 0;
};

/// The card's inputs as the state knows them now, beside the list's flags. `askingIds`, when given, holds the
/// session of every queued permission, found once for many cards.
CardInputs cardInputsFromState(const PanelCardReads& reads, const PanelPromptAnswers& prompts,
                               const PanelArrangement& arrangement, const PanelJumps& jumps,
                               const std::string& sessionId, bool wellOpen,
                               const std::set<std::string>* askingIds = nullptr);

/// The session of every queued permission request.
std::set<std::string> permissionSessionIds(const PanelPromptAnswers& prompts);

} // namespace vidav
