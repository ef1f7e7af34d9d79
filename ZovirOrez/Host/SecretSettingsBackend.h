// Settings whose secret keys live in the keyring while every other key stays in the settings file.
#pragma once

#include "ZovirOrez/Host/SecretStore.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace vidav {

/// A settings backend over `inner` (the settings file) that keeps the values of `secretKeys` in a
/// `SecretStore` instead. Secret values are texts; any other value set on a secret key is dropped.
///
/// The keyring is only ever called on a worker of its own, so a locked keyring's prompt never stalls a
/// reader: the stored secrets are read once, right after construction, and kept in memory (observers hear of
/// a key when its secret arrives); every change is kept in memory at once and written behind, the latest
/// last. A change made before the first read has answered wins over what the read finds.
///
/// A secret found in `inner` (an older version kept it there) stays readable, moves to the keyring, and
/// leaves `inner` only once the keyring holds it. Without a keyring a secret is kept for this run only: it is
/// never written to `inner`.
class SecretSettingsBackend final : public SettingsBackend {
public:
    SecretSettingsBackend(std::shared_ptr<SettingsBackend> inner, std::shared_ptr<SecretStore> secrets,
                          std::set<std::string> secretKeys);
    /// Waits for the writes still queued.
    ~SecretSettingsBackend() override;

    [[nodiscard]] std::optional<JSONValue> storedValue(const std::string& key) const override;
    void setValue(const std::string& key, JSONValue value) override;
    void removeValue(const std::string& key) override;

    /// Blocks until the keyring worker has nothing left to do. For tests and for quitting.
    void waitUntilIdle();

private:
    bool isSecret(const std::string& key) const { return secretKeys_.contains(key); }
    /// On the worker: reads every secret key, moving secrets found in `inner` into the keyring.
    void loadSecrets();
    /// On the worker: writes the latest value of `key` to the keyring.
    void writeSecret(const std::string& key);
    void scheduleWrite(const std::string& key);
    void noteUnavailable();

    std::shared_ptr<SettingsBackend> inner_;
    std::shared_ptr<SecretStore> secrets_;
    const std::set<std::string> secretKeys_;

    mutable std::mutex mutex_;
    std::map<std::string, std::string> values_;
    /// Keys changed in this run: the first read leaves them as they are.
    std::set<std::string> changed_;
    /// Keys with a write on the worker's queue that has not started yet.
    std::set<std::string> queued_;
    bool reportedUnavailable_ = false;

    // Last, so it stops (finishing its queue) before the members its tasks use go away.
    SerialQueue worker_;
};

} // namespace vidav
