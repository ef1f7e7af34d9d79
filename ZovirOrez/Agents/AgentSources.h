// The one vocabulary of agent names: every spelling an agent, a hook or a store uses maps onto it.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>

/// Canonical agent sources are short lower-case words ("claude", "codex", "cursor-cli"), compared exactly.
/// The tables are compile-time constants; the user-defined agents are read afresh on every call, so an agent
/// the hook installer adds or removes counts at the very next call.
namespace vidav::AgentSources {

using Table = std::span<const std::pair<std::string_view, std::string_view>>;

/// The settings key under which the hook installer keeps the user-defined agents.
inline constexpr std::string_view customCLIConfigsKey = "custom_cli_configs_v1";

/// The built-in sources, in declaration order. "virare" and "claudechat" are the desktop chat app's agent
/// mode and its chat, whose cards come from the app's own store rather than from hooks.
inline constexpr std::array<std::string_view, 30> supportedSources{
    "claude",
    "codex",
    "gemini",
    "cursor",
    "cursor-cli",
    "trae",
    "traecn",
    "traecli",
    "copilot",
    "qoder",
    "qoder-cli",
    "qoderwork",
    "droid",
    "codebuddy",
    "codybuddycn",
    "stepfun",
    "opencode",
    "antigravity",
    "google-antigravity",
    "workbuddy",
    "hermes",
    "openclaw",
    "qwen",
    "kimi",
    "pi",
    "kiro",
    "cline",
    "zcode",
    "virare",
    "claudechat",
};

/// Agents that are IDE applications and may host other agents' processes: never inferred from a path.
inline constexpr std::array<std::string_view, 9> ideHostSources{
    "cursor",  "trae",        "traecn",
    "qoder",   "codebuddy",   "codybuddycn",
    "stepfun", "antigravity", "google-antigravity",
};

/// IDE-hosted agents whose turns end the IDE's way.
inline constexpr std::array<std::string_view, 8> ideCompletionSources{
    "cursor", "cursor-cli", "qoder", "qoder-cli", "trae", "traecn", "codebuddy", "codybuddycn",
};

/// Other spellings of sources, keyed by the trimmed, lower-cased spelling.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 52> sourceAliases{{
    {"factory", "droid"},
    {"ag", "antigravity"},
    {"anti-gravity", "antigravity"},
    {"anti gravity", "antigravity"},
    {"googleantigravity", "google-antigravity"},
    {"google antigravity", "google-antigravity"},
    {"google-anti-gravity", "google-antigravity"},
    {"antigravity-ide", "google-antigravity"},
    {"antigravity-cli", "google-antigravity"},
    {"agy", "google-antigravity"},
    {"work-buddy", "workbuddy"},
    {"work body", "workbuddy"},
    {"work-body", "workbuddy"},
    {"workbody", "workbuddy"},
    {"hermes-agent", "hermes"},
    {"hermes-agents", "hermes"},
    {"hermes agent", "hermes"},
    {"hermes agents", "hermes"},
    {"open-claw", "openclaw"},
    {"open claw", "openclaw"},
    {"clawdbot", "openclaw"},
    {"qwen-code", "qwen"},
    {"qwencode", "qwen"},
    {"cursor-agent", "cursor-cli"},
    {"cursoragent", "cursor-cli"},
    {"cursorcli", "cursor-cli"},
    {"qodercli", "qoder-cli"},
    {"qoder-work", "qoderwork"},
    {"qoder work", "qoderwork"},
    {"kimi-cli", "kimi"},
    {"kimicli", "kimi"},
    {"kimi-code", "kimi"},
    {"kimicode", "kimi"},
    {"kimi_code", "kimi"},
    {"kimi-code-cli", "kimi"},
    {"kimicodecli", "kimi"},
    {"kimi_code_cli", "kimi"},
    {"kiro-cli", "kiro"},
    {"kirocli", "kiro"},
    {"codebuddycn", "codybuddycn"},
    {"codybuddy-cn", "codybuddycn"},
    {"step-fun", "stepfun"},
    {"step fun", "stepfun"},
    {"trae-cn", "traecn"},
    {"trae_cn", "traecn"},
    {"trae cn", "traecn"},
    {"traecli", "traecli"},
    {"omp", "pi"},
    {"oh-my-pi", "pi"},
    {"oh my pi", "pi"},
    {"z-code", "zcode"},
    {"z code", "zcode"},
}};

