// Settings whose secret keys live in the keyring while every other key stays in the settings file.
#pragma once

#include "ZovirOrez/Host/SecretStore.h"
#include "ZovirOrez/Host/SettingsStore.h"

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vidav {

/// A settings backend over `inner` (the settings file) that keeps the values of `secretKeys` in a
/// `SecretStore` instead. Secret values are texts; any other value set on a secret key is dropped. `inner`
/// must never write a secret key out (FileSettingsBackend's kept-out keys): a secret is never written to our
/// own files in the clear.
///
/// The keyring is only ever called on a worker of its own, so a locked keyring's prompt never stalls a
/// reader: the stored secrets are read once, right after construction, and kept in memory (observers hear of
/// a key when its secret arrives); every change is kept in memory at once and written behind, the latest
/// last. A change made before the first read has answered wins over what the read finds.
///
/// A secret found in `inner` (an older version kept it there) stays readable, moves to the keyring, and
/// leaves `inner` only once the keyring holds it. While the keyring cannot be reached a secret is kept for
/// this run only (`keptForThisRunOnly`), and observers of the key hear when that becomes so.
class SecretSettingsBackend final : public SettingsBackend {
public:
    /// How long the destructor waits for the keyring: a keyring waiting for the user to unlock it (or never
    /// answering) must not hold the quit. A write still running then is abandoned.
    static constexpr std::chrono::milliseconds defaultQuitWait{1500};
    /// How long a quit with no write to finish gives the keyring's worker to stop.
    static constexpr std::chrono::milliseconds idleWorkerWait{100};

    SecretSettingsBackend(std::shared_ptr<SettingsBackend> inner, std::shared_ptr<SecretStore> secrets,
                          std::set<std::string> secretKeys,
                          std::chrono::milliseconds quitWait = defaultQuitWait);
    /// Waits up to the quit wait for the writes still queued, and with none only `idleWorkerWait`.
    ~SecretSettingsBackend() override;
    SecretSettingsBackend(const SecretSettingsBackend&) = delete;
    SecretSettingsBackend& operator=(const SecretSettingsBackend&) = delete;

    [[nodiscard]] std::optional<JSONValue> storedValue(const std::string& key) const override;
    void setValue(const std::string& key, JSONValue value) override;
    void removeValue(const std::string& key) override;
    /// A secret key with a value the keyring does not hold because it could not be reached: quitting loses
    /// it.
    [[nodiscard]] bool keptForThisRunOnly(const std::string& key) const override;
    /// A secret key with no value while the keyring cannot be reached.
    [[nodiscard]] bool unreadableForThisRun(const std::string& key) const override;

    /// Blocks until the keyring worker has nothing left to do. For tests.
    void waitUntilIdle();

    struct Core;

private:
    /// Shared with the worker's tasks, so a worker stuck in the keyring past the quit wait can be left
    /// behind with everything it uses.
    std::shared_ptr<Core> core_;
    std::chrono::milliseconds quitWait_;
};

} // namespace vidav
