// The approval or question card of the current surface as QML sees it: the card's fields as properties and
// its actions as invokables, re-read from the application state on each of its change notices.
#pragma once

#include "Vidav/AppState/PanelArrangement.h"
#include "Vidav/AppState/PanelCardReads.h"
#include "Vidav/AppState/PanelJumps.h"
#include "Vidav/AppState/PanelPromptAnswers.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/PromptBars/PlateJump.h"
#include "Vidav/PromptBars/PromptCards.h"
#include "Vidav/PromptBars/QuestionBarState.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace vidav {

class JumpPresenter;
class QmlJumpFailureBanner;

/// A thin adapter over `PromptCards`; it decides nothing. Every action goes to the card built at the last
/// refresh, which names its prompt, so a click answers the request the person saw.
class QmlPromptCards final : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PromptCardsModel)
    QML_UNCREATABLE("The panel owns its prompt cards")
    /// "approval", "question" or "" when the surface shows no card.
    Q_PROPERTY(QString cardKind READ cardKind NOTIFY cardChanged)
    /// The card's identity: its prompt id ("preview" for the settings sample); a new one is a new card.
    Q_PROPERTY(QString cardId READ cardId NOTIFY cardChanged)
    Q_PROPERTY(int queuePosition READ queuePosition NOTIFY cardChanged)
    Q_PROPERTY(int queueTotal READ queueTotal NOTIFY cardChanged)
    Q_PROPERTY(QString sessionName READ sessionName NOTIFY cardChanged)
    Q_PROPERTY(QString paneName READ paneName NOTIFY cardChanged)
    Q_PROPERTY(bool isChildTaskAsk READ isChildTaskAsk NOTIFY cardChanged)
    // The approval card.
    Q_PROPERTY(QString tool READ tool NOTIFY cardChanged)
    Q_PROPERTY(QString toolInputText READ toolInputText NOTIFY cardChanged)
    Q_PROPERTY(bool allowsPersistentApproval READ allowsPersistentApproval NOTIFY cardChanged)
    Q_PROPERTY(bool persistenceFailed READ persistenceFailed NOTIFY cardChanged)
    // The question card.
    Q_PROPERTY(QString question READ question NOTIFY cardChanged)
    Q_PROPERTY(QString header READ header NOTIFY cardChanged)
    Q_PROPERTY(QStringList options READ options NOTIFY cardChanged)
    Q_PROPERTY(QStringList descriptions READ descriptions NOTIFY cardChanged)
    /// Each question of a multi-question ask: {question, header, options, multiSelect}.
    Q_PROPERTY(QVariantList allQuestions READ allQuestions NOTIFY cardChanged)
    Q_PROPERTY(QString sessionSource READ sessionSource NOTIFY cardChanged)
    Q_PROPERTY(QString sessionContext READ sessionContext NOTIFY cardChanged)
    Q_PROPERTY(QString initialDraftText READ initialDraftText NOTIFY cardChanged)
    Q_PROPERTY(bool isPreview READ isPreview NOTIFY cardChanged)
    Q_PROPERTY(bool answerEnabled READ answerEnabled NOTIFY cardChanged)
    Q_PROPERTY(bool returnToCodex READ returnToCodex NOTIFY cardChanged)
    Q_PROPERTY(bool answerInChatGPT READ answerInChatGPT NOTIFY cardChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY cardChanged)
    Q_PROPERTY(bool deliveryUncertain READ deliveryUncertain NOTIFY cardChanged)
    Q_PROPERTY(bool backgroundNote READ backgroundNote NOTIFY cardChanged)
    Q_PROPERTY(bool canJump READ canJump NOTIFY cardChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY cardChanged)
    /// "Approval 1/2: name", or without a name its own wording.
    Q_PROPERTY(QString queueLabel READ queueLabel NOTIFY cardChanged)
    // The permission plate's derived texts.
    Q_PROPERTY(QString headline READ headline NOTIFY cardChanged)
    Q_PROPERTY(bool hasHeadline READ hasHeadline NOTIFY cardChanged)
    Q_PROPERTY(QString serverName READ serverName NOTIFY cardChanged)
    Q_PROPERTY(QString captionTitle READ captionTitle NOTIFY cardChanged)
    /// The asking session's agent for its mascot; empty when the session is not held.
    Q_PROPERTY(QString plateSource READ plateSource NOTIFY cardChanged)
    /// The creature gutter's mascot inputs from the asking session: {status, overlay, sessionKey,
    /// projectKey, paneKey}.
    Q_PROPERTY(QVariantMap plateMascot READ plateMascot NOTIFY cardChanged)
    /// The age of the ask ("1m"), redrawn every 30 s from the ask; empty without one.
    Q_PROPERTY(QString ageText READ ageText NOTIFY ageChanged)
    /// The request well's rows: {kind, prefix, text, lineLimit (0 for none), cutsAtHead}.
    Q_PROPERTY(QVariantList detailRows READ detailRows NOTIFY cardChanged)
    /// The answer keys in order: {answer, labelKey, hint, primary}.
    Q_PROPERTY(QVariantList approvalKeys READ approvalKeys NOTIFY cardChanged)
    /// The banner of the asking session's last failed jump, at the plate's size.
    Q_PROPERTY(QObject* jumpFailure READ jumpFailure CONSTANT)
    /// The plate's sideways offset while it shakes after a failed jump.
    Q_PROPERTY(double shakeOffset READ shakeOffset NOTIFY shakeOffsetChanged)
    // The question plate's state: its page, rows, boxes and keys.
    Q_PROPERTY(QString pageQuestion READ pageQuestion NOTIFY questionStateChanged)
    Q_PROPERTY(QString pageHeader READ pageHeader NOTIFY questionStateChanged)
    Q_PROPERTY(QString pageCounter READ pageCounter NOTIFY questionStateChanged)
    Q_PROPERTY(QString queueCounter READ queueCounter NOTIFY questionStateChanged)
    Q_PROPERTY(int page READ page NOTIFY questionStateChanged)
    Q_PROPERTY(bool multiSelect READ multiSelect NOTIFY questionStateChanged)
    Q_PROPERTY(bool secret READ secret NOTIFY questionStateChanged)
    Q_PROPERTY(bool gateOpen READ gateOpen NOTIFY questionStateChanged)
    /// {number, label, description, isOn}; number -1 is the Other row.
    Q_PROPERTY(QVariantList questionRows READ questionRows NOTIFY questionStateChanged)
    Q_PROPERTY(bool showsAnswerBox READ showsAnswerBox NOTIFY questionStateChanged)
    Q_PROPERTY(bool showsOtherBox READ showsOtherBox NOTIFY questionStateChanged)
    Q_PROPERTY(QString answerText READ answerText NOTIFY questionStateChanged)
    Q_PROPERTY(QString otherText READ otherText NOTIFY questionStateChanged)
    /// {action, labelKey, primary, enabled}.
    Q_PROPERTY(QVariantList questionKeys READ questionKeys NOTIFY questionStateChanged)
    /// The localisation key of the delivery status line; empty for none.
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY questionStateChanged)
    Q_PROPERTY(bool hasStatusLine READ hasStatusLine NOTIFY cardChanged)

