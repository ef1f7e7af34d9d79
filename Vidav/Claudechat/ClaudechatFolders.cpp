#include "Vidav/Claudechat/ClaudechatFolders.h"

#include "ZovirOrez/Host/FileSettingsBackend.h"

namespace vidav::ClaudechatFolders {

std::string supportFolder() {
    return (FileSettingsBackend::configHome() / "Claude").string();
}

std::string indexedDBFolder() {
    return (FileSettingsBackend::configHome() / "Claude" / "IndexedDB").string();
}

} // namespace vidav::ClaudechatFolders
