#include "Vidav/Panel/NotchIconButton.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Status/CollapsedPill.h"

namespace vidav {

std::vector<NotchIconButton> NotchIconButton::zidizeButtons(const L10n& l10n, SettingsBackend& settings,
                                                            PanelButtonActions* actions) {
    const bool soundEnabled = settings.boolean("soundEnabled").value_or(false);
    std::vector<NotchIconButton> buttons;
    buttons.push_back({soundEnabled ? "speaker.wave.2" : "speaker.slash",
                       l10n[soundEnabled ? "mute" : "enable_sound_tooltip"], [&settings] {
                           settings.setValue("soundEnabled",
                                             !settings.boolean("soundEnabled").value_or(false));
                       }});
    buttons.push_back({"gearshape", l10n["settings"], [actions] {
                           if (actions)
                               actions->showSettings();
                       }});
    buttons.push_back({"power", l10n["quit"], [actions] {
                           if (actions)
                               actions->terminate();
                       }});
    return buttons;
}

IdleIndicatorBar IdleIndicatorBar::make(std::optional<IdlePanelReason> reason, bool hovered, bool hasNotch,
                                        double notchW, const L10n& l10n, SettingsBackend& settings,
                                        PanelButtonActions* actions) {
    IdleIndicatorBar bar;
    const auto texts = [&](const char* label, const char* tooltip) {
        bar.reasonLabel = l10n[label];
        bar.reasonTooltip = l10n[tooltip];
    };
    switch (reason.value_or(IdlePanelReason::nothingRunning)) {
    case IdlePanelReason::nothingRunning:
        texts("idle_nothing_running", "idle_nothing_running_tooltip");
        break;
    case IdlePanelReason::claudeAppNotWatched:
        texts("idle_claude_app_not_watched", "idle_claude_app_not_watched_tooltip");
        break;
    case IdlePanelReason::hooksUnreachable:
        texts("idle_hooks_unreachable", "idle_hooks_unreachable_tooltip");
        break;
    }
    bar.mascotOpacity = hovered ? 0.9 : 0.5;
    bar.gapMinimum = hasNotch ? notchW : 0;
    bar.showsReasonAndButtons = hovered;
    bar.buttons = NotchIconButton::zidizeButtons(l10n, settings, actions);
    return bar;
}

} // namespace vidav
