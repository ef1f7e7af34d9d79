// Software updates: whether the build's update key is usable, the channels the feed may offer, and the start
// of the updater at launch. No update framework exists on this platform, so the updater never runs.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace vidav {

class SettingsBackend;
class SettingsWindowController;

namespace UpdaterPublicKey {

/// The feed's signing key the build carries (a build setting, empty by default); none when it is empty.
std::optional<std::string> raw();
/// A key is usable when it decodes as standard Base64, with nothing trimmed (a line break makes it
/// undecodable), to exactly 32 bytes: an Ed25519 public key, 44 characters of text.
bool isUsable(std::string_view key);
/// base64Decoded: standard Base64 with padding, strictly.
std::optional<std::string> decodedBase64(std::string_view text);

} // namespace UpdaterPublicKey

namespace UpdaterDelegate {

/// {"beta"} when the beta channel is on, else none.
std::set<std::string> channels(bool betaEnabled);
/// The channels allowed now, from "betaUpdates" read at the moment of asking.
std::set<std::string> allowedChannels(const SettingsBackend& settings);

} // namespace UpdaterDelegate

enum class UpdaterStart {
    /// The key is missing, malformed or of the wrong size: updates are off for this run.
    noUsableKey,
    /// The key is usable, but no update framework exists here: updates are off all the same.
    noFramework,
};

/// Decides, once at launch, whether the updater runs, and logs one line saying why not. The settings window's
/// update check and automatic-check switch stay absent either way.
UpdaterStart startUpdaterIfKeyed(const std::optional<std::string>& rawKey,
                                 SettingsWindowController& controller);

} // namespace vidav
