#include "Vidav/Shell/SoftwareUpdates.h"

#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Base64.h"
#include "ZovirOrez/Support/Log.h"

#ifndef VIDAV_UPDATE_PUBLIC_KEY
#define VIDAV_UPDATE_PUBLIC_KEY ""
#endif

namespace vidav {
namespace {

const Logger& updaterLogger() {
    static const Logger logger("Updater");
    return logger;
}

} // namespace

namespace UpdaterPublicKey {

std::optional<std::string> raw() {
    const std::string key = VIDAV_UPDATE_PUBLIC_KEY;
    if (key.empty())
        return std::nullopt;
    return key;
}

std::optional<std::string> decodedBase64(std::string_view text) {
    return base64Decoded(text);
}

bool isUsable(std::string_view key) {
    if (key.empty())
        return false;
    const auto decoded = decodedBase64(key);
    return decoded && decoded->size() == 32;
}

} // namespace UpdaterPublicKey

namespace UpdaterDelegate {

std::set<std::string> channels(bool betaEnabled) {
    if (betaEnabled)
        return {"beta"};
    return {};
}

std::set<std::string> allowedChannels(const SettingsBackend& settings) {
    return channels(settings.boolean("betaUpdates").value_or(false));
}

} // namespace UpdaterDelegate

UpdaterStart startUpdaterIfKeyed(const std::optional<std::string>& rawKey,
                                 SettingsWindowController& controller) {
    // Nothing could check for updates: the settings window offers neither the check nor the switch.
    controller.setCheckForUpdates({});
    controller.setUpdaterControls(nullptr);
    if (!rawKey || !UpdaterPublicKey::isUsable(*rawKey)) {
        updaterLogger().info("Updater not started: the build carries no usable update public key");
        return UpdaterStart::noUsableKey;
    }
    updaterLogger().info("Updater not started: no software-update framework exists on this platform");
    return UpdaterStart::noFramework;
}

} // namespace vidav
