#include "Vidav/Installer/OpencodePlugin.h"

#include "Vidav/Installer/AgentFileRemoval.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/JSONMinimalEditor.h"
#include "Vidav/Installer/ShippedResources.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>

namespace vidav::ConfigInstaller {
namespace {

namespace fs = std::filesystem;

/// The file's text when it is there and UTF-8; absent otherwise (`unreadable` tells which).
std::optional<std::string> readPluginText(const std::string& path, bool* unreadable = nullptr) {
    const auto contents = AgentFile::read(path);
    const bool bad = !contents || (*contents && !isValidUTF8(**contents));
    if (unreadable)
        *unreadable = bad;
    if (bad || !*contents)
        return std::nullopt;
    return **contents;
}

bool writePluginText(const std::string& path, const std::string& text, mode_t newFileMode = 0644) {
    const auto written = AgentFile::update(
        path, [&](const std::optional<std::string>&) { return std::optional<std::string>(text); },
        newFileMode);
    return written.has_value();
}

std::string utcStamp();

// The remover of our references for the file at `path`, backing the file up before its first change.
TextRemover opencodeRemover(const std::string& path) {
    return [path](std::string_view text) {
        const std::string original(text);
        const auto cleaned = removeOpencodePluginRef(original);
        if (!cleaned || *cleaned == original)
            return original;
        backupOpencodeConfig(path, original);
        return *cleaned;
    };
}

bool holdsOpencodeReference(std::string_view text) {
    if (const auto root = parseJSONText(text)) {
        const JSONValue* list = jsonMember(*root, "plugin");
        return list && list->is_array() && std::ranges::any_of(*list, isOurOpencodeReference);
    }
    return isOurOpencodeReference(JSONValue(std::string(text)));
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%S", &parts);
    return buffer;
}

} // namespace

std::string opencodeDir() {
    return homeDir() + "/.config/opencode";
}
std::string opencodePluginDir() {
    return opencodeDir() + "/plugins";
}
std::string opencodePluginPath() {
    return opencodePluginDir() + "/vidav.js";
}
std::string opencodeConfigPath() {
    return opencodeDir() + "/config.json";
}
std::string opencodeConfigPathNew() {
    return opencodeDir() + "/opencode.json";
}
std::string opencodeConfigPathJsonc() {
    return opencodeDir() + "/opencode.jsonc";
}

bool isOurOpencodeReference(const JSONValue& entry) {
    if (!entry.is_string())
        return false;
    std::string lower = entry.get<std::string>();
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find(HookId::opencodePluginPathSegment) != std::string::npos;
}

std::optional<std::string> opencodePluginSource() {
    return ShippedResources::text(opencodePluginResource);
}

std::optional<std::string> mergeOpencodePluginRef(const std::optional<std::string>& originalContents,
                                                  std::string_view pluginRef, PluginReferenceOwner isOurs) {
    if (!originalContents || originalContents->empty()) {
        JSONValue document = JSONValue::object();
        document["$schema"] = std::string(opencodeSchemaAddress);
        document["plugin"] = JSONValue::array({std::string(pluginRef)});
        const auto text = prettyJSON(document);
        return text ? std::optional<std::string>(*text + "\n") : std::nullopt;
    }
    const auto root = parseJSONText(*originalContents);
    if (!root)
        return std::nullopt;
    JSONValue plugins = JSONValue::array();
    if (const JSONValue* list = jsonMember(*root, "plugin"); list && !list->is_null()) {
        if (!list->is_array())
            return std::nullopt; // the user's own value: replacing it would lose it
        for (const JSONValue& entry : *list)
            if (!isOurs(entry))
                plugins.push_back(entry);
    }
    plugins.push_back(std::string(pluginRef));
    auto edited = JSONMinimalEditor::setTopLevelValue(*originalContents, "plugin", plugins);
    if (!edited)
        return std::nullopt;
    if (!root->contains("$schema"))
        if (auto withSchema =
                JSONMinimalEditor::setTopLevelValue(*edited, "$schema", std::string(opencodeSchemaAddress)))
            edited = std::move(withSchema);
    return edited;
}

std::optional<std::string> removeOpencodePluginRef(const std::optional<std::string>& originalContents,
                                                   PluginReferenceOwner isOurs) {
    if (!originalContents)
        return std::nullopt;
    const auto root = parseJSONText(*originalContents);
    const JSONValue* list = root ? jsonMember(*root, "plugin") : nullptr;
    if (!list || !list->is_array() || std::ranges::none_of(*list, isOurs))
        return std::nullopt;
    JSONValue kept = JSONValue::array();
    for (const JSONValue& entry : *list)
        if (!isOurs(entry))
            kept.push_back(entry);
    return kept.empty() ? JSONMinimalEditor::deleteTopLevelKey(*originalContents, "plugin")
                        : JSONMinimalEditor::setTopLevelValue(*originalContents, "plugin", kept);
}

void backupOpencodeConfig(const std::string& path, const std::string& original) {
    const fs::path file(path);
    const std::string prefix = file.filename().string() + ".vidav.bak.";
    std::error_code error;
    for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error))
        if (it->path().filename().string().starts_with(prefix))
            return;
    // The backup holds the user's configuration; it gets the same protection as the file itself.
    mode_t mode = 0600;
    if (struct stat info{}; ::stat(path.c_str(), &info) == 0)
        mode = info.st_mode & 07777;
    (void)writePluginText(path + ".vidav.bak." + utcStamp(), original, mode);
}

