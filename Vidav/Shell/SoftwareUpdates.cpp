#include "Vidav/Shell/SoftwareUpdates.h"

#include "Vidav/SettingsUI/SettingsWindowController.h"
#include "ZovirOrez/Host/SettingsStore.h"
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

int base64Digit(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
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
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t at = 0; at < text.size(); at += 4) {
        const bool last = at + 4 == text.size();
        int digits[4] = {0, 0, 0, 0};
        int padding = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text[at + i];
            if (c == '=' && last && i >= 2) {
                ++padding;
                continue;
            }
            // Padding only ends the text; a digit after it is an error.
            if (padding > 0)
                return std::nullopt;
            digits[i] = base64Digit(c);
            if (digits[i] < 0)
                return std::nullopt;
        }
        const unsigned block = (static_cast<unsigned>(digits[0]) << 18) |
                               (static_cast<unsigned>(digits[1]) << 12) |
                               (static_cast<unsigned>(digits[2]) << 6) | static_cast<unsigned>(digits[3]);
        out.push_back(static_cast<char>((block >> 16) & 0xFF));
        if (padding < 2)
            out.push_back(static_cast<char>((block >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(static_cast<char>(block & 0xFF));
    }
    return out;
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
