#include "ZovirOrez/Host/SecretSettingsBackend.h"

#include "ZovirOrez/Support/Log.h"

#include <utility>

namespace vidav {

namespace {

const Logger& secretsLogger() {
    static const Logger instance("Settings");
    return instance;
}

} // namespace

SecretSettingsBackend::SecretSettingsBackend(std::shared_ptr<SettingsBackend> inner,
                                             std::shared_ptr<SecretStore> secrets,
                                             std::set<std::string> secretKeys)
    : inner_(std::move(inner)), secrets_(std::move(secrets)), secretKeys_(std::move(secretKeys)),
      worker_("vidav-secrets") {
    // A secret an older version kept in the settings file stays in force until the keyring holds it.
    for (const auto& key : secretKeys_) {
        if (auto clear = inner_->storedValue(key); clear && clear->is_string())
            values_[key] = clear->get<std::string>();
    }
    worker_.async([this] { loadSecrets(); });
}

SecretSettingsBackend::~SecretSettingsBackend() {
    worker_.waitUntilIdle();
}

void SecretSettingsBackend::waitUntilIdle() {
    worker_.waitUntilIdle();
}

std::optional<JSONValue> SecretSettingsBackend::storedValue(const std::string& key) const {
    if (!isSecret(key))
        return inner_->storedValue(key);
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return JSONValue(found->second);
}

void SecretSettingsBackend::setValue(const std::string& key, JSONValue value) {
    if (!isSecret(key)) {
        inner_->setValue(key, std::move(value));
        notifyKeyChanged(key);
        return;
    }
    if (!value.is_string()) {
        secretsLogger().error("Dropped a value of the secret setting \"" + key + "\" that is no text");
        return;
    }
    {
        std::lock_guard lock(mutex_);
        values_[key] = value.get<std::string>();
        changed_.insert(key);
    }
    // A copy in the clear from an older version is stale now; the new value never goes there.
    if (inner_->storedValue(key))
        inner_->removeValue(key);
    scheduleWrite(key);
    notifyKeyChanged(key);
}

void SecretSettingsBackend::removeValue(const std::string& key) {
    if (!isSecret(key)) {
        inner_->removeValue(key);
        notifyKeyChanged(key);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        values_.erase(key);
        changed_.insert(key);
    }
    if (inner_->storedValue(key))
        inner_->removeValue(key);
    scheduleWrite(key);
    notifyKeyChanged(key);
}

void SecretSettingsBackend::scheduleWrite(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // A write already waiting reads the latest value when it runs.
        if (!queued_.insert(key).second)
            return;
    }
    worker_.async([this, key] { writeSecret(key); });
}

void SecretSettingsBackend::writeSecret(const std::string& key) {
    std::optional<std::string> value;
    {
        std::lock_guard lock(mutex_);
        queued_.erase(key);
        if (auto found = values_.find(key); found != values_.end())
            value = found->second;
    }
    if (!(value ? secrets_->store(key, *value) : secrets_->remove(key)))
        noteUnavailable();
}

void SecretSettingsBackend::loadSecrets() {
    for (const auto& key : secretKeys_) {
        auto found = secrets_->lookup(key);
        if (!found.available) {
            // Secrets in the clear stay where they are rather than being lost.
            noteUnavailable();
            return;
        }
        std::optional<std::string> moveToKeyring;
        bool arrived = false;
        {
            std::lock_guard lock(mutex_);
            if (changed_.contains(key))
                continue;
            if (found.secret) {
                auto& held = values_[key];
                arrived = held != *found.secret;
                held = *found.secret;
            } else if (auto clear = values_.find(key); clear != values_.end()) {
                moveToKeyring = clear->second;
            }
        }
        if (moveToKeyring) {
            if (!secrets_->store(key, *moveToKeyring)) {
                noteUnavailable();
                continue;
            }
            secretsLogger().info("Moved the secret setting \"" + key +
                                 "\" from the settings file to the keyring");
        }
        // The keyring holds the secret now: a copy in the clear goes.
        if (inner_->storedValue(key))
            inner_->removeValue(key);
        if (arrived)
            notifyKeyChanged(key);
    }
}

void SecretSettingsBackend::noteUnavailable() {
    {
        std::lock_guard lock(mutex_);
        if (std::exchange(reportedUnavailable_, true))
            return;
    }
    secretsLogger().error(
        "The keyring cannot be reached: secret settings changed in this run are kept in memory "
        "only, and none is written to the settings file");
}

} // namespace vidav
