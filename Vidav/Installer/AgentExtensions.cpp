#include "Vidav/Installer/AgentExtensions.h"

#include "Vidav/Installer/AgentFileRemoval.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/ShippedResources.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/JSONSortedKeys.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <expected>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

namespace vidav::ConfigInstaller {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> readText(const std::string& path) {
    const auto contents = AgentFile::read(path);
    if (!contents || !*contents || !isValidUTF8(**contents))
        return std::nullopt;
    return **contents;
}

bool writeText(const std::string& path, const std::string& text) {
    const auto written = AgentFile::update(
        path, [&](const std::optional<std::string>&) { return std::optional<std::string>(text); }, 0644);
    return written.has_value();
}

const Logger& extensionsLogger() {
    static const Logger instance("Installer");
    return instance;
}

bool extensionIsDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

JSONValue objectMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = jsonMember(object, key);
    return member && member->is_object() ? *member : JSONValue::object();
}

// How many of our registrations (the folder in "plugins" → "load" → "paths", the "vidav" entry) `root` holds.
std::size_t openclawRegistrations(const JSONValue& root) {
    const JSONValue plugins = objectMember(root, "plugins");
    const JSONValue load = objectMember(plugins, "load");
    const JSONValue* paths = jsonMember(load, "paths");
    const std::size_t listed =
        paths && paths->is_array()
            ? static_cast<std::size_t>(std::ranges::count(*paths, JSONValue(openclawPluginDir())))
            : 0;
    return listed + (jsonMember(objectMember(plugins, "entries"), "vidav") ? 1 : 0);
}

// Why a member on the registration's way holds a value of the user's that registering would replace: absent
// when every one of them is missing or of the shape the registration writes into.
std::optional<std::string> openclawShapeProblem(const JSONValue& root) {
    struct Step {
        std::vector<std::string_view> keys;
        bool list;
    };
    const Step steps[] = {{{"plugins"}, false},
                          {{"plugins", "load"}, false},
                          {{"plugins", "load", "paths"}, true},
                          {{"plugins", "entries"}, false},
                          {{"plugins", "entries", "vidav"}, false},
                          {{"plugins", "entries", "vidav", "hooks"}, false}};
    for (const Step& step : steps) {
        const JSONValue* value = &root;
        std::string name;
        for (const std::string_view key : step.keys) {
            value = value && value->is_object() ? jsonMember(*value, key) : nullptr;
            name += (name.empty() ? "\"" : " → \"") + std::string(key) + "\"";
        }
        // A null is a value the user wrote, refused as a null "hooks" is in every other agent's file.
        if (value && !(step.list ? value->is_array() : value->is_object()))
            return name + " is " + std::string(jsonKindWords(*value)) + " where " +
                   (step.list ? "a list" : "an object") + " belongs";
    }
    return std::nullopt;
}