public:
    /// What the plates work with besides the state; every member may be left out.
    struct Setup {
        /// Absent: the application state's command-line question controller, when one runs.
        const CodexQuestionController* codexController = nullptr;
        /// No jump without it.
        JumpPresenter* jumps = nullptr;
        /// The age's redraws and the jump's checks run on it; without it the age is drawn once.
        MainQueue* queue = nullptr;
        /// The shortcut hints and the jump's collapse setting; without it no hints and no check.
        const SettingsBackend* settings = nullptr;
        /// The question plate's state, kept across the panel's rebuilds; a private one when absent.
        std::shared_ptr<QuestionBarStates> questionStates;
        PlateJump::ProbeRunner runProbe;
        std::function<bool()> reduceMotion;
        std::function<TimePoint()> now;
    };

    /// `codexController` and `jumps` may be null (no command-line question controller, no jump).
    explicit QmlPromptCards(PanelCardReads& reads, PanelPromptAnswers& prompts, PanelArrangement& arrangement,
                            PanelJumps& jumpRecords, const CodexQuestionController* codexController = nullptr,
                            JumpPresenter* jumps = nullptr, QObject* parent = nullptr);
    QmlPromptCards(PanelCardReads& reads, PanelPromptAnswers& prompts, PanelArrangement& arrangement,
                   PanelJumps& jumpRecords, Setup setup, QObject* parent = nullptr);
    ~QmlPromptCards() override;

    QString cardKind() const;
    QString cardId() const;
    int queuePosition() const;
    int queueTotal() const;
    QString sessionName() const;
    QString paneName() const;
    bool isChildTaskAsk() const;
    QString tool() const;
    QString toolInputText() const;
    bool allowsPersistentApproval() const { return approval_ && approval_->allowsPersistentApproval; }
    bool persistenceFailed() const { return approval_ && approval_->persistenceFailed; }
    QString question() const;
    QString header() const;
    QStringList options() const;
    QStringList descriptions() const;
    QVariantList allQuestions() const;
    QString sessionSource() const;
    QString sessionContext() const;
    QString initialDraftText() const;
    bool isPreview() const { return question_ && question_->isPreview; }
    bool answerEnabled() const { return question_ && question_->answerEnabled; }
    bool returnToCodex() const { return question_ && question_->returnToCodex; }
    bool answerInChatGPT() const { return question_ && question_->answerInChatGPT; }
    bool isSubmitting() const { return question_ && question_->isSubmitting; }
    bool deliveryUncertain() const { return question_ && question_->deliveryUncertain; }
    bool backgroundNote() const { return question_ && question_->backgroundNote; }
    bool canJump() const { return question_ && static_cast<bool>(question_->onJump); }
    QColor accent() const;
    QString queueLabel() const;
    QString headline() const;
    bool hasHeadline() const;
    QString serverName() const;
    QString captionTitle() const;
    QString plateSource() const {
        return approval_ && approval_->session ? QString::fromStdString(approval_->session->source)
                                               : QString();
    }
    QVariantMap plateMascot() const;
    QString ageText() const { return ageText_; }
    QVariantList detailRows() const;
    QVariantList approvalKeys() const;
    double shakeOffset() const { return shakeOffset_; }
    QObject* jumpFailure() const;
    QString pageQuestion() const;
    QString pageHeader() const;
    QString pageCounter() const;
    QString queueCounter() const;
    int page() const { return questionState_ ? questionState_->page() : 0; }
    bool multiSelect() const { return questionState_ && questionState_->isMultiSelect(); }
    bool secret() const { return questionState_ && questionState_->isSecret(); }
    bool gateOpen() const { return questionState_ && questionState_->gateOpen(); }
    QVariantList questionRows() const;
    bool showsAnswerBox() const { return questionState_ && questionState_->showsAnswerBox(); }
    bool showsOtherBox() const { return questionState_ && questionState_->showsOtherBox(); }
    QString answerText() const;
    QString otherText() const;
    QVariantList questionKeys() const;
    QString statusKey() const;
    bool hasStatusLine() const { return question_ && question_->returnToCodex; }

    /// A click on the permission plate's body: jump to the session's terminal.
    Q_INVOKABLE void clickPlate();
    /// One of the permission plate's keys, by its `answer` ("deny", "dismiss", "allowOnce", "always").
    Q_INVOKABLE void pressApprovalKey(const QString& answer);
    /// A row of the question plate by its number (from 1; -1 for Other).
    Q_INVOKABLE void chooseRow(int number);
    Q_INVOKABLE void setAnswerText(const QString& text);
    Q_INVOKABLE void setOtherText(const QString& text);
    Q_INVOKABLE void submitAnswerText();
    Q_INVOKABLE void submitOtherText();
    /// One of the question plate's keys, by its `action` ("back", "deny", "submit", …).
    Q_INVOKABLE void pressQuestionKey(const QString& action);
    Q_INVOKABLE void setBoxFocus(bool answerBoxFocused, bool otherBoxFocused);

    Q_INVOKABLE void allow();
    Q_INVOKABLE void alwaysAllow();
    Q_INVOKABLE void deny();
    /// Hides the shown card without answering it.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void answer(const QString& text);
    Q_INVOKABLE void jump();

    /// Re-reads the card from the state now (the state's change notices call it).
    void refresh();

Q_SIGNALS:
    void cardChanged();
    /// The card shown is about to give way to another or to none: emitted before anything it draws changes.
    void cardLeaving();
    void ageChanged();
    void shakeOffsetChanged();
    void questionStateChanged();

private:
    /// Runs a question plate action, then tells the view (the action may have replaced the card meanwhile).
    void onQuestionState(const std::function<void(QuestionBarState&)>& action);
    void redrawAge();

    PanelCardReads& reads_;
    PanelPromptAnswers& prompts_;
    PanelArrangement& arrangement_;
    PanelJumps& jumpRecords_;
    Setup setup_;
    const L10n& l10n_;
    PanelCardReads::ObserverId observer_;
    L10n::ObserverID languageObserver_;
    std::optional<ApprovalCardModel> approval_;
    std::optional<QuestionCardModel> question_;
    std::shared_ptr<QuestionBarState> questionState_;
    std::unique_ptr<PlateJump> plateJump_;
    std::unique_ptr<QmlJumpFailureBanner> jumpFailure_;
    std::string plateJumpPromptId_;
    QString sessionName_;
    QString ageText_;
    CancelHandle ageRedraw_;
    double shakeOffset_ = 0;
};

} // namespace vidav
