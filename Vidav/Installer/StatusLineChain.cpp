#include "Vidav/Installer/StatusLineChain.h"

#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/JSONMinimalEditor.h"
#include "ZovirOrez/AccountUsage/UsageBridgeCache.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace vidav::ConfigInstaller {
namespace {

namespace fs = std::filesystem;
using Kind = StatusLineInstallFailure::Kind;

constexpr std::string_view kStashPrefix = "statusline-original-";
constexpr std::string_view kKey = "statusLine";

/// A folder's settings as every operation reads them.
struct Settings {
    enum class State { none, unparseable, object } state = State::none;
    std::string text;
    JSONValue root;
};

Settings readSettingsText(const std::optional<std::string>& bytes) {
    Settings settings;
    if (!bytes)
        return settings;
    if (!isValidUTF8(*bytes)) {
        settings.state = Settings::State::unparseable;
        return settings;
    }
    settings.text = *bytes;
    if (bytes->empty())
        return settings;
    auto root = parseJSONText(*bytes);
    settings.state = root ? Settings::State::object : Settings::State::unparseable;
    if (root)
        settings.root = std::move(*root);
    return settings;
}

fs::path settingsPath(std::string_view dir) {
    return fs::path(dir) / "settings.json";
}

Settings readSettings(std::string_view dir) {
    const auto bytes = AgentFile::read(settingsPath(dir));
    if (!bytes) { // not a regular file, too large or unreadable: never rewritten
        Settings settings;
        settings.state = Settings::State::unparseable;
        return settings;
    }
    return readSettingsText(*bytes);
}

/// The "statusLine" entry, JSON null counting as none.
const JSONValue* currentEntry(const Settings& settings) {
    if (settings.state != Settings::State::object)
        return nullptr;
    const JSONValue* entry = jsonMember(settings.root, kKey);
    return entry && !entry->is_null() ? entry : nullptr;
}

bool isBridgeEntry(const JSONValue* entry) {
    if (!entry || !entry->is_object())
        return false;
    const JSONValue* command = jsonMember(*entry, "command");
    return command && command->is_string() &&
           lowercased(command->get_ref<const std::string&>()).find(statusLineBridgeMarker) !=
               std::string::npos;
}

/// The user's command of a stashed entry: a string "command" that is not blank, exactly as stored.
std::optional<std::string> userCommand(const StashedStatusLine& stashed) {
    if (!stashed.value || !stashed.value->is_object())
        return std::nullopt;
    const JSONValue* command = jsonMember(*stashed.value, "command");
    if (!command || !command->is_string() || trimmed(command->get_ref<const std::string&>()).empty())
        return std::nullopt;
    return command->get<std::string>();
}

/// Makes `folder` and any missing parents, each new one readable by the user alone.
void makePrivateFolders(const fs::path& folder) {
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        ::mkdir(built.c_str(), 0700); // an existing folder keeps its mode; errors surface at the write
    }
}

/// Writes the settings file with `edit` applied to its current text; false when the file is no longer one
/// JSON object, the edit cannot be made or the write fails.
bool editSettings(std::string_view dir,
                  const std::function<std::optional<std::string>(const std::string& text)>& edit) {
    bool refused = false;
    const auto written = AgentFile::update(
        settingsPath(dir),
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            const Settings settings = readSettingsText(current);
            refused = settings.state == Settings::State::unparseable;
            if (refused)
                return std::nullopt;
            auto edited = edit(settings.text.empty() ? std::string("{}\n") : settings.text);
            refused = !edited.has_value();
            return edited;
        },
        0644);
    return written.has_value() && !refused;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

} // namespace

JSONValue refreshInterval(const JSONValue* prior) {
    if (prior && prior->is_number()) {
        const double seconds = prior->get<double>();
        if (seconds >= 1.0 && seconds < 60.0)
            return *prior;
    }
    return 60;
}

