#include "Vidav/Installer/ConfigInstaller.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/Codex/CodexHome.h"
#include "ZovirOrez/Host/HostInputs.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace vidav {

namespace fs = std::filesystem;

std::optional<HookFormat> hookFormatFromStorageValue(std::string_view text) {
    const std::string wanted = lowercased(text);
    for (const auto& row : enumNames(HookFormat{}))
        if (lowercased(row.name) == wanted)
            return row.value;
    return std::nullopt;
}

std::string CLIConfig::fullPath() const {
    if (rootOverride)
        return rootOverride() + "/" + configPath;
    if (configPath.starts_with("/"))
        return configPath;
    if (configPath.starts_with("~/"))
        return ConfigInstaller::homeDir() + "/" + configPath.substr(2);
    return ConfigInstaller::homeDir() + "/" + configPath;
}

JSONValue CustomCLIConfig::toJSON() const {
    JSONValue json = JSONValue::object();
    json["name"] = name;
    json["source"] = source;
    json["configPath"] = configPath;
    json["format"] = format;
    json["configKey"] = configKey;
    return json;
}

std::optional<CustomCLIConfig> CustomCLIConfig::fromJSON(const JSONValue& json) {
    if (!json.is_object())
        return std::nullopt;
    CustomCLIConfig config;
    for (auto [key, field] :
         {std::pair{"name", &config.name}, std::pair{"source", &config.source},
          std::pair{"configPath", &config.configPath}, std::pair{"format", &config.format},
          std::pair{"configKey", &config.configKey}}) {
        const auto member = json.find(key);
        if (member == json.end() || !member->is_string())
            return std::nullopt;
        *field = member->get<std::string>();
    }
    return config;
}

namespace {

// The words of a shell command line as the shell would split them, quotes and escapes taken off.
std::vector<std::string> hookCommandWords(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '\\' && quote != '\'' && i + 1 < command.size()) {
            word += command[++i];
            inWord = true;
            continue;
        }
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '&' || c == '|') {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

template <std::size_t N>
bool isOurCommandWord(const std::string& word, const std::array<std::string_view, N>& files) {
    const std::string lowered = lowercased(word);
    return std::ranges::any_of(files, [&](std::string_view file) {
        const std::string tail = std::string(HookId::installDirectorySegment) + std::string(file);
        return lowered.ends_with(tail) && lowered.size() > tail.size();
    });
}

// A command quoted once more (a TOML string read as written, `sh -c '…'`) is split again, `splits` times.
template <std::size_t N>
bool commandNamesOurFile(std::string_view command, const std::array<std::string_view, N>& files, int splits) {
    const std::vector<std::string> words = hookCommandWords(command);
    if (std::ranges::any_of(words, [&](const std::string& word) { return isOurCommandWord(word, files); }))
        return true;
    return splits > 0 && std::ranges::any_of(words, [&](const std::string& word) {
               return word.find_first_of(" \t\"'") != std::string::npos &&
                      commandNamesOurFile(word, files, splits - 1);
           });
}

} // namespace

bool HookId::isOurs(std::string_view command) {
    return commandNamesOurFile(command, ourCommandFiles, 1);
}

bool HookId::isOursRemote(std::string_view command) {
    return commandNamesOurFile(command, remoteCommandFiles, 1);
}

namespace ConfigInstaller {

namespace {

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

bool isKimiFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(fs::path(path), error);
}

std::string trimmedCodexHome() {
    return CodexHome::fromEnvironment();
}

bool isReservedSource(std::string_view source) {
    if (source == "opencode" || source == "claudechat")
        return true;
    if (AgentSources::lookup(AgentSources::sourceAliases, source))
        return true; // the core files an alias's events under its agent
    return std::ranges::any_of(builtInCLIs(),
                               [&](const CLIConfig& config) { return config.source == source; });
}

} // namespace

std::string homeDir() {
    return VidavHome::current().standardizedPath;
}
std::string vidavDir() {
    return homeDir() + "/.vidav";
}
std::string bridgePath() {
    return vidavDir() + "/vidav-bridge";
}
std::string bridgeCommand() {
    return bridgePath();
}
std::string hookScriptPath() {
    return vidavDir() + "/vidav-hook.sh";
}
std::string traecliConfigPath() {
    return homeDir() + "/.trae/traecli.yaml";
}
std::string hermesConfigPath() {
    return homeDir() + "/.hermes/config.yaml";
}
std::string zcodeConfigPath() {
    return homeDir() + "/.zcode/cli/config.json";
}
std::string piAgentDir() {
    return homeDir() + "/.pi/agent";
}
std::string piExtensionDir() {
    return piAgentDir() + "/extensions";
}
std::string piExtensionPath() {
    return piExtensionDir() + "/vidav.ts";
}
std::string ompAgentDir() {
    return homeDir() + "/.omp/agent";
}
std::string ompExtensionDir() {
    return ompAgentDir() + "/extensions";
}
std::string ompExtensionPath() {
    return ompExtensionDir() + "/vidav.ts";
}
std::string openclawDir() {
    return homeDir() + "/.openclaw";
}
std::string openclawPluginDir() {
    return openclawDir() + "/vidav-plugin";
}
std::string openclawConfigPath() {
    return openclawDir() + "/openclaw.json";
}

