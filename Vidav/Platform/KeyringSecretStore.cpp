#include "Vidav/Platform/KeyringSecretStore.h"

#include "Vidav/Platform/SessionBusAutolaunch.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/ProductName.h"

#include <libsecret/secret.h>

namespace vidav {

namespace {

const Logger& keyringLogger() {
    static const Logger instance("Keyring");
    return instance;
}

const SecretSchema* vidavSecretSchema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.vidav.Secret";
        made.flags = SECRET_SCHEMA_NONE;
        made.attributes[0].name = "name";
        made.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return made;
    }();
    return &schema;
}

/// Without a session bus there is no keyring to ask: each call answers "unavailable" at once, with no error
/// of its own (the settings say once that the keyring cannot be reached).
bool withoutBus() {
    return SessionBusAutolaunch::sessionHasNoBus();
}

std::string failureKey(const char* step, const std::string& name) {
    return std::string(step) + '\0' + name + '\0';
}

} // namespace

bool KeyringSecretStore::failed(GError* error, const char* step, const std::string& name) {
    if (!error) {
        worked(step, name);
        return false;
    }
    const std::string line =
        std::string("The keyring could not ") + step + " \"" + name + "\": " + error->message;
    g_error_free(error);
    // A keyring that refuses a write refuses each retry of it alike (one without a login collection, within
    // a second): the log says so once.
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        first = reported_.insert(failureKey(step, name) + line).second;
    }
    if (first)
        keyringLogger().error(line);
    return true;
}

void KeyringSecretStore::worked(const char* step, const std::string& name) {
    const std::string key = failureKey(step, name);
    std::lock_guard lock(mutex_);
    for (auto it = reported_.lower_bound(key); it != reported_.end() && it->starts_with(key);)
        it = reported_.erase(it);
}

SecretStore::Lookup KeyringSecretStore::lookup(const std::string& name) {
    if (withoutBus())
        return {};
    GError* error = nullptr;
    gchar* found =
        secret_password_lookup_sync(vidavSecretSchema(), nullptr, &error, "name", name.c_str(), nullptr);
    if (failed(error, "read", name))
        return {};
    Lookup answer{.available = true, .secret = std::nullopt};
    if (found) {
        answer.secret = std::string(found);
        secret_password_free(found);
    }
    return answer;
}

bool KeyringSecretStore::store(const std::string& name, const std::string& secret) {
    if (withoutBus())
        return false;
    GError* error = nullptr;
    const std::string label = std::string(productName) + ": " + name;
    const gboolean stored =
        secret_password_store_sync(vidavSecretSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                   secret.c_str(), nullptr, &error, "name", name.c_str(), nullptr);
    return !failed(error, "store", name) && stored;
}

bool KeyringSecretStore::remove(const std::string& name) {
    if (withoutBus())
        return false;
    GError* error = nullptr;
    // False without an error means there was nothing to remove.
    (void)secret_password_clear_sync(vidavSecretSchema(), nullptr, &error, "name", name.c_str(), nullptr);
    return !failed(error, "remove", name);
}

} // namespace vidav