/// Versioned or suffixed names that are neither an alias nor a source: the first prefix that a name
/// starts with decides.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> sourcePrefixFamilies{{
    {"google-antigravity", "google-antigravity"},
    {"googleantigravity", "google-antigravity"},
    {"antigravity", "antigravity"},
    {"workbuddy", "workbuddy"},
    {"hermes", "hermes"},
    {"openclaw", "openclaw"},
    {"qwen", "qwen"},
    {"kiro", "kiro"},
    {"kimi", "kimi"},
    {"codybuddycn", "codybuddycn"},
    {"codebuddycn", "codybuddycn"},
    {"stepfun", "stepfun"},
    {"traecn", "traecn"},
    {"traecli", "traecli"},
    {"trae", "trae"},
}};

/// The agents' own desktop applications by bundle identifier (the other desktop's ids, kept as data;
/// compared exactly, without case folding): their names, and the sources they run.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> appBundleNames{{
    {"com.todesktop.230313mzl4w4u92", "Cursor"},
    {"com.trae.app", "Trae"},
    {"com.qoder.ide", "Qoder"},
    {"com.factory.app", "Factory"},
    {"com.tencent.codebuddy", "CodeBuddy"},
    {"com.tencent.codebuddy.cn", "CodyBuddyCN"},
    {"com.stepfun.app", "StepFun"},
    {"com.openai.codex", "Codex"},
    {"ai.opencode.desktop", "OpenCode"},
    {"com.google.antigravity", "Antigravity"},
    {"com.anthropic.claudefordesktop", "Claude"},
}};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 11> appBundleSources{{
    {"com.todesktop.230313mzl4w4u92", "cursor"},
    {"com.trae.app", "trae"},
    {"com.qoder.ide", "qoder"},
    {"com.factory.app", "droid"},
    {"com.tencent.codebuddy", "codebuddy"},
    {"com.tencent.codebuddy.cn", "codybuddycn"},
    {"com.stepfun.app", "stepfun"},
    {"com.openai.codex", "codex"},
    {"ai.opencode.desktop", "opencode"},
    {"com.google.antigravity", "google-antigravity"},
    {"com.anthropic.claudefordesktop", "claude"},
}};

/// Whether `source` is one of `sources` (exact comparison).
constexpr bool contains(std::span<const std::string_view> sources, std::string_view source) {
    return std::find(sources.begin(), sources.end(), source) != sources.end();
}

/// The value stored under exactly `key` in one of the tables above.
constexpr std::optional<std::string_view> lookup(Table table, std::string_view key) {
    for (const auto& [entryKey, value] : table)
        if (entryKey == key)
            return value;
    return std::nullopt;
}

/// The canonical source for an agent name in any spelling: trimmed and lower-cased, an alias replaced by
/// its source, then a built-in or user-defined source as it stands, else the first prefix family that
/// matches. Absent when the name denotes no known agent.
std::optional<std::string> normalizedSupportedSource(std::optional<std::string_view> name);

/// The user-defined sources (trimmed, lower-cased, never empty). Unreadable definitions give none.
std::set<std::string> loadCustomSources();

/// User-defined source to its display name, for definitions with both a source and a name; a later
/// definition of the same source wins.
std::map<std::string, std::string> loadCustomSourceNames();

/// Whether a machine rather than the person at the keyboard started the turn: any agent id (the event
/// comes from a subagent), or a prompt that begins with "<task-notification>" after leading blanks.
bool isMachineWokenTurn(std::optional<std::string_view> prompt, std::optional<std::string_view> agentId);

} // namespace vidav::AgentSources
