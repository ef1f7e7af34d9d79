#include "Vidav/AppState/AppStateSettingsCards.h"

#include "Vidav/AppState/AppState.h"

namespace vidav {

SettingsSessionCards settingsSessionCards(AppState& state) {
    return SettingsSessionCards{
        [&state]() -> const SessionMap& { return state.cards(); },
        [&state] { return state.pinnedSessionIds(); },
        [&state](std::function<void()> changed) {
            return state.addObserver([changed = std::move(changed)](AppStateField field) {
                if (field == AppStateField::sessions || field == AppStateField::panelPins)
                    changed();
            });
        },
        [&state](std::uint64_t id) { state.removeObserver(id); },
        [&state](const std::string& sessionId) -> std::optional<std::string> {
            const auto& names = state.herdr().sessionPaneNames();
            const auto found = names.find(sessionId);
            return found == names.end() ? std::nullopt : std::optional<std::string>(found->second);
        }};
}

} // namespace vidav
