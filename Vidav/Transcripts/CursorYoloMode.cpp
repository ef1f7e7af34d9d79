#include "Vidav/Transcripts/CursorYoloMode.h"

#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "ZovirOrez/Host/FileSettingsBackend.h"
#include "ZovirOrez/Support/SmallFile.h"
#include "ZovirOrez/Transcripts/StoreReads.h"

namespace vidav::CursorYoloMode {

std::filesystem::path settingsPath() {
    return FileSettingsBackend::configHome() / "Cursor" / "User" / "settings.json";
}

bool detect() {
    const auto text = readSmallRegularFile(settingsPath().string(), StoreReads::wholeFileLimit);
    const auto settings = text ? ConfigInstaller::parseJSONText(*text) : std::nullopt;
    if (!settings)
        return false;
    const JSONValue* general = jsonMember(*settings, "cursor.general.yoloMode");
    if (general && general->is_boolean() && general->get<bool>())
        return true;
    const JSONValue* agent = jsonMember(*settings, "cursor.agent.enableYoloMode");
    return agent && agent->is_boolean() && agent->get<bool>();
}

} // namespace vidav::CursorYoloMode
