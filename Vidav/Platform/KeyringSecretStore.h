// The desktop's keyring (the Secret Service over D-Bus: GNOME Keyring, KWallet) as the application's secret
// store.
#pragma once

#include "ZovirOrez/Host/SecretStore.h"

namespace vidav {

/// Secrets kept as passwords of the schema "org.vidav.Secret", told apart by the attribute "name", in the
/// default collection. Each call is a blocking D-Bus round trip and may wait for the user to unlock the
/// keyring.
class KeyringSecretStore final : public SecretStore {
public:
    [[nodiscard]] Lookup lookup(const std::string& name) override;
    [[nodiscard]] bool store(const std::string& name, const std::string& secret) override;
    [[nodiscard]] bool remove(const std::string& name) override;
};

} // namespace vidav