std::vector<CLIConfig> allCLIs(const SettingsBackend& defaults) {
    std::vector<CLIConfig> rows = builtInCLIs();
    for (CLIConfig& custom : customCLIs(defaults))
        rows.push_back(std::move(custom));
    return rows;
}

std::optional<CLIConfig> cli(std::string_view source, const SettingsBackend& defaults) {
    if (auto builtIn = builtInCLI(source))
        return builtIn;
    for (CLIConfig& config : customCLIs(defaults))
        if (config.source == source)
            return std::move(config);
    return std::nullopt;
}

std::optional<CLIConfig> cli(std::string_view source, const SettingsBackend* defaults) {
    return defaults ? cli(source, *defaults) : builtInCLI(source);
}

std::optional<CLIConfig> builtInCLI(std::string_view source) {
    for (const CLIConfig& config : builtInCLIs())
        if (config.source == source)
            return config;
    return std::nullopt;
}

std::string bridgeHookCommand(std::string_view source, std::string_view bridge) {
    return shellWord(bridge) + " --source " + shellWord(source);
}

std::string enabledKey(std::string_view source) {
    return "cli_enabled_" + std::string(source);
}

bool switchedOff(std::string_view source, const SettingsBackend& defaults) {
    const std::string key = enabledKey(source);
    return defaults.value(key) && !defaults.boolean(key).value_or(true);
}

bool isEnabled(std::string_view source, const SettingsBackend& defaults,
               const std::function<bool(std::string_view)>& detected) {
    const std::string key = enabledKey(source);
    if (defaults.value(key))
        return defaults.boolean(key).value_or(false);
    if (source == "claude" || source == "virare" || source == "claudechat")
        return true;
    if (source == "codex" || source == "cline")
        return false;
    if (source != "opencode" &&
        std::ranges::none_of(builtInCLIs(), [&](const CLIConfig& config) { return config.source == source; }))
        return false;
    return detected ? detected(source) : cliExists(source, false, &defaults);
}

bool hooksEnabled(std::string_view source, const SettingsBackend& defaults) {
    if (source == "claude" && defaults.value("cli_hooks_enabled_claude"))
        return defaults.boolean("cli_hooks_enabled_claude").value_or(false);
    return isEnabled(source, defaults);
}

std::string clineExtensionStorageDir() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string configHome = xdg && *xdg == '/' ? std::string(xdg) : homeDir() + "/.config";
    return configHome + "/Code/User/globalStorage/saoudrizwan.claude-dev";
}

bool cliExists(std::string_view source, bool claudeDesktopInstalled, const SettingsBackend* defaults) {
    const std::string home = homeDir();
    if (source == "virare" || source == "claudechat")
        return claudeDesktopInstalled;
    if (source == "opencode")
        return exists(home + "/.config/opencode");
    if (source == "pi")
        return exists(piAgentDir());
    if (source == "omp")
        return exists(ompAgentDir());
    if (source == "openclaw")
        return exists(openclawDir());
    if (source == "copilot")
        return exists(home + "/.copilot");
    if (source == "cline")
        return exists(clineExtensionStorageDir()) || exists(home + "/Documents/Cline");
    if (source == "google-antigravity")
        return exists(home + "/.gemini/config") || exists(home + "/.gemini/antigravity-cli");
    if (source == "zcode")
        return exists(home + "/.zcode");
    if (source == "kimi")
        return kimiPresenceDetected();
    if (source == "codex")
        return exists(codexHome()) || codexOnPath();
    const auto config = cli(source, defaults);
    return config && exists(fs::path(config->fullPath()).parent_path().string());
}

