#include "QmlClaudeAgentListCaption.h"

#include "Vidav/ClaudeCensus/ClaudeAgentListCaption.h"
#include "Vidav/L10n/L10n.h"

namespace vidav {

QmlClaudeAgentListCaption::QmlClaudeAgentListCaption(PanelState& state, std::string sessionId,
                                                     QObject* parent)
    : QObject(parent), state_(state), sessionId_(std::move(sessionId)) {
    observer_ = state_.addObserver([this](AppStateField field) {
        if (field == AppStateField::sessions)
            Q_EMIT captionChanged();
    });
}

QmlClaudeAgentListCaption::~QmlClaudeAgentListCaption() {
    state_.removeObserver(observer_);
}

bool QmlClaudeAgentListCaption::shown() const {
    const auto card = state_.cards().find(sessionId_);
    return card != state_.cards().end() && ClaudeAgentListCaption::shows(card->second);
}

QString QmlClaudeAgentListCaption::text() const {
    return shown() ? QString::fromStdString(L10n::shared()[ClaudeAgentListCaption::textKey]) : QString();
}

int QmlClaudeAgentListCaption::maximumLines() const {
    return ClaudeAgentListCaption::maximumLines;
}

QString QmlClaudeAgentListCaption::hint() const {
    const auto key = state_.claudeAgentListAnswerHintKey(sessionId_);
    return key ? QString::fromStdString(L10n::shared()[*key]) : QString();
}

} // namespace vidav
