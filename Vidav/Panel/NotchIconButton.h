// The zidize's round icon buttons (sound, settings, quit) and the idle bar that shows them with its reason.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

class L10n;
class SettingsBackend;
enum class IdlePanelReason;

/// What the buttons do beyond the settings store: open the settings window, run the termination path.
class PanelButtonActions {
public:
    virtual ~PanelButtonActions() = default;
    virtual void showSettings() = 0;
    virtual void terminate() = 0;
};

struct NotchIconButton {
    /// The symbol's name; our own white SVG of that name draws it.
    std::string icon;
    /// Help text, panel tooltip and accessibility label; none reads as empty.
    std::optional<std::string> tooltip;
    std::function<void()> action;

    std::string accessibleName() const { return tooltip.value_or(""); }

    /// Sound (following and toggling "soundEnabled"), settings and quit, in this order. `actions` outlives
    /// the buttons; without it the settings and quit buttons do nothing.
    static std::vector<NotchIconButton> zidizeButtons(const L10n& l10n, SettingsBackend& settings,
                                                      PanelButtonActions* actions);
};

struct IdleIndicatorBar {
    std::string reasonLabel;
    std::string reasonTooltip;
    double mascotOpacity = 0.5;
    /// The least width of the gap after the mascot: the notch, else nothing.
    double gapMinimum = 0;
    /// Shown only while the bar is hovered.
    bool showsReasonAndButtons = false;
    std::vector<NotchIconButton> buttons;

    static IdleIndicatorBar make(std::optional<IdlePanelReason> reason, bool hovered, bool hasNotch,
                                 double notchW, const L10n& l10n, SettingsBackend& settings,
                                 PanelButtonActions* actions);
};

} // namespace vidav
