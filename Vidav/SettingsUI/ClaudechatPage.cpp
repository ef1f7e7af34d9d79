#include "Vidav/SettingsUI/ClaudechatPage.h"

#include "Vidav/Claudechat/ClaudechatAccessibilityHintModel.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Host/SettingsStore.h"

namespace vidav {

ClaudechatMasterSection::ClaudechatMasterSection(Services services, std::function<void()> onChange)
    : services_(std::move(services)), onChange_(std::move(onChange)) {
    hintObserver_ = services_.accessibility.observe([this] {
        if (onChange_)
            onChange_();
    });
    shown();
}

ClaudechatMasterSection::~ClaudechatMasterSection() {
    services_.accessibility.removeObserver(hintObserver_);
}

void ClaudechatMasterSection::shown() {
    const bool desktop = services_.claudeDesktopInstalled && services_.claudeDesktopInstalled();
    exists_ = ConfigInstaller::cliExists(source, desktop);
    enabled_ = ConfigInstaller::isEnabled(source, services_.defaults);
    services_.accessibility.refresh();
}

void ClaudechatMasterSection::windowBecameActive() {
    services_.accessibility.refresh();
}

void ClaudechatMasterSection::setEnabled(bool enabled) {
    enabled_ = enabled;
    // For the chat app the switch is only its key: nothing is installed, the integration reads the key.
    services_.defaults.setValue(ConfigInstaller::enabledKey(source), JSONValue(enabled));
    if (onChange_)
        onChange_();
}

bool ClaudechatMasterSection::showsHint() const {
    return exists_ && enabled_ && !services_.accessibility.trusted();
}

void ClaudechatMasterSection::requestAccess() {
    services_.accessibility.requestAccess();
}

} // namespace vidav