ChainedStatusLine chainedStatusLine(const StashedStatusLine& stashed) {
    const JSONValue* prior = stashed.value && stashed.value->is_object() ? &*stashed.value : nullptr;
    const auto command = userCommand(stashed);
    ChainedStatusLine chained;
    chained.value = JSONValue::object();
    chained.value["type"] = "command";
    chained.value["command"] = command
                                   ? std::string(statusLineBridgeCommand) + " --then " + shellQuoted(*command)
                                   : std::string(statusLineBridgeCommand);
    chained.value["refreshInterval"] =
        refreshInterval(prior ? jsonMember(*prior, "refreshInterval") : nullptr);
    if (const JSONValue* padding = prior ? jsonMember(*prior, "padding") : nullptr)
        chained.value["padding"] = *padding;
    chained.addedEmpty = !command;
    return chained;
}

std::string statusLineStashPath(std::string_view configDir, std::string_view homeDir) {
    return UsageBridgeCache::directory(homeDir) + "/" + std::string(kStashPrefix) +
           UsageBridgeCache::key(configDir) + ".json";
}

std::optional<StashedStatusLine> readStatusLineStash(std::string_view configDir, std::string_view homeDir) {
    const auto bytes = AgentFile::read(statusLineStashPath(configDir, homeDir));
    if (!bytes || !*bytes)
        return std::nullopt;
    const auto stash = parseJSONText(**bytes);
    if (!stash)
        return std::nullopt;
    const JSONValue* value = jsonMember(*stash, kKey);
    if (!value || value->is_null())
        return StashedStatusLine::absent();
    return StashedStatusLine{*value};
}

bool writeStatusLineStash(const StashedStatusLine& stashed, std::string_view configDir,
                          std::string_view homeDir) {
    makePrivateFolders(UsageBridgeCache::directory(homeDir));
    JSONValue stash = JSONValue::object();
    stash["schema"] = 1;
    stash["dir"] = std::string(configDir);
    stash[kKey] = stashed.value.value_or(nullptr);
    const auto text = prettyJSON(stash);
    if (!text)
        return false;
    const std::string path = statusLineStashPath(configDir, homeDir);
    const auto written = AgentFile::update(
        path, [&](const auto&) { return *text + "\n"; }, 0600);
    if (!written)
        return false;
    // A stash left by an older writer with a wider mode holds the user's command too.
    std::error_code error;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, error);
    return !error;
}

std::vector<std::string> stashedStatusLineDirs(std::string_view homeDir) {
    std::vector<fs::path> stashes;
    std::error_code error;
    for (fs::directory_iterator it(UsageBridgeCache::directory(homeDir), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(kStashPrefix) && name.ends_with(".json"))
            stashes.push_back(it->path());
    }
    std::ranges::sort(stashes);
    std::vector<std::string> dirs;
    for (const auto& path : stashes) {
        const auto bytes = AgentFile::read(path);
        if (!bytes || !*bytes)
            continue;
        const auto stash = parseJSONText(**bytes);
        const JSONValue* dir = stash ? jsonMember(*stash, "dir") : nullptr;
        if (dir && dir->is_string() && !dir->get_ref<const std::string&>().empty())
            dirs.push_back(dir->get<std::string>());
    }
    return dirs;
}

std::vector<StatusLineInstallFailure> installStatusLine(const std::string& dir, std::string_view homeDir) {
    const Settings settings = readSettings(dir);
    if (settings.state == Settings::State::unparseable)
        return {{Kind::unparseable, dir}};
    const JSONValue* current = currentEntry(settings);
    const bool currentIsBridge = isBridgeEntry(current);

    // The stash is written before the settings, so a failure in between still holds the prior entry.
    const auto existing = readStatusLineStash(dir, homeDir);
    StashedStatusLine stashed;
    if (existing && (!current || currentIsBridge)) {
        stashed = *existing;
    } else {
        // No stash yet, or the user set a line of their own since: that newer line is the one to keep.
        stashed = !current || currentIsBridge ? StashedStatusLine::absent() : StashedStatusLine{*current};
        if (!writeStatusLineStash(stashed, dir, homeDir))
            return {{Kind::unwritable, dir}};
    }

    const ChainedStatusLine chained = chainedStatusLine(stashed);
    std::vector<StatusLineInstallFailure> results;
    if (chained.addedEmpty)
        results.push_back({Kind::addedEmptyStatusLine, dir});
    if (current && current->is_object() && jsonDeepEqual(*current, chained.value))
        return results;
    if (!editSettings(dir, [&](const std::string& text) {
            return JSONMinimalEditor::setTopLevelValue(text, kKey, chained.value);
        }))
        results.push_back({Kind::unwritable, dir});
    return results;
}

