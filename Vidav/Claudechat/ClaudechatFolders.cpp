#include "Vidav/Claudechat/ClaudechatFolders.h"

#include "ZovirOrez/Host/FileSettingsBackend.h"

namespace vidav::ClaudechatFolders {

std::string supportFolder() {
    return (FileSettingsBackend::configHome() / "Claude").string();
}

} // namespace vidav::ClaudechatFolders
