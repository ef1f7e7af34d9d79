#include "QmlSessionCardActions.h"

#include <algorithm>

namespace vidav {

QmlSessionCardActions::QmlSessionCardActions(PanelState& state, std::string sessionId,
                                             SettingsBackend& defaults, QObject* parent)
    : QObject(parent), state_(state), sessionId_(std::move(sessionId)), defaults_(defaults),
      actions_(build()) {
    observer_ = state_.addChangeObserver([this](const PanelChangeSet& changes) {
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
    state_.removeChangeObserver(observer_);
}

SessionCardActions QmlSessionCardActions::build() const {
    // The card shows the first of its own requests inline.
    std::optional<std::string> inlinePromptId;
    for (const PermissionRequest& request : state_.permissions()) {
        if (PanelState::requestSessionId(request.event()) == sessionId_) {
            inlinePromptId = request.promptId();
            break;
        }
    }
    return SessionCardActions(state_, sessionId_, state_.pinKey(sessionId_).value_or(sessionId_),
                              std::move(inlinePromptId));
}

bool QmlSessionCardActions::parked() const {
    const auto card = state_.cards().find(sessionId_);
    return card != state_.cards().end() && card->second.parked;
}

bool QmlSessionCardActions::needsInput() const {
    const auto card = state_.cards().find(sessionId_);
    return card != state_.cards().end() && card->second.status == AgentActivity::needsInput;
}

bool QmlSessionCardActions::pinned() const {
    const auto& pins = state_.panelPins().pinnedSessions;
    return std::find(pins.begin(), pins.end(), actions_.pinKey()) != pins.end();
}

} // namespace vidav
