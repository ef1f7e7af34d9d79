// Where the application keeps its secrets: the desktop's keyring, never a file of our own that a copied home
// folder or a backup would give away.
#pragma once

#include <optional>
#include <string>

namespace vidav {

/// A keyring of named text secrets. Calls may block (a keyring that is locked asks the user), so callers make
/// them off the main thread. Implementations never log a secret.
class SecretStore {
public:
    struct Lookup {
        /// False when the keyring could not be asked at all (none running, refused); `secret` is then absent.
        bool available = false;
        std::optional<std::string> secret;
    };

    virtual ~SecretStore() = default;
    [[nodiscard]] virtual Lookup lookup(const std::string& name) = 0;
    /// Replaces the secret `name`; false when the keyring did not take it.
    [[nodiscard]] virtual bool store(const std::string& name, const std::string& secret) = 0;
    /// Removes the secret `name`; true when it is gone, also when it never was there.
    [[nodiscard]] virtual bool remove(const std::string& name) = 0;
};

} // namespace vidav
