// The settings store every part of the application reads its settings through.
#pragma once

#include "ZovirOrez/Support/JSONValue.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vidav {

/// Where settings are kept: a JSON file in the application, memory in tests. Values are JSON values (the
/// defaults system's numbers, texts, booleans, arrays, dictionaries; data is kept as a text).
/// Implementations must be safe to use from any thread.
///
/// Two layers answer a read: the values stored (persistent, what the user set) and the registered defaults
/// (kept in memory only, registered again at every launch). A stored value always wins.
class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;
    /// The stored value, else the registered default.
    [[nodiscard]] std::optional<JSONValue> value(const std::string& key) const;
    /// The stored value alone.
    [[nodiscard]] virtual std::optional<JSONValue> storedValue(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, JSONValue value) = 0;
    virtual void removeValue(const std::string& key) = 0;
    /// The key's value will not outlast this run: it is a secret the keyring could not take. False for
    /// every backend that keeps what it is given.
    [[nodiscard]] virtual bool keptForThisRunOnly(const std::string& key) const {
        (void)key;
        return false;
    }
    /// The key is a secret whose value could not be read: the keyring cannot be reached and nothing was set
    /// on the key in this run, so a value kept there in an earlier run reads as absent. False for every
    /// backend that keeps what it is given.
    [[nodiscard]] virtual bool unreadableForThisRun(const std::string& key) const {
        (void)key;
        return false;
    }

    /// Adds every key and value of `defaults` (an object; anything else is ignored) to the registered
    /// defaults, replacing earlier registrations of the same keys. Nothing is stored.
    void registerDefaults(const JSONValue& defaults);

    // Typed reads: absent when the key is missing or holds another type.
    [[nodiscard]] std::optional<std::string> string(const std::string& key) const;
    [[nodiscard]] std::optional<bool> boolean(const std::string& key) const;
    [[nodiscard]] std::optional<double> number(const std::string& key) const;
    [[nodiscard]] std::optional<long long> integer(const std::string& key) const;

    using KeyObserverID = std::uint64_t;
    /// `onChange` runs after every write or removal of `key`, on the thread that made it, outside the
    /// backend's locks; whoever needs the main thread hops there itself.
    KeyObserverID observeKey(std::string key, std::function<void()> onChange);
    /// The same for every key that starts with `prefix`, told which key changed: for a family of keys whose
    /// members are not known in advance (one per agent, the user's own agents included).
    KeyObserverID observeKeyPrefix(std::string prefix, std::function<void(const std::string& key)> onChange);
    /// Either kind of observer.
    void removeKeyObserver(KeyObserverID id);

protected:
    /// Backends call this after a change of `key`, with their own locks released.
    void notifyKeyChanged(const std::string& key) const;

private:
    mutable std::mutex registeredMutex_;
    std::map<std::string, JSONValue> registered_;
    mutable std::mutex observersMutex_;
    struct KeyObserver {
        std::string key; ///< the whole key, or its start when `prefix`
        bool prefix = false;
        std::function<void(const std::string&)> onChange;
    };
    std::map<KeyObserverID, KeyObserver> keyObservers_;
    KeyObserverID nextObserver_ = 1;
};

/// Settings kept in memory.
class InMemorySettingsBackend final : public SettingsBackend {
public:
    [[nodiscard]] std::optional<JSONValue> storedValue(const std::string& key) const override;
    void setValue(const std::string& key, JSONValue value) override;
    void removeValue(const std::string& key) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, JSONValue> values_;
};

/// The process-wide store: `defaults()` is the override when one is set, else the standard store.
class SettingsStore {
public:
    /// The store to read and write settings through.
    static SettingsBackend& defaults();
    /// Always the standard store, whatever the override.
    static SettingsBackend& shipped();

    static std::shared_ptr<SettingsBackend> defaultsOverride();
    /// Replaces the store `defaults()` returns; nullptr restores the standard store.
    static void setDefaultsOverride(std::shared_ptr<SettingsBackend> store);
    /// Installs the standard store (the application's file backend). Until then it is kept in memory.
    static void setShipped(std::shared_ptr<SettingsBackend> store);
};

} // namespace vidav