bool installOpencodePlugin() {
    std::error_code error;
    if (!fs::is_directory(opencodeDir(), error))
        return true;
    const auto source = opencodePluginSource();
    if (!source)
        return false;
    fs::create_directories(opencodePluginDir(), error);
    if (!writePluginText(opencodePluginPath(), *source))
        return false;

    const std::string target =
        fs::exists(opencodeConfigPathJsonc(), error) ? opencodeConfigPathJsonc() : opencodeConfigPathNew();
    // The merge works on what the update read, so an edit made by the user or OpenCode since is kept.
    bool refused = false;
    const auto written = AgentFile::update(
        target,
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            refused = current && !isValidUTF8(*current);
            if (refused)
                return std::nullopt;
            auto merged = mergeOpencodePluginRef(current, "file://" + opencodePluginPath());
            refused = !merged;
            if (merged && current && !current->empty() && *merged != *current)
                backupOpencodeConfig(target, *current);
            return merged;
        },
        0644);
    if (!written || refused)
        return false;

    (void)removeFromAgentFile("OpenCode", opencodeConfigPath(), opencodeRemover(opencodeConfigPath()),
                              holdsOpencodeReference);
    return true;
}

bool isOpencodePluginInstalled() {
    std::error_code error;
    if (!fs::exists(opencodePluginPath(), error))
        return false;
    for (const std::string& path :
         {opencodeConfigPathJsonc(), opencodeConfigPathNew(), opencodeConfigPath()}) {
        if (!fs::exists(path, error))
            continue;
        const auto text = readPluginText(path);
        const auto root = text ? parseJSONText(*text) : std::nullopt;
        if (!root)
            return true; // an unreadable configuration is not reported as a missing plugin
        const JSONValue* list = jsonMember(*root, "plugin");
        if (list && list->is_array() && std::ranges::any_of(*list, isOurOpencodeReference)) {
            const auto plugin = readPluginText(opencodePluginPath());
            return plugin && plugin->find(opencodePluginVersionMarker) != std::string::npos;
        }
    }
    return false;
}

std::optional<UninstallFailure> uninstallOpencodePlugin() {
    std::optional<UninstallFailure> failure;
    for (const std::string& path : {opencodeConfigPathJsonc(), opencodeConfigPathNew(), opencodeConfigPath()})
        if (auto stayed =
                removeFromAgentFile("OpenCode", path, opencodeRemover(path), holdsOpencodeReference);
            stayed && !failure)
            failure = std::move(stayed);
    // The plugin goes only when no configuration names it any more: OpenCode would fail to load a
    // reference to a missing file.
    if (!failure)
        failure = removeOurPath("OpenCode", opencodePluginPath());
    return failure;
}

} // namespace vidav::ConfigInstaller