// The configuration with our plugin registered; else why it is left as it is: not one JSON object (a comment
// included: OpenClaw's file is strict JSON and is not ours to rewrite without it), or a user's value where
// the registration goes.
std::expected<std::string, std::string> openclawRegistered(const std::optional<std::string>& current) {
    if (current && !isValidUTF8(*current))
        return std::unexpected("it is not UTF-8 text");
    JSONValue root = JSONValue::object();
    if (current && !current->empty()) {
        auto parsed = parseJSON(*current);
        if (!parsed)
            return std::unexpected("it is not strict JSON (a comment or a trailing comma is not rewritten)");
        if (!parsed->is_object())
            return std::unexpected("it is not one JSON object");
        root = std::move(*parsed);
    }
    if (auto problem = openclawShapeProblem(root))
        return std::unexpected(std::move(*problem));
    JSONValue plugins = objectMember(root, "plugins");
    JSONValue load = objectMember(plugins, "load");
    const JSONValue* pathsMember = jsonMember(load, "paths");
    JSONValue paths = pathsMember && pathsMember->is_array() ? *pathsMember : JSONValue::array();
    const std::string folder = openclawPluginDir();
    // Compared as text: GCC 12 at -O3 misreads the JSON value's own comparison with a string
    // (-Warray-bounds).
    const auto namesFolder = [&](const JSONValue& entry) {
        return entry.is_string() && entry.get_ref<const std::string&>() == folder;
    };
    if (std::ranges::none_of(paths, namesFolder))
        paths.push_back(folder);
    load["paths"] = std::move(paths);
    JSONValue entries = objectMember(plugins, "entries");
    JSONValue ours = objectMember(entries, "vidav");
    ours["enabled"] = true;
    // OpenClaw hands a plugin it did not ship the turn's prompt and end only with this key; without it
    // only the tool events would arrive.
    JSONValue hooks = objectMember(ours, "hooks");
    hooks["allowConversationAccess"] = true;
    ours["hooks"] = std::move(hooks);
    entries["vidav"] = std::move(ours);
    plugins["load"] = std::move(load);
    plugins["entries"] = std::move(entries);
    root["plugins"] = std::move(plugins);
    const auto text = prettyJSON(withSortedKeys(root));
    if (!text)
        return std::unexpected("it cannot be written back as JSON");
    return *text;
}

// Whether `root` registers our plugin the way the install writes it: listed, switched on, and let through
// to the conversation hooks.
bool openclawRegistrationComplete(const JSONValue& root) {
    const JSONValue plugins = objectMember(root, "plugins");
    const JSONValue load = objectMember(plugins, "load");
    const JSONValue* paths = jsonMember(load, "paths");
    const std::string folder = openclawPluginDir();
    const bool listed =
        paths && paths->is_array() && std::ranges::any_of(*paths, [&](const JSONValue& entry) {
            return entry.is_string() && entry.get_ref<const std::string&>() == folder;
        });
    const JSONValue ours = objectMember(objectMember(plugins, "entries"), "vidav");
    const JSONValue* enabled = jsonMember(ours, "enabled");
    const JSONValue hooks = objectMember(ours, "hooks");
    const JSONValue* access = jsonMember(hooks, "allowConversationAccess");
    return listed && enabled && enabled->is_boolean() && enabled->get<bool>() && access &&
           access->is_boolean() && access->get<bool>();
}

// The configuration without our registration; absent when there is none or the text is not one JSON object.
std::optional<std::string> openclawUnregistered(std::string_view text) {
    auto parsed = parseJSON(text);
    if (!parsed || !parsed->is_object() || openclawRegistrations(*parsed) == 0)
        return std::nullopt;
    JSONValue root = std::move(*parsed);
    JSONValue& plugins = root["plugins"];
    if (plugins.contains("load") && plugins["load"].is_object() && plugins["load"].contains("paths") &&
        plugins["load"]["paths"].is_array()) {
        JSONValue kept = JSONValue::array();
        for (const JSONValue& entry : plugins["load"]["paths"])
            if (entry != openclawPluginDir())
                kept.push_back(entry);
        plugins["load"]["paths"] = std::move(kept);
    }
    if (plugins.contains("entries") && plugins["entries"].is_object())
        plugins["entries"].erase("vidav");
    const auto written = prettyJSON(withSortedKeys(root));
    if (!written)
        return std::nullopt;
    return *written;
}

} // namespace

PiExtensionTarget piExtensionTarget() {
    return {piAgentDir(), piExtensionDir(), piExtensionPath(), "vidav-pi.ts"};
}
PiExtensionTarget ompExtensionTarget() {
    return {ompAgentDir(), ompExtensionDir(), ompExtensionPath(), "vidav-omp.ts"};
}

bool installPiExtension(const PiExtensionTarget& target) {
    if (!extensionIsDirectory(target.agentDir))
        return true;
    const auto text = ShippedResources::text(target.resource);
    if (!text)
        return false;
    std::error_code ignored;
    fs::create_directories(target.extensionDir, ignored);
    return writeText(target.extensionPath, *text);
}

