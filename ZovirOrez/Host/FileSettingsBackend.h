// The application's settings file: one JSON object, read once when the store opens and written whole on every
// change.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vidav {

class SaveQueue;

/// Settings kept in a JSON file. Every change replaces the file atomically (owner-only), so a crash or a
/// kill during a save leaves the old file or the new one. A file that is not a JSON object is moved aside to
/// "<name>.corrupt" (replacing an older one) rather than overwritten, and the store starts empty, so the
/// defaults are in force. A file that exists but cannot be read is never replaced: changes stay in
/// memory for this run. A failed write keeps the value in memory and logs.
///
/// The keys in `keptOutOfFile` (the secrets) are read from the file as an older version left them, and never
/// written with another value: a save writes the copy the file held (a secret's only copy while the keyring
/// cannot take it) until the key is removed, and no value set since.
class FileSettingsBackend final : public SettingsBackend {
public:
    /// With `saves`, each change's file is encoded at once and written and flushed there, the newest waiting
    /// write replacing an older one; without, at once on the caller's thread.
    explicit FileSettingsBackend(std::filesystem::path path, std::set<std::string> keptOutOfFile = {},
                                 std::shared_ptr<SaveQueue> saves = nullptr);

    /// "$XDG_CONFIG_HOME", or "~/.config" when the variable is unset or relative: where desktop programs keep
    /// their settings.
    static std::filesystem::path configHome();
    /// "<configHome>/<domain>/settings.json".
    static std::filesystem::path pathForDomain(const std::string& domain);
    /// The settings file of the application ("vidav").
    static std::filesystem::path standardPath();
    /// The stored object of another domain's settings file; absent when it has no file or the file is no
    /// JSON object.
    [[nodiscard]] static std::optional<JSONValue> readDomain(const std::string& domain);

    const std::filesystem::path& path() const { return path_; }

    [[nodiscard]] std::optional<JSONValue> storedValue(const std::string& key) const override;
    void setValue(const std::string& key, JSONValue value) override;
    void removeValue(const std::string& key) override;

private:
    /// Call with the mutex held.
    void save();

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    JSONValue values_;
    bool unwritable_ = false;
    const std::set<std::string> keptOutOfFile_;
    /// The kept-out keys' values as the file held them when it was read, until each is removed.
    std::map<std::string, JSONValue> clearCopies_;
    const std::shared_ptr<SaveQueue> saves_;
};

} // namespace vidav
