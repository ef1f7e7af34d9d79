#include "ZovirOrez/SettingsStore.h"

#include <vector>

namespace vidav {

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
    if (stored->is_number_float())
        return static_cast<long long>(stored->get<double>());
    return stored->get<long long>();
}

std::optional<JSONValue> InMemorySettingsBackend::value(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

void InMemorySettingsBackend::setValue(const std::string& key, JSONValue value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
}

void InMemorySettingsBackend::removeValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    values_.erase(key);
}

namespace {

struct Stores {
    std::mutex mutex;
    std::shared_ptr<SettingsBackend> shipped = std::make_shared<InMemorySettingsBackend>();
    std::shared_ptr<SettingsBackend> override;
    // Every store ever installed stays alive, so a reference handed out by defaults() never dangles when
    // another thread replaces the store meanwhile.
    std::vector<std::shared_ptr<SettingsBackend>> installed;
};

Stores& stores() {
    static auto* instance = new Stores();
    return *instance;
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
    if (store)
        stores().installed.push_back(store);
    stores().override = std::move(store);
}

void SettingsStore::setShipped(std::shared_ptr<SettingsBackend> store) {
    std::lock_guard lock(stores().mutex);
    if (store) {
        stores().installed.push_back(store);
        stores().shipped = std::move(store);
    }
}

} // namespace vidav
