#include "QmlSessionCardActions.h"

#include <algorithm>

namespace vidav {

QmlSessionCardActions::QmlSessionCardActions(SessionCardActions::Roles roles, std::string sessionId,
                                             SettingsBackend& defaults, QObject* parent)
    : QObject(parent), roles_(roles), sessionId_(std::move(sessionId)), defaults_(defaults),
      actions_(build()) {
    observer_ = roles_.reads.addChangeObserver([this](const PanelChangeSet& changes) {
        if (!changes.changedCards() &&
            !changes.hasAny({AppStateField::permissionQueue, AppStateField::panelPins}))
            return;
        // The pin key may follow other cards (the group the card sits in): rebuilt on any card's change,
        // told only when what the card offers moved.
        SessionCardActions next = build();
        const bool moved =
            next.pinKey() != actions_.pinKey() || next.inlinePromptId() != actions_.inlinePromptId();
        actions_ = std::move(next);
        if (moved || changes.changedCard(sessionId_) || changes.has(AppStateField::panelPins))
            Q_EMIT cardChanged();
    });
}

QmlSessionCardActions::~QmlSessionCardActions() {
    roles_.reads.removeChangeObserver(observer_);
}

SessionCardActions QmlSessionCardActions::build() const {
    // The card shows the first of its own requests inline.
    std::optional<std::string> inlinePromptId;
    for (const PermissionRequest& request : roles_.prompts.permissions()) {
        if (PanelPromptAnswers::requestSessionId(request.event()) == sessionId_) {
            inlinePromptId = request.promptId();
            break;
        }
    }
    return SessionCardActions(roles_, sessionId_, roles_.arrangement.pinKey(sessionId_).value_or(sessionId_),
                              std::move(inlinePromptId));
}

bool QmlSessionCardActions::parked() const {
    const auto card = roles_.reads.cards().find(sessionId_);
    return card != roles_.reads.cards().end() && card->second.parked;
}

bool QmlSessionCardActions::needsInput() const {
    const auto card = roles_.reads.cards().find(sessionId_);
    return card != roles_.reads.cards().end() && card->second.status == AgentActivity::needsInput;
}

bool QmlSessionCardActions::pinned() const {
    const auto& pins = roles_.arrangement.panelPins().pinnedSessions;
    return std::find(pins.begin(), pins.end(), actions_.pinKey()) != pins.end();
}

} // namespace vidav
