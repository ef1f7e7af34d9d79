// The agents the installer knows: each built-in agent's row (its configuration file and key, hook format and
// events), and the rows of the user's own agents, which take the events of the format they name.
#include "Vidav/Installer/ConfigInstaller.h"

#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"

#include <utility>
#include <vector>

namespace vidav::ConfigInstaller {

namespace {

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

// Factory's droid takes the basic list less "SubagentStart", which it does not know and warns of at every
// run.
const std::vector<AgentHookEvent>& factoryEvents() {
    static const auto list = events({{"UserPromptSubmit", 5},
                                     {"PreToolUse", 5},
                                     {"PostToolUse", 5},
                                     {"SessionStart", 5},
                                     {"SessionEnd", 5},
                                     {"Stop", 5},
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
    // "agentStop" ends each turn: without it a card reads "working" until Copilot exits.
    static const auto list = events({{"sessionStart", 5},
                                     {"sessionEnd", 5},
                                     {"userPromptSubmitted", 5},
                                     {"preToolUse", 5},
                                     {"postToolUse", 5},
                                     {"errorOccurred", 5},
                                     {"agentStop", 5}});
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
        return ClaudeConfigPaths::displayPath(ClaudeConfigPaths::settingsPath(), homeDir());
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
    rows.push_back(row("Factory", "droid", ".factory/settings.json", "hooks", claude, factoryEvents()));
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

} // namespace

const std::vector<CLIConfig>& builtInCLIs() {
    static const std::vector<CLIConfig> rows = makeBuiltInCLIs();
    return rows;
}

std::vector<CLIConfig> customCLIs(const SettingsBackend& defaults) {
    std::vector<CLIConfig> rows;
    for (const CustomCLIConfig& custom : customCLIConfigs(defaults)) {
        const auto format = hookFormatFromStorageValue(custom.format);
        if (!format)
            continue;
        rows.push_back(row(custom.name, custom.source, custom.configPath, custom.configKey, *format,
                           customEvents(*format)));
    }
    return rows;
}

} // namespace vidav::ConfigInstaller
