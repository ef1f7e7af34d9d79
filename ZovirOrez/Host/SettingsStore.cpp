#include "ZovirOrez/Host/SettingsStore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vidav {

std::optional<JSONValue> SettingsBackend::value(const std::string& key) const {
    if (auto stored = storedValue(key))
        return stored;
    std::lock_guard lock(registeredMutex_);
    auto found = registered_.find(key);
    if (found == registered_.end())
        return std::nullopt;
    return found->second;
}

void SettingsBackend::registerDefaults(const JSONValue& defaults) {
    if (!defaults.is_object())
        return;
    std::lock_guard lock(registeredMutex_);
    for (auto entry = defaults.begin(); entry != defaults.end(); ++entry)
        registered_[entry.key()] = entry.value();
}

std::optional<std::string> SettingsBackend::string(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->is_string())
        return std::nullopt;
    return stored->get<std::string>();
}

std::optional<bool> SettingsBackend::boolean(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->is_boolean())
        return std::nullopt;
    return stored->get<bool>();
}

std::optional<double> SettingsBackend::number(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->is_number())
        return std::nullopt;
    return stored->get<double>();
}

std::optional<long long> SettingsBackend::integer(const std::string& key) const {
    auto stored = value(key);
    if (!stored || !stored->is_number())
        return std::nullopt;
    if (stored->is_number_unsigned()) {
        const auto value = stored->get<unsigned long long>();
        if (value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
            return std::nullopt;
        return static_cast<long long>(value);
    }
    if (stored->is_number_float()) {
        // Truncated toward zero; a value no integer can hold is no integer at all.
        const double value = stored->get<double>();
        if (!std::isfinite(value) || value >= 0x1p63 || value < -0x1p63)
            return std::nullopt;
        return static_cast<long long>(value);
    }
    return stored->get<long long>();
}

std::optional<JSONValue> InMemorySettingsBackend::storedValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

void InMemorySettingsBackend::setValue(const std::string& key, JSONValue value) {
    {
        std::lock_guard lock(mutex_);
        values_[key] = std::move(value);
    }
    notifyKeyChanged(key);
}

void InMemorySettingsBackend::removeValue(const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        if (values_.erase(key) == 0)
            return;
    }
    notifyKeyChanged(key);
}

SettingsBackend::KeyObserverID SettingsBackend::observeKey(std::string key, std::function<void()> onChange) {
    std::lock_guard lock(observersMutex_);
    const KeyObserverID id = nextObserver_++;
    keyObservers_.emplace(id,
                          KeyObserver{std::move(key), false,
                                      [onChange = std::move(onChange)](const std::string&) { onChange(); }});
    return id;
}

SettingsBackend::KeyObserverID
SettingsBackend::observeKeyPrefix(std::string prefix, std::function<void(const std::string&)> onChange) {
    std::lock_guard lock(observersMutex_);
    const KeyObserverID id = nextObserver_++;
    keyObservers_.emplace(id, KeyObserver{std::move(prefix), true, std::move(onChange)});
    return id;
}

void SettingsBackend::removeKeyObserver(KeyObserverID id) {
    std::lock_guard lock(observersMutex_);
    keyObservers_.erase(id);
}

void SettingsBackend::notifyKeyChanged(const std::string& key) const {
    std::vector<std::function<void(const std::string&)>> callbacks;
    {
        std::lock_guard lock(observersMutex_);
        for (const auto& [id, observer] : keyObservers_) {
            if (observer.prefix ? key.starts_with(observer.key) : observer.key == key)
                callbacks.push_back(observer.onChange);
        }
    }
    for (const auto& callback : callbacks)
        callback(key);
}

namespace {

struct Stores {
    std::mutex mutex;
    std::shared_ptr<SettingsBackend> shipped = std::make_shared<InMemorySettingsBackend>();
    std::shared_ptr<SettingsBackend> override;
    // Every store ever installed stays alive, so a reference handed out by defaults() never dangles when
    // another thread replaces the store meanwhile.
    std::vector<std::shared_ptr<SettingsBackend>> installed{shipped};
};

Stores& stores() {
    static auto* instance = new Stores();
    return *instance;
}

/// Call with the mutex held.
void keepAlive(const std::shared_ptr<SettingsBackend>& store) {
    auto& installed = stores().installed;
    if (store && std::find(installed.begin(), installed.end(), store) == installed.end())
        installed.push_back(store);
}

} // namespace

SettingsBackend& SettingsStore::defaults() {
    std::lock_guard lock(stores().mutex);
    return stores().override ? *stores().override : *stores().shipped;
}

SettingsBackend& SettingsStore::shipped() {
    std::lock_guard lock(stores().mutex);
    return *stores().shipped;
}

std::shared_ptr<SettingsBackend> SettingsStore::defaultsOverride() {
    std::lock_guard lock(stores().mutex);
    return stores().override;
}

void SettingsStore::setDefaultsOverride(std::shared_ptr<SettingsBackend> store) {
    std::lock_guard lock(stores().mutex);
    keepAlive(store);
    stores().override = std::move(store);
}

void SettingsStore::setShipped(std::shared_ptr<SettingsBackend> store) {
    std::lock_guard lock(stores().mutex);
    if (store) {
        keepAlive(store);
        stores().shipped = std::move(store);
    }
}

} // namespace vidav
