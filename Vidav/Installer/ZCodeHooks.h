// ZCode keeps its hooks in one JSON or JSONC file under "hooks": an on/off switch and a map of event names to
// groups. Only that member is edited; every other byte of the file stays.
#pragma once

#include "Vidav/Installer/ExternalHooks.h"
#include "ZovirOrez/Support/JSONValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vidav::ConfigInstaller {

/// The events ZCode takes; an event of the table outside this set is not written.
inline constexpr std::array<std::string_view, 7> zcodeAllowedEvents = {
    "SessionStart", "UserPromptSubmit",   "PreToolUse", "PermissionRequest",
    "PostToolUse",  "PostToolUseFailure", "Stop"};

/// The bridge command (one shell word, quoted when it needs it) with " --source zcode".
std::string zcodeInjectedCommand();

/// Why our groups may not go into the object `root` of ZCode's file: its "hooks", their "events" or one of
/// our events there holds a value of the user's in another shape (hookShapeRefusal). Absent when they may.
[[nodiscard]] std::optional<std::string> zcodeHookShapeRefusal(const JSONValue& root);

/// `text` with our group appended under every event, after the user's groups and in place of earlier ones of
/// ours, and "enabled" set to true only when it is missing. Absent when the text is not one JSON object,
/// holds a value in the way (zcodeHookShapeRefusal) or the editor refuses the edit.
[[nodiscard]] std::optional<std::string> mergeZcodeHooks(std::string_view text);
/// `text` without our groups; "hooks" goes whole when nothing but "enabled" and emptied events remain. The
/// text unchanged when it holds none of ours or cannot be read as an object.
std::string removeManagedZcodeHooks(std::string_view text);

/// True when the file holds our groups afterwards or ZCode is not on this machine; false, writing nothing,
/// when the file is unreadable, not UTF-8, not one JSON object, the edit is refused or the write fails.
[[nodiscard]] bool installZcodeHooks();
/// Whether the file holds at least one group of ours.
bool isZcodeHooksInstalled();
/// Takes our groups out. Absent when none is left; otherwise why they stay.
[[nodiscard]] std::optional<UninstallFailure> uninstallZcodeHooks();

} // namespace vidav::ConfigInstaller
