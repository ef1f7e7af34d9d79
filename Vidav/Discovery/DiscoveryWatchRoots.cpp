#include "Vidav/Discovery/DiscoveryWatchRoots.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/AccountUsage/UsageRefreshPolicy.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Discovery/SessionModelLookup.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace vidav::DiscoveryWatchRoots {
namespace {

bool somethingAt(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

bool folderAt(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

} // namespace

std::vector<std::string> roots(const std::function<bool(std::string_view source)>& enabled) {
    const std::string home = ConfigInstaller::homeDir();
    const std::vector<std::pair<std::string_view, std::string>> stores{
        {"claude", ClaudeConfigPaths::projectsDir()},
        {"codex", home + "/.codex/sessions"},
        {"gemini", home + "/.gemini/tmp"},
        {"qoder", home + "/.qoder/projects"},
        {"codebuddy", home + "/.codebuddy/projects"},
        {"droid", home + "/.factory/sessions"},
        {"cursor", home + "/.cursor/projects"},
        {"copilot", home + "/.copilot/session-state"},
        {"opencode", home + "/.local/share/opencode"},
        {"kimi", home + "/.kimi-code/sessions"},
        {"kimi", home + "/.kimi/sessions"},
    };
    std::vector<std::string> found;
    for (const auto& [source, path] : stores)
        if (enabled(source) && somethingAt(path))
            found.push_back(path);
    if (enabled("cline"))
        for (const char* name : {"state", "tasks"})
            if (const std::string path = ConfigInstaller::clineExtensionStorageDir() + "/" + name;
                somethingAt(path))
                found.push_back(path);

    std::vector<std::string> usage;
    if (std::string path = home + "/" + std::string(UsageRefreshPolicy::bridgeCacheDirectory); folderAt(path))
        usage.push_back(std::move(path));
    for (const std::string& config : SessionModelLookup::allLiveConfigDirs()) {
        std::string path = config + "/" + std::string(UsageRefreshPolicy::herdrCacheDirectory);
        if (folderAt(path) && std::ranges::find(usage, path) == usage.end())
            usage.push_back(std::move(path));
    }
    found.insert(found.end(), usage.begin(), usage.end());
    return found;
}

} // namespace vidav::DiscoveryWatchRoots
