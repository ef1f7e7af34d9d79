// Whether auto-run ("YOLO") mode is on in the Cursor editor's user settings. Read once per Cursor card,
// before its first event's effects, on the main thread.
#pragma once

#include <filesystem>

namespace vidav::CursorYoloMode {

/// "$XDG_CONFIG_HOME/Cursor/User/settings.json" (else under "~/.config").
std::filesystem::path settingsPath();

/// True when "cursor.general.yoloMode" is true, else the boolean "cursor.agent.enableYoloMode". A settings
/// file that is missing, larger than 32 MiB, no UTF-8 or no JSON object once its comments are removed
/// (a trailing comma included) gives false.
bool detect();

} // namespace vidav::CursorYoloMode
