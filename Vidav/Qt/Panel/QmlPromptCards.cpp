#include "Vidav/Qt/Panel/QmlPromptCards.h"

#include "ZovirOrez/Theme/ThemeColor.h"

#include <set>

namespace vidav {

namespace {

QString qText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

QStringList qTexts(const std::optional<std::vector<std::string>>& texts) {
    QStringList list;
    if (texts)
        for (const std::string& text : *texts)
            list.append(QString::fromStdString(text));
    return list;
}

/// The fields a card is drawn from; a change of any other field leaves the card as it is.
bool shapesTheCard(AppStateField field) {
    static const std::set<AppStateField> fields{AppStateField::surface,
                                                AppStateField::permissionQueue,
                                                AppStateField::questionQueue,
                                                AppStateField::sessions,
                                                AppStateField::sessionPaneNames,
                                                AppStateField::dismissedQuestionPromptIds,
                                                AppStateField::previewQuestionPayload};
    return fields.contains(field);
}

} // namespace

QmlPromptCards::QmlPromptCards(AppState& state, const CodexQuestionController* codexController,
                               JumpPresenter* jumps, QObject* parent)
    : QObject(parent), state_(state), codexController_(codexController), jumps_(jumps) {
    observer_ = state_.addObserver([this](AppStateField field) {
        if (shapesTheCard(field))
            refresh();
    });
    refresh();
}

QmlPromptCards::~QmlPromptCards() {
    state_.removeObserver(observer_);
}

void QmlPromptCards::refresh() {
    approval_ = PromptCards::approvalCard(state_, state_.surface());
    question_ = PromptCards::questionCard(state_, state_.surface(), codexController_, jumps_);
    std::optional<std::string> name;
    if (approval_)
        name = state_.resolvedSessionName(approval_->sessionId);
    else if (question_)
        name = state_.resolvedSessionName(state_.surface().sessionId());
    sessionName_ = qText(name);
    emit cardChanged();
}

QString QmlPromptCards::cardKind() const {
    if (approval_)
        return QStringLiteral("approval");
    if (question_)
        return QStringLiteral("question");
    return {};
}

QString QmlPromptCards::cardId() const {
    if (approval_)
        return QString::fromStdString(approval_->promptId);
    if (question_)
        return question_->isPreview ? QStringLiteral("preview") : QString::fromStdString(question_->promptId);
    return {};
}

int QmlPromptCards::queuePosition() const {
    return approval_ ? approval_->queuePosition : question_ ? question_->queuePosition : 0;
}

int QmlPromptCards::queueTotal() const {
    return approval_ ? approval_->queueTotal : question_ ? question_->queueTotal : 0;
}

QString QmlPromptCards::sessionName() const {
    return sessionName_;
}

QString QmlPromptCards::paneName() const {
    return qText(approval_ ? approval_->paneName : question_ ? question_->paneName : std::nullopt);
}

bool QmlPromptCards::isChildTaskAsk() const {
    return approval_ ? approval_->isChildTaskAsk : question_ && question_->isChildTaskAsk;
}

QString QmlPromptCards::tool() const {
    return approval_ ? QString::fromStdString(approval_->tool) : QString();
}

QString QmlPromptCards::toolInputText() const {
    return approval_ ? QString::fromStdString(PromptCards::toolInputText(approval_->toolInput)) : QString();
}

QString QmlPromptCards::question() const {
    return question_ ? QString::fromStdString(question_->question.question) : QString();
}

QString QmlPromptCards::header() const {
    return question_ ? qText(question_->question.header) : QString();
}

QStringList QmlPromptCards::options() const {
    return question_ ? qTexts(question_->question.options) : QStringList();
}

QStringList QmlPromptCards::descriptions() const {
    return question_ ? qTexts(question_->question.descriptions) : QStringList();
}

QVariantList QmlPromptCards::allQuestions() const {
    QVariantList list;
    if (!question_)
        return list;
    for (const AskUserQuestionItem& item : question_->allQuestions)
        list.append(QVariantMap{{"question", QString::fromStdString(item.payload.question)},
                                {"header", qText(item.payload.header)},
                                {"options", qTexts(item.payload.options)},
                                {"multiSelect", item.multiSelect}});
    return list;
}

QString QmlPromptCards::sessionSource() const {
    return question_ ? qText(question_->sessionSource) : QString();
}

QString QmlPromptCards::sessionContext() const {
    return question_ ? qText(question_->sessionContext) : QString();
}

QString QmlPromptCards::initialDraftText() const {
    return question_ ? QString::fromStdString(question_->initialDraft.text) : QString();
}

QColor QmlPromptCards::accent() const {
    const ThemeColor color = question_ ? question_->accent : ThemeColor{};
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

// Each action runs on a copy of the card: answering changes the state, whose notice may replace the card
// while its action still runs.

void QmlPromptCards::allow() {
    if (const auto card = approval_)
        card->onAllow();
}

void QmlPromptCards::alwaysAllow() {
    if (const auto card = approval_; card && card->allowsPersistentApproval)
        card->onAlwaysAllow();
}

void QmlPromptCards::deny() {
    if (const auto card = approval_)
        card->onDeny();
}

void QmlPromptCards::dismiss() {
    if (const auto card = approval_)
        card->onDismiss();
    else if (const auto asked = question_)
        asked->onDismiss();
}

void QmlPromptCards::answer(const QString& text) {
    if (const auto card = question_; card && card->answerEnabled)
        card->onAnswer(text.toStdString());
}

void QmlPromptCards::answerMulti(const QVariantList& pairs) {
    const auto card = question_;
    if (!card || !card->answerEnabled)
        return;
    StatusDriverAnswerPairs answers;
    for (const QVariant& pair : pairs) {
        const QVariantMap map = pair.toMap();
        answers.push_back(
            {map.value("question").toString().toStdString(), map.value("answer").toString().toStdString()});
    }
    card->onAnswerMulti(answers);
}

void QmlPromptCards::skip() {
    if (const auto card = question_)
        card->onSkip();
}

void QmlPromptCards::jump() {
    if (const auto card = question_; card && card->onJump)
        card->onJump();
}

void QmlPromptCards::focusChanged(bool focused) {
    if (const auto card = question_)
        card->onFocusChanged(focused);
}

void QmlPromptCards::draftChanged(const QString& text, const QVariantMap& answers, int questionIndex) {
    const auto card = question_;
    if (!card)
        return;
    PromptDraft draft;
    draft.text = text.toStdString();
    for (auto answer = answers.begin(); answer != answers.end(); ++answer)
        draft.answers[answer.key().toStdString()] = answer.value().toString().toStdString();
    draft.questionIndex = questionIndex;
    card->onDraftChanged(draft);
}

} // namespace vidav
