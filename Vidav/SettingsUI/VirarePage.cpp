#include "Vidav/SettingsUI/VirarePage.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/L10n/L10n.h"

#include <algorithm>

namespace vidav {
namespace {

const VirarePage::Switch* pageSwitch(std::string_view key) {
    const auto found = std::ranges::find(VirarePage::switches, key, &VirarePage::Switch::key);
    return found == VirarePage::switches.end() ? nullptr : &*found;
}

} // namespace

VirarePage::VirarePage(Services services, std::function<void()> onChange)
    : services_(std::move(services)), onChange_(std::move(onChange)),
      chat_({services_.defaults, services_.accessibility, services_.claudeDesktopInstalled},
            [this] { changed(); }),
      virarePick_(VirareCreaturePick::texts, services_.l10n, services_.cast, services_.now),
      chatPick_(services_.l10n, services_.cast, services_.now) {
    for (const Switch& each : switches)
        keyObservers_.push_back(services_.defaults.observeKey(std::string(each.key), [this] { changed(); }));
    l10nObserver_ = services_.l10n.addObserver([this] { changed(); });
    // A rule changed anywhere (the Mascots page's rules, a card's menu) shows in the picks at once.
    castObserver_ = services_.cast.addObserver([this] { changed(); });
    shown();
}

VirarePage::~VirarePage() {
    services_.cast.removeObserver(castObserver_);
    services_.l10n.removeObserver(l10nObserver_);
    for (const auto id : keyObservers_)
        services_.defaults.removeKeyObserver(id);
}

void VirarePage::shown() {
    const bool desktop = services_.claudeDesktopInstalled && services_.claudeDesktopInstalled();
    virareExists_ = ConfigInstaller::cliExists(source, desktop);
    virareEnabled_ = ConfigInstaller::isEnabled(source, services_.defaults);
    chat_.shown();
    changed();
}

void VirarePage::setVirareEnabled(bool enabled) {
    virareEnabled_ = enabled;
    // For Virare the switch is only its key: nothing is installed, the integration reads the key.
    services_.defaults.setValue(ConfigInstaller::enabledKey(source), JSONValue(enabled));
    changed();
}

bool VirarePage::isOn(std::string_view key) const {
    const Switch* found = pageSwitch(key);
    return found != nullptr && services_.defaults.boolean(std::string(key)).value_or(found->initial);
}

void VirarePage::setOn(std::string_view key, bool on) {
    if (pageSwitch(key) != nullptr)
        services_.defaults.setValue(std::string(key), JSONValue(on));
}

void VirarePage::changed() const {
    if (onChange_)
        onChange_();
}

} // namespace vidav
