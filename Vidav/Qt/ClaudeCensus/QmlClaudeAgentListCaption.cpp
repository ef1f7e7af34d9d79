#include "QmlClaudeAgentListCaption.h"

#include "Vidav/ClaudeCensus/ClaudeAgentListCaption.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {

QmlClaudeAgentListCaption::QmlClaudeAgentListCaption(PanelCardReads& reads, std::string sessionId,
                                                     QObject* parent)
    : QObject(parent), reads_(reads), sessionId_(std::move(sessionId)) {
    shown_ = {text(), hint()};
    // The hint follows herdr's rows and the other cards that carry the session as well as this card: read
    // again on every change, told only when it moved.
    observer_ = reads_.addChangeObserver([this](const PanelChangeSet&) {
        std::pair<QString, QString> now{text(), hint()};
        if (now == shown_)
            return;
        shown_ = std::move(now);
        Q_EMIT captionChanged();
    });
}

QmlClaudeAgentListCaption::~QmlClaudeAgentListCaption() {
    reads_.removeChangeObserver(observer_);
}

bool QmlClaudeAgentListCaption::shown() const {
    const auto card = reads_.cards().find(sessionId_);
    return card != reads_.cards().end() && ClaudeAgentListCaption::shows(card->second);
}

QString QmlClaudeAgentListCaption::text() const {
    return shown() ? QString::fromStdString(L10n::shared()[ClaudeAgentListCaption::textKey]) : QString();
}

int QmlClaudeAgentListCaption::maximumLines() const {
    return ClaudeAgentListCaption::maximumLines;
}

QString QmlClaudeAgentListCaption::hint() const {
    const auto key = reads_.claudeAgentListAnswerHintKey(sessionId_);
    return key ? QString::fromStdString(L10n::shared()[*key]) : QString();
}

} // namespace vidav
