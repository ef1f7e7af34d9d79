#include "QmlCardLines.h"

#include "Vidav/Card/CardAskLines.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {

namespace {

QString lineText(const std::optional<std::string>& text) {
    return text ? QString::fromStdString(*text) : QString();
}

} // namespace

QmlCardLines::QmlCardLines(PanelCardReads& reads, PanelArrangement& arrangement, std::string sessionId,
                           QObject* parent)
    : QObject(parent), reads_(reads), arrangement_(arrangement), sessionId_(std::move(sessionId)) {
    shown_ = lines();
    // The hints follow more than the card's own record (a census carrier's jump, a child's ask): the lines
    // are read again on every change and told only when they moved.
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet&) { retell(); });
}

std::vector<QString> QmlCardLines::lines() const {
    return {askHeadline(),    codexHint(),       chatAppHint(),     showsChildTask() ? "1" : "",
            childTaskLabel(), childTaskDetail(), childTaskSpoken(), failureText(),
            failureMarkInk(), failureTextInk(),  serverWaitText(),  limitStallText()};
}

void QmlCardLines::retell() {
    std::vector<QString> now = lines();
    if (now == shown_)
        return;
    shown_ = std::move(now);
    Q_EMIT linesChanged();
}

QmlCardLines::~QmlCardLines() {
    reads_.removeChangeObserver(observer_);
}

const SessionSnapshot* QmlCardLines::card() const {
    const auto found = reads_.cards().find(sessionId_);
    return found == reads_.cards().end() ? nullptr : &found->second;
}

QString QmlCardLines::askHeadline() const {
    const auto* session = card();
    return session ? lineText(CardAskLines::askHeadline(*session)) : QString();
}

void QmlCardLines::setCodexPanelAnswers(bool answers) {
    if (answers == codexPanelAnswers_)
        return;
    codexPanelAnswers_ = answers;
    shown_ = lines();
    Q_EMIT linesChanged();
}

QString QmlCardLines::codexHint() const {
    const auto* session = card();
    if (!session || session->source != "codex")
        return {};
    const auto key =
        CardAskLines::codexAnswerHintKey(reads_.codexWaitIsAnsweredInChatGPT(sessionId_), codexPanelAnswers_);
    return key ? QString::fromStdString(L10n::shared()[*key]) : QString();
}

QString QmlCardLines::chatAppHint() const {
    const auto key = reads_.claudechatPermissionAnswerHintKey(sessionId_);
    return key ? QString::fromStdString(L10n::shared()[*key]) : QString();
}

bool QmlCardLines::showsChildTask() const {
    return reads_.childTaskWaitHintKey(sessionId_).has_value();
}

QString QmlCardLines::childTaskLabel() const {
    return QString::fromStdString(CardAskLines::childTaskLine(std::nullopt, L10n::shared()).label);
}

QString QmlCardLines::childTaskDetail() const {
    return lineText(
        CardAskLines::childTaskLine(reads_.childTaskWaitHintKey(sessionId_), L10n::shared()).detail);
}

QString QmlCardLines::childTaskSpoken() const {
    return QString::fromStdString(
        CardAskLines::childTaskLine(reads_.childTaskWaitHintKey(sessionId_), L10n::shared()).spoken);
}

std::optional<CardAskLines::FailureLine> QmlCardLines::failure() const {
    const auto* session = card();
    if (!session || !session->failure)
        return std::nullopt;
    const bool completion = arrangement_.surface().kind() == ZidizeSurface::Kind::completionCard &&
                            arrangement_.surface().sessionId() == sessionId_;
    return CardAskLines::failureLine(*session->failure, session->failureAcknowledged,
                                     session->status == AgentActivity::needsInput, completion);
}

QString QmlCardLines::failureText() const {
    const auto line = failure();
    return line ? QString::fromStdString(line->text) : QString();
}

QString QmlCardLines::failureMarkInk() const {
    const auto line = failure();
    return line ? QString::fromStdString(line->markInk) : QString();
}

QString QmlCardLines::failureTextInk() const {
    const auto line = failure();
    return line ? QString::fromStdString(line->textInk) : QString();
}

QString QmlCardLines::serverWaitText() const {
    const auto* session = card();
    return session && session->serverWait ? lineText(session->serverWait->sentence) : QString();
}

QString QmlCardLines::limitStallText() const {
    const auto* session = card();
    return session && session->limitStall ? QString::fromStdString(session->limitStall->sentence) : QString();
}

} // namespace vidav
