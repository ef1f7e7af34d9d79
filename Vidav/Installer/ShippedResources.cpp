#include "Vidav/Installer/ShippedResources.h"

#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <mutex>

namespace vidav::ShippedResources {
namespace {

namespace fs = std::filesystem;

std::mutex& overrideLock() {
    static std::mutex lock;
    return lock;
}

std::optional<fs::path>& rootOverride() {
    static std::optional<fs::path> path;
    return path;
}

} // namespace

fs::path root() {
    {
        std::scoped_lock hold(overrideLock());
        if (rootOverride())
            return *rootOverride();
    }
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (!error) {
        const fs::path installed = executable.parent_path() / ".." / "share" / "vidav";
        if (fs::is_directory(installed, error))
            return installed.lexically_normal();
    }
    return VIDAV_SOURCE_RESOURCES_DIR;
}

void setRootOverride(std::optional<fs::path> path) {
    std::scoped_lock hold(overrideLock());
    rootOverride() = std::move(path);
}

std::optional<std::string> text(std::string_view relative) {
    const auto contents = AgentFile::read(root() / relative);
    if (!contents || !*contents || !isValidUTF8(**contents))
        return std::nullopt;
    return **contents;
}

} // namespace vidav::ShippedResources
