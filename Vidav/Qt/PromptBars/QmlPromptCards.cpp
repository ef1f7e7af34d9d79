#include "Vidav/Qt/PromptBars/QmlPromptCards.h"

#include "Vidav/AppState/JumpPresenter.h"
#include "Vidav/L10n/L10n.h"
#include "Vidav/PromptBars/ApprovalBar.h"
#include "Vidav/PromptBars/ApprovalToolDetail.h"
#include "Vidav/Qt/Creatures/MascotInputsMap.h"
#include "Vidav/Qt/Jump/QmlJumpFailureBanner.h"
#include "Vidav/Visibility/SoundManager.h"
#include "ZovirOrez/SessionList/SessionRest.h"
#include "ZovirOrez/Theme/ThemeColor.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>

namespace vidav {

namespace {

QString qText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

/// A session's name or title on one line: its line breaks (a prompt's first lines may hold several) and the
/// blanks around them become one space. The plates draw these in one-line texts, and a text of several
/// lines is not elided: it ran past the plate, cut off mid-letter with no ellipsis.
QString oneLine(const QString& text) {
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n\\v\\f\\x{2028}\\x{2029}]+\\s*"));
    QString line = text;
    return line.replace(breaks, QStringLiteral(" "));
}

QStringList qTexts(const std::optional<std::vector<std::string>>& texts) {
    QStringList list;
    if (texts)
        for (const std::string& text : *texts)
            list.append(QString::fromStdString(text));
    return list;
}

/// The fields a card is drawn from; a change of any other field leaves the card as it is.
QString queueText(const L10n& l10n, const std::string& key, int position, int total, const QString& name) {
    // Without a name the label has its own wording: a translation is never cut by hand.
    if (name.isEmpty())
        return QString::fromStdString(
            l10n.format(key + "_unnamed", {std::to_string(position), std::to_string(total)}));
    return QString::fromStdString(
        l10n.format(key, {std::to_string(position), std::to_string(total), name.toStdString()}));
}

QString nameOf(NamedEnum auto value) {
    const std::string_view name = rawValue(value);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

bool shapesTheCard(AppStateField field) {
    static const std::set<AppStateField> fields{AppStateField::surface,
                                                AppStateField::permissionQueue,
                                                AppStateField::questionQueue,
                                                AppStateField::sessions,
                                                AppStateField::sessionPaneNames,
                                                AppStateField::dismissedQuestionPromptIds,
                                                AppStateField::previewQuestionPayload,
                                                AppStateField::jumpFailures,
                                                AppStateField::codexCLIQuestions};
    return fields.contains(field);
}

/// The id of the card the plate builds for `approval` or `question`; empty for none.
QString shownCardId(const std::optional<ApprovalCardModel>& approval,
                    const std::optional<QuestionCardModel>& question) {
    if (approval)
        return QString::fromStdString(approval->promptId);
    if (question)
        return question->isPreview ? QStringLiteral("preview") : QString::fromStdString(question->promptId);
    return {};
}

} // namespace

QmlPromptCards::QmlPromptCards(PanelCardReads& reads, PanelPromptAnswers& prompts,
                               PanelArrangement& arrangement, PanelJumps& jumpRecords,
                               const CodexQuestionController* codexController, JumpPresenter* jumps,
                               QObject* parent)
    : QmlPromptCards(reads, prompts, arrangement, jumpRecords,
                     Setup{.codexController = codexController, .jumps = jumps}, parent) {}

QmlPromptCards::QmlPromptCards(PanelCardReads& reads, PanelPromptAnswers& prompts,
                               PanelArrangement& arrangement, PanelJumps& jumpRecords, Setup setup,
                               QObject* parent)
    : QObject(parent), reads_(reads), prompts_(prompts), arrangement_(arrangement), jumpRecords_(jumpRecords),
      setup_(std::move(setup)), l10n_(L10n::shared()) {
    if (!setup_.questionStates)
        setup_.questionStates = std::make_shared<QuestionBarStates>();
    // The plate's texts are 11 points.
    jumpFailure_ = std::make_unique<QmlJumpFailureBanner>(reads_, jumpRecords_, std::string(), 11);
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet& changes) {
        if (std::ranges::any_of(changes.fields, [&](AppStateField field) {
                return shapesTheCard(field) && (field != AppStateField::sessions || changes.changedCards());
            }))
            refresh();
    });
    // The plates' texts (queue label, detail rows, status lines) are looked up here: a language switch
    // redraws them.
    languageObserver_ = L10n::shared().addObserver([this] {
        Q_EMIT cardChanged();
        Q_EMIT questionStateChanged();
    });
    refresh();
}

