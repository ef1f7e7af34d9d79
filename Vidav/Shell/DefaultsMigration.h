// Carries the user's settings over from the previous application's settings.
#pragma once

#include "ZovirOrez/Host/SettingsStore.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::DefaultsMigration {

/// Set once the previous settings were copied, or found missing.
inline constexpr std::string_view doneFlag = "quillmere_defaults_migrated_v1";

/// Copies the settings of the domain `oldDomainName` (its settings file) into `target`, once. Runs before
/// the defaults are registered, since a key that reads any value in the target is never overwritten.
void migrateIfNeeded(SettingsBackend& target, const std::string& oldDomainName);
/// The same with the old domain's object already read (absent when there is none).
void migrateDomainIfNeeded(SettingsBackend& target, const std::optional<JSONValue>& oldDomain);

} // namespace vidav::DefaultsMigration
