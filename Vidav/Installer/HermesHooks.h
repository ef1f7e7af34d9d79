// Hermes reads shell hooks from ~/.hermes/config.yaml: under "hooks", a list of entries per event name. The
// program puts one entry of its own first in each event it follows, editing the file as a YAML document.
#pragma once

#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/TraeCLIHooks.h"

#include <optional>
#include <string>
#include <string_view>

namespace vidav::ConfigInstaller {

/// The text with the program's entry first under each followed event and the user's after it in order;
/// absent when no entry can be placed: the text does not load, holds no value, has no mapping at its top,
/// uses anchors, aliases or non-scalar keys, or has a "hooks" value that is not a mapping or an event that
/// is not a list.
std::optional<std::string> mergeHermesHooks(std::string_view text);
/// The same merge for the entry `hook` names (a remote host's): its command, its rule of what is its own.
std::optional<std::string> mergeHermesHooks(std::string_view text, const ManagedHookCommand& hook);
/// The text without the program's entries (events and "hooks" left empty are removed); unchanged when it
/// holds none or cannot be rewritten as it was.
std::string removeManagedHermesHooks(std::string_view text);

/// Writes the program's entries into hermesConfigPath(); success without writing when ~/.hermes is missing.
[[nodiscard]] bool installHermesHooks();
/// Takes them out again. Absent when none is left; otherwise why they stay.
[[nodiscard]] std::optional<UninstallFailure> uninstallHermesHooks();

} // namespace vidav::ConfigInstaller
