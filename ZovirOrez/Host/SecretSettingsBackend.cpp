#include "ZovirOrez/Host/SecretSettingsBackend.h"

#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/SerialQueue.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace vidav {

namespace {

const Logger& secretsLogger() {
    // Never destroyed: the shipped backend's own destructor logs during the program's exit.
    static const Logger* const instance = new Logger("Settings");
    return *instance;
}

} // namespace

/// Everything the keyring worker touches. Its tasks hold it by plain pointer: it lives until the worker is
/// idle, or for the rest of the process when the worker was left behind in the keyring.
struct SecretSettingsBackend::Core {
    Core(SecretSettingsBackend& owner, std::shared_ptr<SettingsBackend> inner,
         std::shared_ptr<SecretStore> secrets, std::set<std::string> secretKeys)
        : inner(std::move(inner)), secrets(std::move(secrets)), secretKeys(std::move(secretKeys)),
          owner(&owner),
          // A thread of its own: a keyring call can wait on an unlock prompt for as long as nobody answers
          // it, and a worker left behind at the quit keeps it for the rest of the process.
          worker("vidav-secrets", SerialQueue::Threads::own) {}

    bool isSecret(const std::string& key) const { return secretKeys.contains(key); }

    /// Tells the backend's observers, while there is a backend.
    void notify(const std::string& key) {
        std::lock_guard lock(ownerMutex);
        if (owner != nullptr)
            owner->notifyKeyChanged(key);
    }

    void scheduleWrite(const std::string& key);
    /// On the worker: reads every secret key, moving secrets found in `inner` into the keyring.
    void loadSecrets();
    /// On the worker: writes the latest value of `key` to the keyring.
    void writeSecret(const std::string& key);
    /// On the worker: the keyring answered `key`'s write or read: the clear copy goes once it holds it.
    void keyringHolds(const std::string& key, bool holds);
    void noteUnavailable(const std::string& key);

    const std::shared_ptr<SettingsBackend> inner;
    const std::shared_ptr<SecretStore> secrets;
    const std::set<std::string> secretKeys;

    mutable std::mutex mutex;
    std::map<std::string, std::string> values;
    /// Keys changed in this run: the first read leaves them as they are.
    std::set<std::string> changed;
    /// Keys with a write on the worker's queue that has not started yet.
    std::set<std::string> queued;
    /// Writes queued or running: what a quit waits for.
    std::size_t writesPending = 0;
    /// Keys whose value in `values` the keyring holds.
    std::set<std::string> inKeyring;
    /// The keyring's last answer was that it cannot be reached.
    bool unreachable = false;
    bool reportedUnavailable = false;

    std::mutex ownerMutex;
    SecretSettingsBackend* owner;

    // Last, so it stops (finishing its queue) before the members its tasks use go away.
    SerialQueue worker;
};

SecretSettingsBackend::SecretSettingsBackend(std::shared_ptr<SettingsBackend> inner,
                                             std::shared_ptr<SecretStore> secrets,
                                             std::set<std::string> secretKeys,
                                             std::chrono::milliseconds quitWait)
    : core_(std::make_shared<Core>(*this, std::move(inner), std::move(secrets), std::move(secretKeys))),
      quitWait_(quitWait) {
    // A secret an older version kept in the settings file stays in force until the keyring holds it.
    for (const auto& key : core_->secretKeys) {
        if (auto clear = core_->inner->storedValue(key); clear && clear->is_string())
            core_->values[key] = clear->get<std::string>();
    }
    core_->worker.async([core = core_.get()] { core->loadSecrets(); });
}

SecretSettingsBackend::~SecretSettingsBackend() {
    // Only a write is worth the quit wait. Without one the keyring is given just the moment an idle worker
    // needs to stop: a read still running (the launch's, held by an unlock prompt nobody answers) saves
    // nothing.
    bool writing = false;
    {
        std::lock_guard lock(core_->mutex);
        writing = core_->writesPending > 0;
    }
    auto idle = std::make_shared<std::promise<void>>();
    auto reached = idle->get_future();
    core_->worker.async([idle] { idle->set_value(); });
    const bool answered = reached.wait_for(writing ? quitWait_ : std::min(quitWait_, idleWorkerWait)) ==
                          std::future_status::ready;
    {
        std::lock_guard lock(core_->ownerMutex);
        core_->owner = nullptr;
    }
    if (answered)
        return;
    // The keyring is waiting for something (an unlock prompt nobody answers): the worker and what it uses
    // stay for the rest of the process, which does not wait for them.
    if (writing)
        secretsLogger().error("The keyring did not answer in time; quitting without waiting for it");
    static auto* leftBehind = new std::vector<std::shared_ptr<Core>>;
    static std::mutex leftBehindMutex;
    std::lock_guard lock(leftBehindMutex);
    leftBehind->push_back(std::move(core_));
}

void SecretSettingsBackend::waitUntilIdle() {
    core_->worker.waitUntilIdle();
}

std::optional<JSONValue> SecretSettingsBackend::storedValue(const std::string& key) const {
    if (!core_->isSecret(key))
        return core_->inner->storedValue(key);
    std::lock_guard lock(core_->mutex);
    auto found = core_->values.find(key);
    if (found == core_->values.end())
        return std::nullopt;
    return JSONValue(found->second);
}

