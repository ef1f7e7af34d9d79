// The desktop's keyring (the Secret Service over D-Bus: GNOME Keyring, KWallet) as the application's secret
// store.
#pragma once

#include "ZovirOrez/Host/SecretStore.h"

#include <mutex>
#include <set>
#include <string>

using GError = struct _GError;

namespace vidav {

/// Secrets kept as passwords of the schema "org.vidav.Secret", told apart by the attribute "name", in the
/// default collection. Each call is a blocking D-Bus round trip and may wait for the user to unlock the
/// keyring. A failure is logged once: the same failure of the same step for the same name again only after
/// that step has worked for it.
class KeyringSecretStore final : public SecretStore {
public:
    [[nodiscard]] Lookup lookup(const std::string& name) override;
    [[nodiscard]] bool store(const std::string& name, const std::string& secret) override;
    [[nodiscard]] bool remove(const std::string& name) override;

private:
    /// Logs and frees `error`; true when there was one. The message is the keyring's own and names no secret.
    bool failed(GError* error, const char* step, const std::string& name);
    void worked(const char* step, const std::string& name);

    std::mutex mutex_;
    /// The failures logged since their step last worked: step, name and the keyring's message.
    std::set<std::string> reported_;
};

} // namespace vidav
