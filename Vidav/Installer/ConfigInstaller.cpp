#include "Vidav/Installer/ConfigInstaller.h"

#include "ZovirOrez/Agents/AgentSources.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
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

bool isOurCommandWord(const std::string& word) {
    const std::string lowered = lowercased(word);
    return std::ranges::any_of(HookId::ourCommandFiles, [&](std::string_view file) {
        const std::string tail = std::string(HookId::installDirectorySegment) + std::string(file);
        return lowered.ends_with(tail) && lowered.size() > tail.size();
    });
}

// A command quoted once more (a TOML string read as written, `sh -c '…'`) is split again, `splits` times.
bool commandNamesOurFile(std::string_view command, int splits) {
    const std::vector<std::string> words = hookCommandWords(command);
    if (std::ranges::any_of(words, isOurCommandWord))
        return true;
    return splits > 0 && std::ranges::any_of(words, [&](const std::string& word) {
               return word.find_first_of(" \t\"'") != std::string::npos &&
                      commandNamesOurFile(word, splits - 1);
           });
}

} // namespace

bool HookId::isOurs(std::string_view command) {
    return commandNamesOurFile(command, 1);
}

namespace ConfigInstaller {

namespace {

bool exists(const std::string& path) {
    std::error_code error;
    return fs::exists(fs::path(path), error);
}

bool isDirectory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(fs::path(path), error);
}

std::vector<AgentHookEvent> events(std::initializer_list<AgentHookEvent> list) {
    return list;
}

const std::vector<AgentHookEvent>& claudeEvents() {
    static const auto list = events({{"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"PostToolUseFailure", 5},
                                     {"PermissionDenied", 5},
                                     {"PermissionRequest", kLongTimeout},
                                     {"Stop", 5},
                                     {"StopFailure", 5},
                                     {"SubagentStart", 5},
                                     {"SubagentStop", 5},
                                     {"SessionStart", 5},
                                     {"SessionEnd", 5},
                                     {"Notification", kLongTimeout},
                                     {"PreCompact", 5},
                                     {"Elicitation", 5},
                                     {"ElicitationResult", 5}});
    return list;
}

const std::vector<AgentHookEvent>& codexEvents() {
    static const auto list = events({{"SessionStart", 5},
                                     {"SessionEnd", 3},
                                     {"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"PermissionRequest", kLongTimeout},
                                     {"Stop", 5},
                                     {"SubagentStart", 5},
                                     {"SubagentStop", 5},
                                     {"PreCompact", 5},
                                     {"PostCompact", 5}});
    return list;
}

// Gemini counts its time-outs in milliseconds.
const std::vector<AgentHookEvent>& geminiEvents() {
    static const auto list = events({{"SessionStart", 10000},
                                     {"SessionEnd", 10000},
                                     {"BeforeTool", kLongTimeout * 1000},
                                     {"AfterTool", 10000},
                                     {"BeforeAgent", 10000},
                                     {"AfterAgent", 10000}});
    return list;
}

const std::vector<AgentHookEvent>& cursorEvents() {
    static const auto list = events({{"beforeSubmitPrompt", 5},
                                     {"beforeShellExecution", 5},
                                     {"afterShellExecution", 5},
                                     {"beforeReadFile", 5},
                                     {"afterFileEdit", 5},
                                     {"beforeMCPExecution", 5},
                                     {"afterMCPExecution", 5},
                                     {"afterAgentThought", 5},
                                     {"afterAgentResponse", 5},
                                     {"stop", 5}});
    return list;
}

const std::vector<AgentHookEvent>& traeCLIEvents() {
    static const auto list = events({{"session_start", 5},
                                     {"session_end", 5},
                                     {"user_prompt_submit", 5},
                                     {"pre_tool_use", 5},
                                     {"post_tool_use", 5},
                                     {"post_tool_use_failure", 5},
                                     {"permission_request", kLongTimeout},
                                     {"notification", kLongTimeout},
                                     {"subagent_start", 5},
                                     {"subagent_stop", 5},
                                     {"stop", 5},
                                     {"pre_compact", 5},
                                     {"post_compact", 5}});
    return list;
}

const std::vector<AgentHookEvent>& traeCLINextEvents() {
    static const auto list = events({{"SessionStart", 5},
                                     {"SessionEnd", 5},
                                     {"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"PostToolUseFailure", 5},
                                     {"PermissionRequest", kLongTimeout},
                                     {"Notification", kLongTimeout},
                                     {"SubagentStart", 5},
                                     {"SubagentStop", 5},
                                     {"Stop", 5},
                                     {"PreCompact", 5},
                                     {"PostCompact", 5}});
    return list;
}

const std::vector<AgentHookEvent>& qoderEvents() {
    static const auto list = events({{"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"PostToolUseFailure", 5},
                                     {"PermissionRequest", kLongTimeout},
                                     {"Stop", 5},
                                     {"SubagentStart", 5},
                                     {"SubagentStop", 5},
                                     {"SessionStart", 5},
                                     {"SessionEnd", 5},
                                     {"Notification", kLongTimeout},
                                     {"PreCompact", 5}});
    return list;
}

const std::vector<AgentHookEvent>& basicEvents() {
    static const auto list = events({{"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"SessionStart", 5},
                                     {"SessionEnd", 5},
                                     {"Stop", 5},
                                     {"SubagentStart", 5},
                                     {"SubagentStop", 5},
                                     {"Notification", kLongTimeout},
                                     {"PreCompact", 5}});
    return list;
}

const std::vector<AgentHookEvent>& googleAntigravityEvents() {
    static const auto list = events({{"PreToolUse", kLongTimeout}, {"PostToolUse", 5}, {"Stop", 5}});
    return list;
}

const std::vector<AgentHookEvent>& hermesEvents() {
    static const auto list = events({{"pre_tool_call", 5},
                                     {"post_tool_call", 5},
                                     {"on_session_start", 5},
                                     {"on_session_end", 5},
                                     {"subagent_stop", 5}});
    return list;
}

// Qwen Code takes the Qoder list in milliseconds.
const std::vector<AgentHookEvent>& qwenEvents() {
    static const std::vector<AgentHookEvent> list = [] {
        std::vector<AgentHookEvent> scaled = qoderEvents();
        for (auto& [event, timeout] : scaled)
            timeout *= 1000;
        return scaled;
    }();
    return list;
}

const std::vector<AgentHookEvent>& copilotEvents() {
    static const auto list = events({{"sessionStart", 5},
                                     {"sessionEnd", 5},
                                     {"userPromptSubmitted", 5},
                                     {"preToolUse", 5},
                                     {"postToolUse", 5},
                                     {"errorOccurred", 5}});
    return list;
}

const std::vector<AgentHookEvent>& kimiEvents() {
    static const auto list = events({{"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"PostToolUseFailure", 5},
                                     {"Stop", 5},
                                     {"SubagentStart", 5},
                                     {"SubagentStop", 5},
                                     {"SessionStart", 5},
                                     {"SessionEnd", 5},
                                     {"Notification", 600},
                                     {"PreCompact", 5}});
    return list;
}

const std::vector<AgentHookEvent>& kiroEvents() {
    static const auto list = events(
        {{"agentSpawn", 5}, {"userPromptSubmit", 5}, {"preToolUse", 5}, {"postToolUse", 5}, {"stop", 5}});
    return list;
}

const std::vector<AgentHookEvent>& clineEvents() {
    static const auto list = events({{"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"TaskStart", 5},
                                     {"TaskResume", 5},
                                     {"TaskCancel", 5},
                                     {"TaskComplete", 5},
                                     {"PreCompact", 5}});
    return list;
}

const std::vector<AgentHookEvent>& zcodeEvents() {
    static const auto list = events({{"SessionStart", 5},
                                     {"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PermissionRequest", kLongTimeout},
                                     {"PostToolUse", 5},
                                     {"PostToolUseFailure", 5},
                                     {"Stop", 5}});
    return list;
}

const std::vector<AgentHookEvent>& customNestedEvents() {
    static const auto list = events({{"SessionStart", 5},
                                     {"SessionEnd", 5},
                                     {"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"Stop", 5}});
    return list;
}

CLIConfig row(std::string name, std::string source, std::string configPath, std::string configKey,
              HookFormat format, std::vector<AgentHookEvent> eventList) {
    CLIConfig config;
    config.name = std::move(name);
    config.source = std::move(source);
    config.configPath = std::move(configPath);
    config.configKey = std::move(configKey);
    config.format = format;
    config.events = std::move(eventList);
    return config;
}

std::vector<CLIConfig> makeBuiltInCLIs() {
    using enum HookFormat;
    std::vector<CLIConfig> rows;
    CLIConfig claudeRow = row("Claude Code", "claude", "settings.json", "hooks", claude, claudeEvents());
    claudeRow.versionedEvents = {{"PostToolUseFailure", "2.1.89"},
                                 {"PermissionDenied", "2.1.89"},
                                 {"Elicitation", "2.1.76"},
                                 {"ElicitationResult", "2.1.76"}};
    claudeRow.rootOverride = [] { return ClaudeConfigPaths::configDir(); };
    claudeRow.displayPathOverride = [] {
        return ClaudeConfigPaths::displayPath(ClaudeConfigPaths::configDir() + "/settings.json", homeDir());
    };
    rows.push_back(std::move(claudeRow));

    CLIConfig codexRow = row("Codex", "codex", "hooks.json", "hooks", nested, codexEvents());
    codexRow.rootOverride = [] { return codexHome(); };
    codexRow.displayPathOverride = [] { return displayCodexPath("hooks.json"); };
    rows.push_back(std::move(codexRow));

    rows.push_back(row("Gemini", "gemini", ".gemini/settings.json", "hooks", nested, geminiEvents()));
    rows.push_back(row("Cursor", "cursor", ".cursor/hooks.json", "hooks", flat, cursorEvents()));
    rows.push_back(row("Trae", "trae", ".trae/hooks.json", "hooks", traeIDE, cursorEvents()));
    rows.push_back(row("Trae CN", "traecn", ".trae-cn/hooks.json", "hooks", traeIDE, cursorEvents()));
    rows.push_back(row("TraeCli", "traecli", ".trae/traecli.yaml", "hooks", traecli, traeCLIEvents()));
    CLIConfig traeNext =
        row("Trae CLI Next", "traecli-next", ".trae/cli/hooks.json", "hooks", nested, traeCLINextEvents());
    traeNext.bridgeSourceOverride = "traecli";
    rows.push_back(std::move(traeNext));
    rows.push_back(row("Qoder", "qoder", ".qoder/settings.json", "hooks", claude, qoderEvents()));
    rows.push_back(row("QoderWork", "qoderwork", ".qoderwork/settings.json", "hooks", claude, qoderEvents()));
    rows.push_back(row("Factory", "droid", ".factory/settings.json", "hooks", claude, basicEvents()));
    rows.push_back(row("CodeBuddy", "codebuddy", ".codebuddy/settings.json", "hooks", claude, basicEvents()));
    rows.push_back(
        row("CodyBuddyCN", "codybuddycn", ".codybuddycn/settings.json", "hooks", claude, basicEvents()));
    rows.push_back(row("StepFun", "stepfun", ".stepfun/settings.json", "hooks", claude, basicEvents()));
    rows.push_back(
        row("AntiGravity", "antigravity", ".antigravity/settings.json", "hooks", claude, basicEvents()));
    CLIConfig googleAntigravity = row("Google Antigravity", "google-antigravity", ".gemini/config/hooks.json",
                                      "vidav", antigravityNamed, googleAntigravityEvents());
    googleAntigravity.rootOverride = [] { return homeDir(); };
    rows.push_back(std::move(googleAntigravity));
    rows.push_back(row("WorkBuddy", "workbuddy", ".workbuddy/settings.json", "hooks", claude, basicEvents()));
    rows.push_back(row("Hermes", "hermes", ".hermes/config.yaml", "hooks", hermes, hermesEvents()));
    rows.push_back(row("Qwen Code", "qwen", ".qwen/settings.json", "hooks", claude, qwenEvents()));
    rows.push_back(row("Copilot", "copilot", ".copilot/hooks/vidav.json", "hooks", copilot, copilotEvents()));
    CLIConfig kimiRow = row("Kimi Code CLI", "kimi", "config.toml", "hooks", kimi, kimiEvents());
    kimiRow.rootOverride = [] { return kimiHome(); };
    kimiRow.displayPathOverride = [] {
        return kimiHome().ends_with("/.kimi") ? std::string("~/.kimi/config.toml")
                                              : std::string("~/.kimi-code/config.toml");
    };
    rows.push_back(std::move(kimiRow));
    rows.push_back(row("Kiro", "kiro", ".kiro/agents/vidav.json", "hooks", kiroAgent, kiroEvents()));
    rows.push_back(row("Cline", "cline", "Documents/Cline/Hooks", "", cline, clineEvents()));
    rows.push_back(row("Pi", "pi", ".pi/agent/extensions/vidav.ts", "", none, {}));
    rows.push_back(row("Oh My Pi", "omp", ".omp/agent/extensions/vidav.ts", "", none, {}));
    rows.push_back(row("OpenClaw", "openclaw", ".openclaw/vidav-plugin/index.ts", "", none, {}));
    rows.push_back(row("Virare", "virare", "", "", none, {}));
    rows.push_back(row("ZCode", "zcode", ".zcode/cli/config.json", "hooks", zcode, zcodeEvents()));
    return rows;
}

const std::vector<AgentHookEvent>& customEvents(HookFormat format) {
    static const std::vector<AgentHookEvent> empty;
    switch (format) {
    case HookFormat::claude:
        return basicEvents();
    case HookFormat::nested:
        return customNestedEvents();
    case HookFormat::flat:
    case HookFormat::traeIDE:
        return cursorEvents();
    case HookFormat::traecli:
        return traeCLIEvents();
    case HookFormat::copilot:
        return copilotEvents();
    case HookFormat::kimi:
        return kimiEvents();
    case HookFormat::kiroAgent:
        return kiroEvents();
    case HookFormat::hermes:
        return hermesEvents();
    case HookFormat::antigravityNamed:
        return googleAntigravityEvents();
    case HookFormat::zcode:
        return zcodeEvents();
    case HookFormat::none:
    case HookFormat::cline:
        return empty;
    }
    return empty;
}

std::string trimmedCodexHome() {
    const char* variable = std::getenv("CODEX_HOME");
    std::string_view text = variable ? variable : "";
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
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

const std::vector<CLIConfig>& builtInCLIs() {
    static const std::vector<CLIConfig> rows = makeBuiltInCLIs();
    return rows;
}

std::vector<CLIConfig> allCLIs() {
    std::vector<CLIConfig> rows = builtInCLIs();
    for (CLIConfig& custom : customCLIs())
        rows.push_back(std::move(custom));
    return rows;
}

std::optional<CLIConfig> cli(std::string_view source) {
    for (CLIConfig& config : allCLIs())
        if (config.source == source)
            return std::move(config);
    return std::nullopt;
}

std::string bridgeHookCommand(std::string_view source, std::string_view bridge) {
    std::string command;
    if (bridge.find_first_of(" \"$`\\") == std::string_view::npos) {
        command = bridge;
    } else {
        // Inside double quotes the shell still expands "$", "`", "\" and ends at "\"": escape them.
        command = "\"";
        for (char character : bridge) {
            if (character == '"' || character == '$' || character == '`' || character == '\\')
                command += '\\';
            command += character;
        }
        command += "\"";
    }
    return command + " --source " + std::string(source);
}

bool isEnabled(std::string_view source, const SettingsBackend& defaults,
               const std::function<bool(std::string_view)>& detected) {
    const std::string key = "cli_enabled_" + std::string(source);
    if (defaults.value(key))
        return defaults.boolean(key).value_or(false);
    if (source == "claude" || source == "virare" || source == "claudechat")
        return true;
    if (source == "codex" || source == "cline")
        return false;
    if (source != "opencode" &&
        std::ranges::none_of(builtInCLIs(), [&](const CLIConfig& config) { return config.source == source; }))
        return false;
    return detected ? detected(source) : cliExists(source, false);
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

bool cliExists(std::string_view source, bool claudeDesktopInstalled) {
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
    const auto config = cli(source);
    return config && exists(fs::path(config->fullPath()).parent_path().string());
}

std::string codexHome() {
    const std::string value = trimmedCodexHome();
    if (value.empty())
        return homeDir() + "/.codex";
    if (value == "~")
        return homeDir();
    if (value.starts_with("~/"))
        return homeDir() + "/" + value.substr(2);
    return value;
}

std::string displayCodexPath(std::string_view filename) {
    if (!trimmedCodexHome().empty())
        return "$CODEX_HOME/" + std::string(filename);
    return "~/.codex/" + std::string(filename);
}

bool kimiPresenceDetected() {
    const std::string codeHome = homeDir() + "/.kimi-code";
    const std::string plainHome = homeDir() + "/.kimi";
    if (isDirectory(codeHome) || isDirectory(plainHome))
        return true;
    if (::access((codeHome + "/bin/kimi").c_str(), X_OK) == 0)
        return true;
    return exists(codeHome + "/config.toml") || exists(plainHome + "/config.toml");
}

std::string kimiHome() {
    const std::string codeHome = homeDir() + "/.kimi-code";
    const std::string plainHome = homeDir() + "/.kimi";
    if (isDirectory(codeHome))
        return codeHome;
    if (isDirectory(plainHome))
        return plainHome;
    return codeHome;
}

std::vector<StoredCustomCLI> storedCustomCLIs() {
    const auto bytes = SettingsStore::defaults().string(std::string(customCLIConfigsKey));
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

std::vector<CustomCLIConfig> customCLIConfigs() {
    std::vector<CustomCLIConfig> configs;
    for (StoredCustomCLI& element : storedCustomCLIs())
        if (element.config)
            configs.push_back(std::move(*element.config));
    return configs;
}

std::vector<CLIConfig> customCLIs() {
    std::vector<CLIConfig> rows;
    for (const CustomCLIConfig& custom : customCLIConfigs()) {
        const auto format = hookFormatFromStorageValue(custom.format);
        if (!format)
            continue;
        rows.push_back(row(custom.name, custom.source, custom.configPath, custom.configKey, *format,
                           customEvents(*format)));
    }
    return rows;
}

namespace {

void saveStored(const std::vector<StoredCustomCLI>& stored) {
    JSONValue array = JSONValue::array();
    for (const StoredCustomCLI& element : stored)
        array.push_back(element.config ? element.config->toJSON() : element.raw);
    SettingsStore::defaults().setValue(std::string(customCLIConfigsKey), JSONValue(compactJSON(array)));
}

} // namespace

void saveCustomCLIConfigs(const std::vector<CustomCLIConfig>& configs) {
    std::vector<StoredCustomCLI> stored;
    for (const CustomCLIConfig& config : configs)
        stored.push_back({config, JSONValue()});
    saveStored(stored);
}

AddResult addCustomCLI(std::string_view name, std::string_view source, std::string_view configPath,
                       HookFormat format, std::string_view configKey) {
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
    std::vector<StoredCustomCLI> stored = storedCustomCLIs();
    auto same = std::ranges::find_if(stored, [&](const StoredCustomCLI& element) {
        return element.config && element.config->source == trimmedSource;
    });
    if (same != stored.end())
        *same = {added, JSONValue()};
    else
        stored.push_back({added, JSONValue()});
    saveStored(stored);
    return {true, "Custom CLI saved"};
}

bool removeCustomCLI(std::string_view source) {
    const std::string wanted = lowercased(trimmed(source));
    std::vector<StoredCustomCLI> stored = storedCustomCLIs();
    const auto removed = std::erase_if(stored, [&](const StoredCustomCLI& element) {
        return element.config && element.config->source == wanted;
    });
    if (removed == 0)
        return false;
    saveStored(stored);
    return true;
}

void installCustomCLIConfigsProvider() {
    setCustomCLIConfigsProvider(
        [] { return SettingsStore::defaults().string(std::string(customCLIConfigsKey)); });
}

} // namespace ConfigInstaller

} // namespace vidav
