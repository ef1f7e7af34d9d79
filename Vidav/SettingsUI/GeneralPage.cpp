#include "Vidav/SettingsUI/GeneralPage.h"

#include "Vidav/L10n/L10n.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>

namespace vidav {

GeneralPage::GeneralPage(Services services)
    : services_(std::move(services)),
      launchAtLogin_(services_.launchAtLogin ? services_.launchAtLogin() : false),
      follower_(services_.l10n, services_.defaults,
                {"appLanguage", "displayChoice", "allowHorizontalDrag", "avoidMenuBarIcons"}, nullptr) {}

std::vector<GeneralPage::Option> GeneralPage::languageOptions() const {
    std::vector<Option> options;
    for (const Language& language : languages)
        options.push_back({std::string(language.code), language.name.empty()
                                                           ? services_.l10n["system_language"]
                                                           : std::string(language.name)});
    return options;
}

int GeneralPage::languageIndex() const {
    const std::string& chosen = services_.l10n.language();
    const auto found = std::ranges::find(languages, chosen, &Language::code);
    return found == languages.end() ? -1 : static_cast<int>(found - languages.begin());
}

void GeneralPage::chooseLanguage(const std::string& code) {
    if (std::ranges::find(languages, code, &Language::code) != languages.end())
        services_.l10n.setLanguage(code);
}

void GeneralPage::setLaunchAtLogin(bool enabled) {
    if (services_.setLaunchAtLogin)
        services_.setLaunchAtLogin(enabled);
    launchAtLogin_ = services_.launchAtLogin ? services_.launchAtLogin() : false;
}

std::string GeneralPage::screenLabel(const SettingsScreen& screen, const L10n& l10n) {
    for (const std::string_view panel : {"eDP", "LVDS", "DSI"})
        if (screen.name.starts_with(panel))
            return l10n["builtin_display"];
    std::string label = screen.manufacturer;
    if (!screen.model.empty()) {
        if (!label.empty())
            label += ' ';
        label += screen.model;
    }
    return label.empty() ? screen.name : label;
}

std::vector<GeneralPage::Option> GeneralPage::displayOptions() const {
    std::vector<Option> options{{"auto", services_.l10n["auto"]}};
    const std::vector<SettingsScreen> screens =
        services_.screens ? services_.screens() : std::vector<SettingsScreen>{};
    for (std::size_t index = 0; index < screens.size(); ++index) {
        std::string value = "screen_";
        value += std::to_string(index);
        options.push_back({std::move(value), screenLabel(screens[index], services_.l10n)});
    }
    return options;
}

int GeneralPage::displayIndex() const {
    const std::string chosen = services_.defaults.string("displayChoice").value_or("auto");
    const std::vector<Option> options = displayOptions();
    const auto found = std::ranges::find(options, chosen, &Option::value);
    return found == options.end() ? -1 : static_cast<int>(found - options.begin());
}

void GeneralPage::chooseDisplay(const std::string& value) {
    services_.defaults.setValue("displayChoice", value);
}

bool GeneralPage::allowHorizontalDrag() const {
    return services_.defaults.boolean("allowHorizontalDrag").value_or(false);
}

void GeneralPage::setAllowHorizontalDrag(bool allow) {
    services_.defaults.setValue("allowHorizontalDrag", allow);
    if (!allow)
        services_.defaults.setValue("panelHorizontalOffset", 0.0);
}

bool GeneralPage::avoidMenuBarIcons() const {
    return services_.defaults.boolean("avoidMenuBarIcons").value_or(true);
}

void GeneralPage::setAvoidMenuBarIcons(bool avoid) {
    services_.defaults.setValue("avoidMenuBarIcons", avoid);
}

} // namespace vidav
