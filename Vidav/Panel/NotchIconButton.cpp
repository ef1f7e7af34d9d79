#include "Vidav/Panel/NotchIconButton.h"

#include "Vidav/AppState/AppState.h"
#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

namespace vidav {

std::vector<NotchIconButton> NotchIconButton::zidizeButtons(const L10n& l10n, SettingsBackend& settings,
                                                            const PanelButtonActions& actions) {
    const bool soundEnabled = settings.boolean("soundEnabled").value_or(false);
    std::vector<NotchIconButton> buttons;
    buttons.push_back({soundEnabled ? "speaker.wave.2" : "speaker.slash",
                       l10n[soundEnabled ? "mute" : "enable_sound_tooltip"], [&settings] {
                           settings.setValue("soundEnabled",
                                             !settings.boolean("soundEnabled").value_or(false));
                       }});
    buttons.push_back({"gearshape", l10n["settings"], [action = actions.showSettings] {
                           if (action)
                               action();
                       }});
    buttons.push_back({"power", l10n["quit"], [action = actions.terminate] {
                           if (action)
                               action();
                       }});
    return buttons;
}

IdleIndicatorBar IdleIndicatorBar::make(std::optional<IdlePanelReason> reason, bool hovered, bool hasNotch,
                                        double notchW, const L10n& l10n, SettingsBackend& settings,
                                        const PanelButtonActions& actions) {
    const bool notWatched = reason == IdlePanelReason::claudeAppNotWatched;
    IdleIndicatorBar bar;
    bar.reasonLabel = l10n[notWatched ? "idle_claude_app_not_watched" : "idle_nothing_running"];
    bar.reasonTooltip =
        l10n[notWatched ? "idle_claude_app_not_watched_tooltip" : "idle_nothing_running_tooltip"];
    bar.mascotOpacity = hovered ? 0.9 : 0.5;
    bar.gapMinimum = hasNotch ? notchW : 0;
    bar.showsReasonAndButtons = hovered;
    bar.buttons = NotchIconButton::zidizeButtons(l10n, settings, actions);
    return bar;
}

} // namespace vidav