bool codexOnPath(const std::optional<std::string>& path) {
    std::optional<std::string> searched = path;
    if (!searched)
        if (const char* value = std::getenv("PATH"))
            searched = value;
    if (!searched)
        return false;
    for (const std::string_view entry : nonEmptyPieces(*searched, ':')) {
        if (!entry.starts_with('/'))
            continue;
        const fs::path candidate = fs::path(entry) / "codex";
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::string codexConfigPath() {
    return codexHome() + "/config.toml";
}

std::string codexHome() {
    return CodexHome::path();
}

std::string displayCodexPath(std::string_view filename) {
    if (!trimmedCodexHome().empty())
        return "$CODEX_HOME/" + std::string(filename);
    return "~/.codex/" + std::string(filename);
}

bool kimiPresenceDetected() {
    const std::string codeHome = homeDir() + "/.kimi-code";
    const std::string plainHome = homeDir() + "/.kimi";
    if (isKimiFolder(codeHome) || isKimiFolder(plainHome))
        return true;
    if (::access((codeHome + "/bin/kimi").c_str(), X_OK) == 0)
        return true;
    return exists(codeHome + "/config.toml") || exists(plainHome + "/config.toml");
}

std::string kimiHome() {
    const std::string codeHome = homeDir() + "/.kimi-code";
    const std::string plainHome = homeDir() + "/.kimi";
    if (isKimiFolder(codeHome))
        return codeHome;
    if (isKimiFolder(plainHome))
        return plainHome;
    return codeHome;
}

std::vector<StoredCustomCLI> storedCustomCLIs(const SettingsBackend& defaults) {
    const auto bytes = defaults.string(std::string(customCLIConfigsKey));
    if (!bytes)
        return {};
    auto parsed = parseJSON(*bytes);
    if (!parsed || !parsed->is_array())
        return {};
    std::vector<StoredCustomCLI> stored;
    for (const JSONValue& element : *parsed)
        stored.push_back({CustomCLIConfig::fromJSON(element), element});
    return stored;
}

std::vector<CustomCLIConfig> customCLIConfigs(const SettingsBackend& defaults) {
    std::vector<CustomCLIConfig> configs;
    for (StoredCustomCLI& element : storedCustomCLIs(defaults))
        if (element.config)
            configs.push_back(std::move(*element.config));
    return configs;
}

namespace {

void saveStored(SettingsBackend& defaults, const std::vector<StoredCustomCLI>& stored) {
    JSONValue array = JSONValue::array();
    for (const StoredCustomCLI& element : stored)
        array.push_back(element.config ? element.config->toJSON() : element.raw);
    defaults.setValue(std::string(customCLIConfigsKey), JSONValue(compactJSON(array)));
}

} // namespace

AddResult addCustomCLI(SettingsBackend& defaults, std::string_view name, std::string_view source,
                       std::string_view configPath, HookFormat format, std::string_view configKey) {
    const std::string trimmedName = trimmed(name);
    const std::string trimmedSource = lowercased(trimmed(source));
    const std::string trimmedPath = trimmed(configPath);
    const std::string trimmedKey = trimmed(configKey);
    if (trimmedName.empty())
        return {false, "Name cannot be empty"};
    if (trimmedSource.empty())
        return {false, "Source cannot be empty"};
    if (!std::ranges::all_of(trimmedSource, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        }))
        return {false, "Source must use [a-z0-9_-]"};
    if (trimmedPath.empty())
        return {false, "Config path cannot be empty"};
    if (trimmedKey.empty())
        return {false, "Config key cannot be empty"};
    if (isReservedSource(trimmedSource))
        return {false, "Source '" + trimmedSource + "' is already built-in"};

    const CustomCLIConfig added{trimmedName, trimmedSource, trimmedPath, std::string(rawValue(format)),
                                trimmedKey};
    std::vector<StoredCustomCLI> stored = storedCustomCLIs(defaults);
    auto same = std::ranges::find_if(stored, [&](const StoredCustomCLI& element) {
        return element.config && element.config->source == trimmedSource;
    });
    if (same != stored.end())
        *same = {added, JSONValue()};
    else
        stored.push_back({added, JSONValue()});
    saveStored(defaults, stored);
    return {true, "Custom CLI saved"};
}

bool removeCustomCLI(SettingsBackend& defaults, std::string_view source) {
    const std::string wanted = lowercased(trimmed(source));
    std::vector<StoredCustomCLI> stored = storedCustomCLIs(defaults);
    const auto removed = std::erase_if(stored, [&](const StoredCustomCLI& element) {
        return element.config && element.config->source == wanted;
    });
    if (removed == 0)
        return false;
    saveStored(defaults, stored);
    return true;
}

void installCustomCLIConfigsProvider(SettingsBackend& (*store)()) {
    setCustomCLIConfigsProvider([store] { return store().string(std::string(customCLIConfigsKey)); });
}

} // namespace ConfigInstaller

} // namespace vidav
