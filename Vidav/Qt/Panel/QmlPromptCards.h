// The approval or question card of the current surface as QML sees it: the card's fields as properties and
// its actions as invokables, re-read from the application state on each of its change notices.
#pragma once

#include "Vidav/AppState/AppState.h"
#include "Vidav/Panel/PromptCards.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vidav {

class JumpPresenter;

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

public:
    /// `codexController` and `jumps` may be null (no command-line question controller, no jump).
    explicit QmlPromptCards(AppState& state, const CodexQuestionController* codexController = nullptr,
                            JumpPresenter* jumps = nullptr, QObject* parent = nullptr);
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

    Q_INVOKABLE void allow();
    Q_INVOKABLE void alwaysAllow();
    Q_INVOKABLE void deny();
    /// Hides the shown card without answering it.
    Q_INVOKABLE void dismiss();
    Q_INVOKABLE void answer(const QString& text);
    /// `pairs`: a list of {question, answer} maps, one per question shown.
    Q_INVOKABLE void answerMulti(const QVariantList& pairs);
    Q_INVOKABLE void skip();
    Q_INVOKABLE void jump();
    Q_INVOKABLE void focusChanged(bool focused);
    /// `answers`: chosen answers by the question's position in decimal.
    Q_INVOKABLE void draftChanged(const QString& text, const QVariantMap& answers, int questionIndex);

    /// Re-reads the card from the state now (the state's change notices call it).
    void refresh();

signals:
    void cardChanged();

private:
    AppState& state_;
    const CodexQuestionController* codexController_;
    JumpPresenter* jumps_;
    AppState::ObserverId observer_;
    std::optional<ApprovalCardModel> approval_;
    std::optional<QuestionCardModel> question_;
    QString sessionName_;
};

} // namespace vidav
