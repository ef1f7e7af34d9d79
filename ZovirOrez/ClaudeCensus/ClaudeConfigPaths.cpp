#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"

#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace vidav::ClaudeConfigPaths {

namespace {

// One resolution kept per process: the inputs it came from and the folder it produced, guarded together so
// that two threads never store different folders for one key.
std::mutex cacheLock;
std::optional<std::string> cachedKey;
std::optional<std::string> cachedValue;

bool isDirectory(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::optional<std::string> environmentConfigDir() {
    if (const char* variable = std::getenv("CLAUDE_CONFIG_DIR"))
        return std::string(variable);
    return std::nullopt;
}

} // namespace

std::string configDir() {
    // The inputs are read before the lock: the settings store and the environment take their own.
    const std::optional<std::string> preference =
        SettingsStore::defaults().string(std::string(preferenceKey));
    const std::optional<std::string> environment = environmentConfigDir();
    const std::string homeDir = VidavHome::current().standardizedPath;
    std::string key = preference.value_or(std::string());
    key.push_back('\0');
    key.append(environment.value_or(std::string()));
    key.push_back('\0');
    key.append(homeDir);

    std::lock_guard lock(cacheLock);
    if (cachedKey == key && cachedValue)
        return *cachedValue;
    std::optional<std::string_view> preferenceView;
    if (preference)
        preferenceView = *preference;
    std::optional<std::string_view> environmentView;
    if (environment)
        environmentView = *environment;
    std::string value = resolve(preferenceView, environmentView, homeDir, isDirectory);
    cachedKey = std::move(key);
    cachedValue = value;
    return value;
}

std::string projectsDir() {
    return configDir() + "/projects";
}

std::string settingsPath() {
    return configDir() + "/settings.json";
}

void invalidateCache() {
    std::lock_guard lock(cacheLock);
    cachedKey.reset();
    cachedValue.reset();
}

std::string canonical(std::string_view text) {
    return precomposed(text);
}

std::vector<std::string> discoverLiveDirs(std::string_view primary, std::string_view homeDir,
                                          const std::vector<std::string>& primaryEntries,
                                          const std::function<bool(const std::string&)>& directoryExists) {
    std::vector<std::string> live{canonical(primary)};
    std::vector<std::string> found;
    for (const std::string& name : primaryEntries) {
        if (!name.starts_with(".claude"))
            continue;
        std::string path = canonical(std::string(homeDir) + "/" + name);
        if (directoryExists(path + "/projects"))
            found.push_back(std::move(path));
    }
    std::sort(found.begin(), found.end());
    for (std::string& path : found)
        if (std::find(live.begin(), live.end(), path) == live.end())
            live.push_back(std::move(path));
    return live;
}

std::vector<std::string> allLiveConfigDirs() {
    const std::string homeDir = VidavHome::current().standardizedPath;
    std::vector<std::string> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(homeDir, error), end; !error && it != end;
         it.increment(error))
        entries.push_back(it->path().filename().string());
    if (error)
        entries.clear();
    return discoverLiveDirs(configDir(), homeDir, entries, isDirectory);
}

std::string displayPath(std::string_view path, std::string_view homeDir) {
    if (path == homeDir)
        return "~";
    if (path.size() > homeDir.size() && path.starts_with(homeDir) && path[homeDir.size()] == '/') {
        std::string shown(1, '~');
        shown.append(path.substr(homeDir.size()));
        return shown;
    }
    return std::string(path);
}

std::optional<std::string> normalized(std::optional<std::string_view> path, std::string_view homeDir) {
    if (!path)
        return std::nullopt;
    std::string folder = trimmed(*path);
    if (folder.empty())
        return std::nullopt;
    if (folder == "~")
        folder = std::string(homeDir);
    else if (folder.starts_with("~/"))
        folder = std::string(homeDir) + "/" + folder.substr(2);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.starts_with('/') || folder == "/")
        return std::nullopt;
    return precomposed(folder);
}

std::string resolve(std::optional<std::string_view> preference, std::optional<std::string_view> environment,
                    std::string_view homeDir,
                    const std::function<bool(const std::string&)>& directoryExists) {
    if (auto folder = normalized(preference, homeDir))
        return *folder;
    if (auto folder = normalized(environment, homeDir))
        return *folder;
    const std::string home(homeDir);
    for (const char* candidate : {"/.claude", "/.config/claude", "/.config/claude-code"})
        if (directoryExists(home + candidate + "/projects"))
            return home + candidate;
    return home + "/.claude";
}

std::optional<std::string> listProfile(const std::optional<std::string>& claudeStore,
                                       const std::string& homeDir) {
    if (!claudeStore)
        return std::nullopt;
    const std::string store = claudeStore->empty() ? homeDir + "/.claude" : *claudeStore;
    return normalized(store, homeDir);
}

} // namespace vidav::ClaudeConfigPaths