bool SecretSettingsBackend::keptForThisRunOnly(const std::string& key) const {
    if (!core_->isSecret(key))
        return false;
    std::lock_guard lock(core_->mutex);
    return core_->unreachable && core_->values.contains(key) && !core_->inKeyring.contains(key);
}

bool SecretSettingsBackend::unreadableForThisRun(const std::string& key) const {
    if (!core_->isSecret(key))
        return false;
    std::lock_guard lock(core_->mutex);
    return core_->unreachable && !core_->values.contains(key);
}

void SecretSettingsBackend::setValue(const std::string& key, JSONValue value) {
    if (!core_->isSecret(key)) {
        core_->inner->setValue(key, std::move(value));
        notifyKeyChanged(key);
        return;
    }
    if (!value.is_string()) {
        secretsLogger().error("Dropped a value of the secret setting \"" + key + "\" that is no text");
        return;
    }
    {
        std::lock_guard lock(core_->mutex);
        core_->values[key] = value.get<std::string>();
        core_->changed.insert(key);
        core_->inKeyring.erase(key);
    }
    // A copy in the clear from an older version stays until the keyring holds the new value: until then it
    // is what the next launch finds if the keyring is still away.
    core_->scheduleWrite(key);
    notifyKeyChanged(key);
}

void SecretSettingsBackend::removeValue(const std::string& key) {
    if (!core_->isSecret(key)) {
        core_->inner->removeValue(key);
        notifyKeyChanged(key);
        return;
    }
    {
        std::lock_guard lock(core_->mutex);
        core_->values.erase(key);
        core_->changed.insert(key);
        core_->inKeyring.erase(key);
    }
    // The user wants it gone: a copy in the clear goes at once, whatever the keyring answers.
    if (core_->inner->storedValue(key))
        core_->inner->removeValue(key);
    core_->scheduleWrite(key);
    notifyKeyChanged(key);
}

void SecretSettingsBackend::Core::scheduleWrite(const std::string& key) {
    {
        std::lock_guard lock(mutex);
        // A write already waiting reads the latest value when it runs.
        if (!queued.insert(key).second)
            return;
        ++writesPending;
    }
    worker.async([this, key] {
        writeSecret(key);
        std::lock_guard lock(mutex);
        --writesPending;
    });
}

void SecretSettingsBackend::Core::writeSecret(const std::string& key) {
    std::optional<std::string> value;
    {
        std::lock_guard lock(mutex);
        queued.erase(key);
        if (auto found = values.find(key); found != values.end())
            value = found->second;
    }
    if (!(value ? secrets->store(key, *value) : secrets->remove(key))) {
        noteUnavailable(key);
        return;
    }
    bool current = false;
    {
        std::lock_guard lock(mutex);
        const auto found = values.find(key);
        // A change made while the keyring worked is written by the next task.
        current = value ? found != values.end() && found->second == *value : found == values.end();
    }
    keyringHolds(key, current && value.has_value());
}

void SecretSettingsBackend::Core::keyringHolds(const std::string& key, bool holds) {
    bool wasUnreachable = false;
    {
        std::lock_guard lock(mutex);
        wasUnreachable = std::exchange(unreachable, false);
        if (holds)
            inKeyring.insert(key);
    }
    if (holds && inner->storedValue(key))
        inner->removeValue(key);
    if (wasUnreachable)
        for (const auto& each : secretKeys)
            notify(each);
}

void SecretSettingsBackend::Core::loadSecrets() {
    for (const auto& key : secretKeys) {
        auto found = secrets->lookup(key);
        if (!found.available) {
            // Secrets in the clear stay where they are rather than being lost.
            noteUnavailable(key);
            return;
        }
        std::optional<std::string> moveToKeyring;
        bool arrived = false;
        {
            std::lock_guard lock(mutex);
            if (changed.contains(key))
                continue;
            if (found.secret) {
                auto& held = values[key];
                arrived = held != *found.secret;
                held = *found.secret;
                inKeyring.insert(key);
            } else if (auto clear = values.find(key); clear != values.end()) {
                moveToKeyring = clear->second;
            }
        }
        if (moveToKeyring) {
            if (!secrets->store(key, *moveToKeyring)) {
                noteUnavailable(key);
                continue;
            }
            secretsLogger().info("Moved the secret setting \"" + key +
                                 "\" from the settings file to the keyring");
        }
        // The keyring holds the secret now: a copy in the clear goes.
        keyringHolds(key, found.secret.has_value() || moveToKeyring.has_value());
        if (arrived)
            notify(key);
    }
}

void SecretSettingsBackend::Core::noteUnavailable(const std::string& key) {
    bool first = false;
    std::vector<std::string> held;
    {
        std::lock_guard lock(mutex);
        unreachable = true;
        first = !std::exchange(reportedUnavailable, true);
        for (const auto& each : secretKeys)
            if (each == key || values.contains(each))
                held.push_back(each);
    }
    if (first)
        secretsLogger().error(
            "The keyring cannot be reached: secret settings are kept in memory for this run "
            "only, and none is written to the settings file");
    // Whoever shows the key says now that it will not outlast the run.
    for (const auto& each : held)
        notify(each);
}

} // namespace vidav
