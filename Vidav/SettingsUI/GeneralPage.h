// The General page's state: the interface language, launch at login, the screen that carries the zidize, and
// the two switches of how the zidize sits on the top edge. Every control but the login switch only writes its
// stored setting; the login switch writes or removes the autostart entry and then shows what the entry really
// says, so a change that failed never shows as made.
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

/// A screen as the window system describes it.
struct SettingsScreen {
    /// The connector's name: "eDP-1", "HDMI-1", "DUMMY0".
    std::string name;
    std::string manufacturer;
    std::string model;
    bool operator==(const SettingsScreen&) const = default;
};

class GeneralPage {
public:
    struct Services {
        L10n& l10n;
        SettingsBackend& defaults;
        /// The window system's screens now, in its order.
        std::function<std::vector<SettingsScreen>()> screens;
        /// Whether the application starts at login, read from the system; and the change of it.
        std::function<bool()> launchAtLogin;
        std::function<void(bool)> setLaunchAtLogin;
    };
    struct Language {
        std::string_view code;
        /// The name in its own language; empty for "system", whose label is looked up.
        std::string_view name;
    };
    struct Option {
        std::string value;
        std::string title;
        bool operator==(const Option&) const = default;
    };

    static constexpr std::array<Language, 10> languages{{{"system", ""},
                                                         {"en", "English"},
                                                         {"zh", "简体中文"},
                                                         {"zh-Hant", "繁體中文"},
                                                         {"de", "Deutsch"},
                                                         {"ja", "日本語"},
                                                         {"ko", "한국어"},
                                                         {"tr", "Türkçe"},
                                                         {"es", "Español"},
                                                         {"fr", "Français"}}};

    /// Reads the login state once, as the page shows it from then on.
    explicit GeneralPage(Services services);
    GeneralPage(const GeneralPage&) = delete;
    GeneralPage& operator=(const GeneralPage&) = delete;

    /// Runs after the language or a key the page shows changed.
    void setOnChange(std::function<void()> onChange) { follower_.setOnChange(std::move(onChange)); }

    /// The language rows: "System" in the language in force, the others by their own names.
    std::vector<Option> languageOptions() const;
    /// The row of the stored choice, -1 for a code no row offers.
    int languageIndex() const;
    /// Stores `code` ("system" as itself) and relabels every text at once.
    void chooseLanguage(const std::string& code);

    bool launchAtLogin() const { return launchAtLogin_; }
    /// Hands the change to the system, then shows what the system reads back.
    void setLaunchAtLogin(bool enabled);

    /// "Auto", then one row per screen now ("screen_<n>"), labelled by `screenLabel`.
    std::vector<Option> displayOptions() const;
    /// The row of the stored choice; -1 for one that names no screen now, which stays stored.
    int displayIndex() const;
    void chooseDisplay(const std::string& value);
    /// "Built-in Display" for a laptop's own panel (eDP, LVDS, DSI connectors), else the maker and model,
    /// else the connector's name.
    static std::string screenLabel(const SettingsScreen& screen, const L10n& l10n);

    bool allowHorizontalDrag() const;
    /// Off also puts the zidize back in the middle (the offset 0.0, written every time); on writes nothing
    /// more.
    void setAllowHorizontalDrag(bool allow);
    bool avoidMenuBarIcons() const;
    void setAvoidMenuBarIcons(bool avoid);

private:
    Services services_;
    bool launchAtLogin_ = false;
    PageFollower follower_;
};

} // namespace vidav