QmlPromptCards::~QmlPromptCards() {
    ageRedraw_.cancel();
    plateJump_.reset();
    reads_.removeChangeObserver(observer_);
    L10n::shared().removeObserver(languageObserver_);
}

void QmlPromptCards::refresh() {
    const QString shownCard = cardId();
    std::optional<ApprovalCardModel> approval =
        PromptCards::approvalCard(reads_, prompts_, arrangement_.surface());
    // Without a controller of its own the plate reads the application's, once it runs.
    const CodexQuestionController* codex =
        setup_.codexController != nullptr ? setup_.codexController : prompts_.codexQuestionController();
    std::optional<QuestionCardModel> question = PromptCards::questionCard(
        reads_, prompts_, arrangement_, jumpRecords_, arrangement_.surface(), codex, setup_.jumps);
    // Said while the card that goes is still drawn as it was.
    if (!shownCard.isEmpty() && shownCardId(approval, question) != shownCard)
        Q_EMIT cardLeaving();
    approval_ = std::move(approval);
    question_ = std::move(question);
    // The plate that went takes its running jump check with it.
    const std::string shownApproval = approval_ ? approval_->promptId : std::string();
    if (shownApproval != plateJumpPromptId_) {
        plateJump_.reset();
        plateJumpPromptId_ = shownApproval;
        if (shakeOffset_ != 0) {
            shakeOffset_ = 0;
            Q_EMIT shakeOffsetChanged();
        }
    }
    jumpFailure_->setSessionId(shownApproval.empty() ? std::string() : approval_->sessionId);
    if (question_) {
        // A state made for this prompt puts its draft back once; one kept from an earlier build has it.
        questionState_ = setup_.questionStates->stateFor(*question_);
        questionState_->restoreDraft();
    } else {
        questionState_.reset();
    }
    std::optional<std::string> name;
    if (approval_)
        name = reads_.resolvedSessionName(approval_->sessionId);
    else if (question_)
        name = reads_.resolvedSessionName(arrangement_.surface().sessionId());
    sessionName_ = oneLine(qText(name));
    Q_EMIT cardChanged();
    Q_EMIT questionStateChanged();
    redrawAge();
}

QObject* QmlPromptCards::jumpFailure() const {
    return jumpFailure_.get();
}

void QmlPromptCards::redrawAge() {
    ageRedraw_.cancel();
    const auto askedAt =
        approval_ ? ApprovalBar::askedAt(approval_->promptId, approval_->session) : std::nullopt;
    const TimePoint now = setup_.now ? setup_.now() : std::chrono::system_clock::now();
    const QString text =
        askedAt ? QString::fromStdString(SessionRest::elapsedLabel(*askedAt, now)) : QString();
    if (text != ageText_) {
        ageText_ = text;
        Q_EMIT ageChanged();
    }
    if (askedAt && setup_.queue != nullptr)
        ageRedraw_ =
            setup_.queue->postAfter(ApprovalBar::nextAgeRedraw(*askedAt, now) - now, [this] { redrawAge(); });
}

QString QmlPromptCards::cardKind() const {
    if (approval_)
        return QStringLiteral("approval");
    if (question_)
        return QStringLiteral("question");
    return {};
}

