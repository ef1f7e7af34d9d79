// The Focus page's state: which status chips the filter row offers, which kinds of cards the focus switch
// keeps in view (at least one stays on) and how long archived sessions stay. Every control writes its stored
// setting at once; the page follows every key it shows, whoever writes it.
#pragma once

#include "Vidav/SettingsUI/PageFollower.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vidav {

class L10n;
class SettingsBackend;

class FocusPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
    };
    /// A switch of the page: its stored key, its label and the value it has before anyone set it.
    struct Switch {
        std::string_view key;
        std::string_view titleKey;
        bool initial;
    };
    struct Option {
        int hours;
        std::string_view titleKey;
    };

    static constexpr std::array<Switch, 4> chipSwitches{{{"panelChipPending", "show_chip_pending", true},
                                                         {"panelChipIdle", "show_chip_idle", true},
                                                         {"panelChipDone", "show_chip_done", true},
                                                         {"panelChipParked", "show_chip_parked", true}}};
    static constexpr std::array<Switch, 3> focusSwitches{{{"panelFocusShowsWorking", "chip_working", true},
                                                          {"panelFocusShowsPending", "chip_pending", false},
                                                          {"panelFocusShowsPriority", "chip_parked", true}}};
    static constexpr std::array<Option, 6> retentionOptions{
        {{24, "1_day"}, {72, "3_days"}, {168, "1_week"}, {336, "2_weeks"}, {720, "1_month"}, {0, "never"}}};

    explicit FocusPage(Services services);
    FocusPage(const FocusPage&) = delete;
    FocusPage& operator=(const FocusPage&) = delete;

    /// Runs after the language or a key the page shows changed.
    void setOnChange(std::function<void()> onChange) { follower_.setOnChange(std::move(onChange)); }

    /// A switch's stored value; false for a key that is none of the page's.
    bool isOn(std::string_view key) const;
    /// Stores a switch; a focus kind that is the last one on stays on.
    void setOn(std::string_view key, bool on);
    /// False only for the focus kind that is the last one on: it cannot be switched off.
    bool isEnabled(std::string_view key) const;

    /// The retention options' labels, in their order.
    std::vector<std::string> retentionTitles() const;
    /// The option of the stored retention, -1 for a value no option offers (which stays stored).
    int retentionIndex() const;
    void chooseRetention(int hours);

private:
    const Switch* find(std::string_view key) const;

    Services services_;
    PageFollower follower_;
};

} // namespace vidav