bool isPiExtensionInstalled(const std::string& path) {
    const auto text = readText(path);
    return text && text->find(piExtensionMarker) != std::string::npos &&
           text->find(piExtensionVersionMarker) != std::string::npos;
}

std::optional<UninstallFailure> uninstallPiExtension(const std::string& path, const std::string& cliName) {
    const auto text = readText(path);
    if (!text || text->find(piExtensionMarker) == std::string::npos)
        return std::nullopt;
    return removeOurPath(cliName, path);
}

std::optional<std::string> openclawPluginSource(std::string_view fileName) {
    return ShippedResources::text("vidav-openclaw/" + std::string(fileName));
}

bool installOpenclawPlugin() {
    if (!extensionIsDirectory(openclawDir()))
        return true;
    std::error_code ignored;
    fs::create_directories(openclawPluginDir(), ignored);
    for (const std::string_view name : openclawPluginFiles) {
        const auto text = openclawPluginSource(name);
        if (!text || !writeText(openclawPluginDir() + "/" + std::string(name), *text))
            return false;
    }
    return registerOpenclawPlugin();
}

bool registerOpenclawPlugin() {
    std::optional<std::string> refusal;
    const auto written = AgentFile::update(
        openclawConfigPath(),
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            // The registration is merged into what the update read, so an edit made since is kept.
            auto merged = openclawRegistered(current);
            if (!merged) {
                refusal = std::move(merged.error());
                return std::nullopt;
            }
            refusal.reset();
            return std::move(*merged);
        },
        0644);
    if (refusal)
        extensionsLogger().error("OpenClaw's plugin is not registered and " + openclawConfigPath() +
                                 " is left as it is: " + *refusal);
    return written.has_value() && !refusal;
}

bool isOpenclawPluginCopied() {
    const auto text = readText(openclawPluginDir() + "/index.ts");
    return text && text->find(openclawPluginMarker) != std::string::npos &&
           text->find(openclawPluginVersionMarker) != std::string::npos;
}

std::optional<std::string> openclawRegistrationProblem() {
    const std::string path = openclawConfigPath();
    const auto contents = AgentFile::read(path);
    if (!contents)
        return "OpenClaw's plugin is not registered: " + path + " cannot be read";
    const std::optional<std::string>& current = *contents;
    if (auto merged = openclawRegistered(current); !merged)
        return "OpenClaw's plugin is not registered and " + path + " is left as it is: " + merged.error();
    // The file takes the registration, so it parses as one object unless it is missing or empty.
    if (!current || current->empty())
        return "OpenClaw's plugin is not registered in " + path;
    const auto root = parseJSON(*current);
    if (!root || !openclawRegistrationComplete(*root))
        return "OpenClaw's plugin is not registered in " + path;
    return std::nullopt;
}

bool isOpenclawPluginInstalled() {
    return isOpenclawPluginCopied() && !openclawRegistrationProblem();
}

std::optional<UninstallFailure> uninstallOpenclawPlugin() {
    std::optional<UninstallFailure> failure = removeFromAgentFile(
        "OpenClaw", openclawConfigPath(),
        [](std::string_view text) { return openclawUnregistered(text).value_or(std::string(text)); },
        [](std::string_view text) {
            const auto root = parseJSON(text);
            return root ? openclawRegistrations(*root) > 0
                        : text.find(openclawPluginDir()) != std::string::npos;
        });
    // The folder stays while a registration names it: OpenClaw fails to load a plugin that is not there.
    if (failure)
        return failure;
    if (const auto index = readText(openclawPluginDir() + "/index.ts");
        index && index->find(openclawPluginMarker) != std::string::npos)
        return removeOurPath("OpenClaw", openclawPluginDir());
    return std::nullopt;
}

} // namespace vidav::ConfigInstaller