std::vector<StatusLineInstallFailure> uninstallStatusLine(const std::string& dir, std::string_view homeDir) {
    const Settings settings = readSettings(dir);
    if (settings.state == Settings::State::unparseable)
        return {{Kind::unparseable, dir}};
    if (isBridgeEntry(currentEntry(settings))) {
        const auto stash = readStatusLineStash(dir, homeDir);
        const bool restored = editSettings(dir, [&](const std::string& text) {
            if (stash && stash->value)
                return JSONMinimalEditor::setTopLevelValue(text, kKey, *stash->value);
            return JSONMinimalEditor::deleteTopLevelKey(text, kKey);
        });
        if (!restored)
            return {{Kind::unwritable, dir}}; // the stash and cache stay for a later attempt
    }
    removeQuietly(statusLineStashPath(dir, homeDir));
    removeQuietly(UsageBridgeCache::path(dir, homeDir));
    return {};
}

std::vector<StatusLineInstallFailure> installStatusLineBridge(const std::vector<std::string>& dirs,
                                                              std::string_view homeDir) {
    std::vector<StatusLineInstallFailure> results;
    for (const auto& dir : dirs)
        std::ranges::move(installStatusLine(dir, homeDir), std::back_inserter(results));
    return results;
}

std::vector<StatusLineInstallFailure> chainNewStatusLineDirs(const std::vector<std::string>& dirs,
                                                             std::string_view homeDir) {
    std::vector<StatusLineInstallFailure> results;
    for (const auto& dir : dirs) {
        std::error_code error;
        if (fs::exists(statusLineStashPath(dir, homeDir), error))
            continue;
        if (isBridgeEntry(currentEntry(readSettings(dir))))
            continue;
        std::ranges::move(installStatusLine(dir, homeDir), std::back_inserter(results));
    }
    return results;
}

std::vector<StatusLineInstallFailure> uninstallStatusLineBridge(const std::vector<std::string>& dirs,
                                                                std::string_view homeDir) {
    std::vector<std::string> candidates = stashedStatusLineDirs(homeDir);
    candidates.insert(candidates.end(), dirs.begin(), dirs.end());
    std::vector<std::string> composed;
    for (const auto& dir : candidates) {
        std::string spelling = precomposed(dir);
        if (std::ranges::find(composed, spelling) == composed.end())
            composed.push_back(std::move(spelling));
    }
    std::vector<StatusLineInstallFailure> results;
    for (const auto& dir : composed)
        std::ranges::move(uninstallStatusLine(dir, homeDir), std::back_inserter(results));
    return results;
}

std::vector<std::string> dirsWithoutStatusLine(const std::vector<std::string>& dirs,
                                               std::string_view homeDir) {
    std::vector<std::string> without;
    for (const auto& dir : dirs) {
        const Settings settings = readSettings(dir);
        if (settings.state == Settings::State::unparseable) {
            // Bytes that are not UTF-8 text count as no settings; a text that is not one object is left out.
            const auto bytes = AgentFile::read(settingsPath(dir));
            if (bytes && *bytes && !isValidUTF8(**bytes))
                without.push_back(dir);
            continue;
        }
        const JSONValue* entry = currentEntry(settings);
        const JSONValue* command = entry && entry->is_object() ? jsonMember(*entry, "command") : nullptr;
        if (!command || !command->is_string() || trimmed(command->get_ref<const std::string&>()).empty()) {
            without.push_back(dir);
            continue;
        }
        if (!isBridgeEntry(entry))
            continue; // the user's own line
        const auto stash = readStatusLineStash(dir, homeDir);
        if (!stash || !userCommand(*stash))
            without.push_back(dir); // the bridge runs with nothing chained
    }
    return without;
}

} // namespace vidav::ConfigInstaller