QString QmlPromptCards::cardId() const {
    return shownCardId(approval_, question_);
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

void QmlPromptCards::jump() {
    if (const auto card = question_; card && card->onJump)
        card->onJump();
}

} // namespace vidav

namespace vidav {

QString QmlPromptCards::queueLabel() const {
    if (approval_)
        return queueText(l10n_, "approval_queue_label", approval_->queuePosition, approval_->queueTotal,
                         sessionName_);
    if (question_) {
        const QString name = question_->paneName && !question_->paneName->empty()
                                 ? oneLine(qText(question_->paneName))
                                 : sessionName_;
        return queueText(l10n_, "question_queue_label", question_->queuePosition, question_->queueTotal,
                         name);
    }
    return {};
}

QString QmlPromptCards::headline() const {
    return approval_ ? qText(ApprovalBar::askHeadline(approval_->tool, approval_->toolInput)) : QString();
}

bool QmlPromptCards::hasHeadline() const {
    return approval_ && ApprovalBar::askHeadline(approval_->tool, approval_->toolInput).has_value();
}

QString QmlPromptCards::serverName() const {
    return approval_ ? qText(ApprovalBar::serverName(approval_->toolInput)) : QString();
}

QVariantMap QmlPromptCards::plateMascot() const {
    const SessionSnapshot* session = approval_ && approval_->session ? &*approval_->session : nullptr;
    return mascotInputsMap(session, false,
                           session != nullptr ? std::optional(approval_->sessionId) : std::nullopt);
}

QString QmlPromptCards::captionTitle() const {
    return approval_ ? oneLine(qText(ApprovalBar::captionTitle(approval_->paneName, approval_->session)))
                     : QString();
}

QVariantList QmlPromptCards::detailRows() const {
    QVariantList list;
    if (!approval_)
        return list;
    const auto rows = ApprovalToolDetail::rows(
        approval_->tool, approval_->toolInput, 6,
        ApprovalBar::wellShowsDescription(approval_->tool, approval_->toolInput), l10n_["lines"]);
    for (const auto& row : rows)
        list.append(QVariantMap{{"kind", nameOf(row.kind)},
                                {"prefix", QString::fromStdString(row.prefix)},
                                {"text", QString::fromStdString(row.text)},
                                {"lineLimit", row.lineLimit.value_or(0)},
                                {"cutsAtHead", row.cutsAtHead}});
    return list;
}

QVariantList QmlPromptCards::approvalKeys() const {
    QVariantList list;
    if (!approval_)
        return list;
    static const InMemorySettingsBackend noSettings;
    const SettingsBackend& settings = setup_.settings != nullptr ? *setup_.settings : noSettings;
    for (const auto& key : ApprovalBar::keys(approval_->allowsPersistentApproval, settings))
        list.append(
            QVariantMap{{"answer", nameOf(key.answer)},
                        {"labelKey", QString::fromStdString(key.labelKey)},
                        {"hint", setup_.settings != nullptr ? QString::fromStdString(key.hint) : QString()},
                        {"primary", key.primary}});
    return list;
}

void QmlPromptCards::clickPlate() {
    const auto card = approval_;
    if (!card || setup_.jumps == nullptr || setup_.queue == nullptr)
        return;
    if (!plateJump_) {
        static const InMemorySettingsBackend noSettings;
        auto sounds = reads_.soundManager();
        PlateJump::Services services{*setup_.queue,
                                     reads_,
                                     arrangement_,
                                     jumpRecords_,
                                     *setup_.jumps,
                                     *sounds,
                                     reads_.terminalVisibility(),
                                     setup_.settings != nullptr ? *setup_.settings : noSettings,
                                     setup_.runProbe,
                                     setup_.reduceMotion};
        plateJump_ = std::make_unique<PlateJump>(std::move(services), [this](double offset) {
            shakeOffset_ = offset;
            Q_EMIT shakeOffsetChanged();
        });
    }
    plateJump_->click(card->session, card->sessionId);
}

void QmlPromptCards::pressApprovalKey(const QString& answer) {
    using Answer = ApprovalBar::Key::Answer;
    const auto pressed = enumFromRaw<Answer>(answer.toStdString());
    if (!pressed)
        return;
    switch (*pressed) {
    case Answer::deny:
        deny();
        break;
    case Answer::dismiss:
        dismiss();
        break;
    case Answer::allowOnce:
        allow();
        break;
    case Answer::always:
        alwaysAllow();
        break;
    }
}

QString QmlPromptCards::pageQuestion() const {
    return questionState_ ? QString::fromStdString(questionState_->questionText()) : QString();
}

QString QmlPromptCards::pageHeader() const {
    return questionState_ ? QString::fromStdString(questionState_->header()) : QString();
}

QString QmlPromptCards::pageCounter() const {
    return questionState_ ? QString::fromStdString(questionState_->pageCounter()) : QString();
}

QString QmlPromptCards::queueCounter() const {
    return questionState_ ? QString::fromStdString(questionState_->queueCounter()) : QString();
}

QVariantList QmlPromptCards::questionRows() const {
    QVariantList list;
    if (!questionState_)
        return list;
    for (const auto& row : questionState_->rows())
        list.append(QVariantMap{{"number", row.number},
                                {"label", QString::fromStdString(row.label)},
                                {"description", QString::fromStdString(row.description)},
                                {"isOn", row.isOn}});
    return list;
}

QString QmlPromptCards::answerText() const {
    return questionState_ ? QString::fromStdString(questionState_->text()) : QString();
}

QString QmlPromptCards::otherText() const {
    return questionState_ ? QString::fromStdString(questionState_->otherText()) : QString();
}

QVariantList QmlPromptCards::questionKeys() const {
    QVariantList list;
    if (!questionState_)
        return list;
    for (const auto& key : questionState_->keys()) {
        list.append(QVariantMap{{"action", nameOf(key.action)},
                                {"labelKey", QString::fromStdString(key.labelKey)},
                                {"primary", key.primary},
                                {"enabled", key.enabled}});
    }
    return list;
}

QString QmlPromptCards::statusKey() const {
    return questionState_ ? QString::fromStdString(questionState_->statusKey()) : QString();
}

void QmlPromptCards::onQuestionState(const std::function<void(QuestionBarState&)>& action) {
    // The state is held while its action runs: an answer may replace the card, and this adapter's pointer.
    if (const auto held = questionState_) {
        action(*held);
        Q_EMIT questionStateChanged();
    }
}

void QmlPromptCards::chooseRow(int number) {
    onQuestionState([number](QuestionBarState& bar) {
        if (number == -1)
            bar.chooseOther();
        else if (bar.isMultiSelect())
            bar.toggleOption(number - 1);
        else
            bar.chooseOption(number - 1);
    });
}

void QmlPromptCards::setAnswerText(const QString& text) {
    onQuestionState([&](QuestionBarState& bar) { bar.setText(text.toStdString()); });
}

void QmlPromptCards::setOtherText(const QString& text) {
    onQuestionState([&](QuestionBarState& bar) { bar.setOtherText(text.toStdString()); });
}

void QmlPromptCards::submitAnswerText() {
    onQuestionState([](QuestionBarState& bar) { bar.submitText(); });
}

void QmlPromptCards::submitOtherText() {
    onQuestionState([](QuestionBarState& bar) { bar.submitOther(); });
}

void QmlPromptCards::pressQuestionKey(const QString& action) {
    if (const auto key = enumFromRaw<QuestionBarState::KeyAction>(action.toStdString()))
        onQuestionState([key = *key](QuestionBarState& bar) { bar.press(key); });
}

void QmlPromptCards::setBoxFocus(bool answerBoxFocused, bool otherBoxFocused) {
    // Focus changes nothing the plate draws: no notice, so a box taking the focus as it shows does not redraw
    // it.
    if (const auto held = questionState_)
        held->setFocus(answerBoxFocused, otherBoxFocused);
}

} // namespace vidav
