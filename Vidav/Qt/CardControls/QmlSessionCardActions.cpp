#include "QmlSessionCardActions.h"

#include <algorithm>

namespace vidav {

QmlSessionCardActions::QmlSessionCardActions(PanelState& state, std::string sessionId,
                                             SettingsBackend& defaults, QObject* parent)
    : QObject(parent), state_(state), sessionId_(std::move(sessionId)), defaults_(defaults),
      actions_(build()) {
    observer_ = state_.addObserver([this](AppStateField field) {
        if (field != AppStateField::sessions && field != AppStateField::permissionQueue &&
            field != AppStateField::panelPins)
            return;
        actions_ = build();
        Q_EMIT cardChanged();
    });
}

QmlSessionCardActions::~QmlSessionCardActions() {
    state_.removeObserver(observer_);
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
