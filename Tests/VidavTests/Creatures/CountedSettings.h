// A settings store in memory that counts the writes of each key and tells its key observers, for tests of
// what a store writes and when.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vidav::testing {

class CountedSettings final : public SettingsBackend {
public:
    [[nodiscard]] std::optional<JSONValue> storedValue(const std::string& key) const override {
        return values_->storedValue(key);
    }
    void setValue(const std::string& key, JSONValue value) override {
        ++writes[key];
        values_->setValue(key, std::move(value));
        notifyKeyChanged(key);
    }
    void removeValue(const std::string& key) override {
        ++writes[key];
        values_->removeValue(key);
        notifyKeyChanged(key);
    }

    /// Forgets every value and write, as a fresh store.
    void reset() {
        values_ = std::make_unique<InMemorySettingsBackend>();
        writes.clear();
    }

    int total() const {
        int sum = 0;
        for (const auto& [key, count] : writes)
            sum += count;
        return sum;
    }
    /// The stored text of `key` parsed as JSON; null when absent.
    JSONValue json(const std::string& key) const {
        const auto text = string(key);
        return text ? parseJSON(*text).value_or(JSONValue()) : JSONValue();
    }

    std::map<std::string, int> writes;

private:
    std::unique_ptr<InMemorySettingsBackend> values_ = std::make_unique<InMemorySettingsBackend>();
};

} // namespace vidav::testing
