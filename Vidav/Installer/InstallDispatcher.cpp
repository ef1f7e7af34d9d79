#include "Vidav/Installer/InstallDispatcher.h"

#include "Vidav/Installer/AgentExtensions.h"
#include "Vidav/Installer/ClaudeHooks.h"
#include "Vidav/Installer/ClineHookScripts.h"
#include "Vidav/Installer/CodexHooksFeature.h"
#include "Vidav/Installer/CodexMCPApprovalDocument.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/HermesHooks.h"
#include "Vidav/Installer/HookRepair.h"
#include "Vidav/Installer/OpencodePlugin.h"
#include "Vidav/Installer/StatusLineChain.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "Vidav/Installer/ZCodeHooks.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/ClaudeCensus/ClaudeConfigPaths.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/JSONValue.h"
#include "ZovirOrez/Support/Log.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace vidav::ConfigInstaller {

namespace fs = std::filesystem;

namespace {

bool folderExists(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

const Logger& logger() {
    static const Logger instance("Installer");
    return instance;
}

/// Why the writer of `cli`'s hooks leaves the JSON object `root` of its file as it is: a value of the user's
/// stands where the hooks go, in another shape. Absent when none does, and for agents whose file is no JSON.
std::optional<std::string> hookFileRefusal(const CLIConfig& cli, const JSONValue& root) {
    if (cli.format == HookFormat::zcode)
        return zcodeHookShapeRefusal(root);
    if (cli.source == "claude")
        return hookShapeRefusal(root, {cli.configKey}, eventsToInstall(cli));
    switch (cli.format) {
    case HookFormat::claude:
    case HookFormat::nested:
    case HookFormat::flat:
    case HookFormat::traeIDE:
    case HookFormat::copilot:
    case HookFormat::kiroAgent:
    case HookFormat::antigravityNamed:
        return cli.configKey.empty() ? std::nullopt : hookShapeRefusal(root, {cli.configKey}, cli.events);
    default:
        return std::nullopt;
    }
}

/// Why writing the agent's file at `path` failed, as far as the file and its folder tell (and, for `cli`'s
/// own file, a value of the user's in the way of its hooks): never its contents.
std::string failureReason(const fs::path& path, const CLIConfig* cli = nullptr) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
        // A folder the agent's files go into (OpenClaw's), not a file that failed.
        if (::access(path.c_str(), W_OK) != 0)
            return path.string() + " is not writable";
        return "a file in " + path.string() + " could not be written";
    }
    const auto contents = AgentFile::read(path);
    if (!contents)
        return path.string() + ": " + contents.error().message;
    if (*contents && !isValidUTF8(**contents))
        return path.string() + " is not UTF-8 text";
    if (*contents && path.extension() == ".json" && !parseJSON(**contents))
        return path.string() + " is not valid JSON";
    if (*contents && cli)
        if (const auto root = parseJSONText(**contents))
            if (auto refusal = hookFileRefusal(*cli, *root))
                return path.string() + " is left as it is: " + *refusal;
    const fs::path folder = path.parent_path();
    if (!fs::is_directory(folder, error))
        return folder.string() + " is not a folder";
    if (::access(folder.c_str(), W_OK) != 0)
        return folder.string() + " is not writable";
    if (*contents && ::access(path.c_str(), W_OK) != 0)
        return path.string() + " is not writable";
    return path.string() + " could not be updated";
}

/// One line per agent whose install failed, naming the agent and the reason.
void logInstallFailure(std::string_view agent, const fs::path& path, const CLIConfig* cli = nullptr) {
    logger().error("Failed to install hooks for " + std::string(agent) + ": " + failureReason(path, cli));
}

/// What one agent's own hook writer did, and the file it edits (for the line that says why it failed).
struct HookWrite {
    bool written = false;
    fs::path path;
};

/// Writes `cli`'s hooks with the writer its file's shape takes: the dispatch's one choice of writer.
HookWrite writeAgentHooks(const CLIConfig& cli) {
    if (cli.source == "claude")
        return {installClaudeHooks(cli), cli.fullPath()};
    if (cli.source == "traecli")
        return {installTraecliHooks(), traecliConfigPath()};
    if (cli.format == HookFormat::zcode)
        return {installZcodeHooks(), zcodeConfigPath()};
    if (cli.format == HookFormat::hermes)
        return {installHermesHooks(), hermesConfigPath()};
    return {installExternalHooks(cli), cli.fullPath()};
}

/// OpenClaw's install writes the plugin's files into its folder, then registers it in openclaw.json: the one
/// of the two that failed.
fs::path openclawFailurePath() {
    return isOpenclawPluginCopied() ? fs::path(openclawConfigPath()) : fs::path(openclawPluginDir());
}

/// Refreshes the wrapper and the bridge copy; false when there is no bridge to name, after telling the user.
bool refreshSharedFiles() {
    installHookScript();
    if (installBridgeBinary() != BridgeInstall::notFound)
        return true;
    const auto executable = bridgeOriginExecutable();
    const fs::path folder = executable ? executable->parent_path() : fs::path("<unknown>");
    const std::string message =
        "No vidav-bridge found (looked in " + (folder.parent_path() / "libexec/vidav").string() + ", " +
        folder.string() + " and " + (folder.parent_path() / "DadodEvuvuz").string() + "), and none at " +
        bridgePath() +
        "; the agents' hooks are not written. Build the vidav-bridge target or install with cmake --install.";
    logger().error(message);
    if (::isatty(STDERR_FILENO) == 1)
        std::fprintf(stderr, "vidav: %s\n", message.c_str());
    return false;
}

// The one remover for each agent, by the shape of its configuration.
std::optional<UninstallFailure> uninstallAgent(const CLIConfig& cli) {
    if (cli.source == "traecli")
        return uninstallTraecliHooks();
    if (cli.format == HookFormat::zcode)
        return uninstallZcodeHooks();
    if (cli.format == HookFormat::hermes)
        return uninstallHermesHooks();
    if (cli.source == "pi")
        return uninstallPiExtension(piExtensionPath(), cli.name);
    if (cli.source == "omp")
        return uninstallPiExtension(ompExtensionPath(), cli.name);
    if (cli.source == "openclaw")
        return uninstallOpenclawPlugin();
    return uninstallHooks(cli);
}

std::vector<std::string> pendingSources(const SettingsBackend& defaults) {
    std::vector<std::string> sources;
    const auto stored = defaults.storedValue(std::string(uninstallPendingSourcesKey));
    if (!stored || !stored->is_array())
        return sources;
    for (const JSONValue& element : *stored)
        if (element.is_string())
            sources.push_back(element.get<std::string>());
    return sources;
}

void storePendingSources(SettingsBackend& defaults, const std::vector<std::string>& sources) {
    if (sources.empty()) {
        defaults.removeValue(std::string(uninstallPendingSourcesKey));
        return;
    }
    JSONValue array = JSONValue::array();
    for (const std::string& source : sources)
        array.push_back(source);
    defaults.setValue(std::string(uninstallPendingSourcesKey), std::move(array));
}

std::string statusLineFailureReason(const StatusLineInstallFailure& failure) {
    if (failure.kind == StatusLineInstallFailure::Kind::unparseable)
        return failure.dir + "/settings.json is not valid JSON, so Quillmere left it alone; " +
               "its status-line entry is still there. Fix the syntax and uninstall again.";
    return failure.dir + "/settings.json could not be written, so Quillmere's " +
           "status-line entry is still in it. Check the file's permissions and uninstall again.";
}

} // namespace

bool dispatchEnabled(const CLIConfig& cli, const SettingsBackend& defaults) {
    return hooksEnabled(cli.source, defaults);
}

bool install(SettingsBackend& defaults) {
    std::error_code error;
    fs::create_directories(vidavDir(), error);
    ClaudeConfigPaths::invalidateCache();
    if (!refreshSharedFiles())
        return false;

    bool succeeded = true;
    const auto note = [&succeeded](bool written, std::string_view agent, const fs::path& path,
                                   const CLIConfig* cli = nullptr) {
        if (!written)
            logInstallFailure(agent, path, cli);
        succeeded = written && succeeded;
    };
    for (const CLIConfig& cli : allCLIs(defaults)) {
        if (cli.source == "virare" || !dispatchEnabled(cli, defaults))
            continue;
        if (cli.source == "pi" || cli.source == "omp" || cli.source == "openclaw")
            continue; // their extensions go in below
        const HookWrite hooks = writeAgentHooks(cli);
        note(hooks.written, cli.name, hooks.path, &cli);
    }
    if (isEnabled("codex", defaults) && folderExists(codexHome())) {
        (void)CodexPermissionRules::repairOwnedOrphanMCPRules(codexHome());
        note(enableCodexHooksConfig(defaults, codexConfigPath()), "Codex", codexConfigPath());
    }
    if (isEnabled("opencode", defaults))
        note(installOpencodePlugin(), "OpenCode", opencodePluginDir() + "/vidav.js");
    if (isEnabled("pi", defaults))
        note(installPiExtension(piExtensionTarget()), "Pi", piExtensionTarget().extensionPath);
    if (isEnabled("omp", defaults))
        note(installPiExtension(ompExtensionTarget()), "Oh My Pi", ompExtensionTarget().extensionPath);
    if (isEnabled("openclaw", defaults))
        if (!installOpenclawPlugin())
            note(false, "OpenClaw", openclawFailurePath());
    return succeeded;
}

bool setEnabled(std::string_view source, bool enabled, SettingsBackend& defaults) {
    if (source == "claude") {
        defaults.setValue(enabledKey(source), enabled);
        return setClaudeHooksEnabled(enabled, defaults);
    }
    defaults.setValue(enabledKey(source), enabled);
    if (source == "virare" || source == "claudechat")
        return true;

    if (!enabled) {
        if (source == "opencode")
            return !uninstallOpencodePlugin().has_value();
        const auto config = cli(source, defaults);
        if (!config)
            return true;
        return !uninstallAgent(*config).has_value();
    }

    if (!refreshSharedFiles())
        return false;
    if (source == "opencode")
        return installOpencodePlugin();
    if (source == "pi")
        return installPiExtension(piExtensionTarget());
    if (source == "omp")
        return installPiExtension(ompExtensionTarget());
    if (source == "openclaw") {
        if (installOpenclawPlugin())
            return true;
        logInstallFailure("OpenClaw", openclawFailurePath());
        return false;
    }
    const auto config = cli(source, defaults);
    if (!config)
        return false;
    const HookWrite hooks = writeAgentHooks(*config);
    if (!hooks.written)
        logInstallFailure(config->name, hooks.path, &*config);
    if (config->source == "traecli" || config->format == HookFormat::zcode ||
        config->format == HookFormat::hermes)
        return hooks.written;
    bool written = hooks.written;
    if (config->source == "codex")
        written = enableCodexHooksConfig(defaults, codexConfigPath()) && written;
    if (!written)
        return false;
    if (config->source == "codex")
        return codexConnectionInstalled(*config, codexConfigPath());
    if (config->format == HookFormat::cline)
        return isClineHooksInstalled(*config);
    return isHooksInstalled(*config);
}

void setClaudeSessionsEnabled(bool enabled, SettingsBackend& defaults) {
    if (!defaults.storedValue("cli_hooks_enabled_claude"))
        defaults.setValue("cli_hooks_enabled_claude", hooksEnabled("claude", defaults));
    defaults.setValue(enabledKey("claude"), enabled);
}

bool setClaudeHooksEnabled(bool enabled, SettingsBackend& defaults, const std::function<bool(bool)>& apply) {
    defaults.setValue("cli_hooks_enabled_claude", enabled);
    if (apply)
        return apply(enabled);
    const auto& rows = builtInCLIs();
    const auto claude = std::ranges::find(rows, std::string("claude"), &CLIConfig::source);
    if (claude == rows.end())
        return false;
    if (!enabled)
        return !uninstallHooks(*claude).has_value();
    if (!refreshSharedFiles())
        return false;
    if (installClaudeHooks(*claude))
        return true;
    logInstallFailure(claude->name, claude->fullPath(), &*claude);
    return false;
}

bool claudeDesktopInstalled() {
    return false;
}

std::vector<UninstallFailure> uninstallEnabledCLIs(const std::vector<CLIConfig>& clis,
                                                   SettingsBackend& defaults) {
    std::vector<std::string> pending = pendingSources(defaults);
    std::vector<UninstallFailure> failures;
    for (const CLIConfig& cli : clis) {
        const bool wasPending = std::ranges::find(pending, cli.source) != pending.end();
        if (cli.source == "virare" || (!dispatchEnabled(cli, defaults) && !wasPending))
            continue;
        if (auto failure = uninstallAgent(cli)) {
            failures.push_back(std::move(*failure));
            if (!wasPending)
                pending.push_back(cli.source);
            continue;
        }
        std::erase(pending, cli.source);
    }
    storePendingSources(defaults, pending);
    return failures;
}

std::vector<UninstallFailure> uninstall(SettingsBackend& defaults, const std::vector<CLIConfig>& clis,
                                        const std::string& stateDirectory,
                                        const std::vector<std::string>& statusLineDirs,
                                        std::string_view homeDir) {
    std::vector<UninstallFailure> failures = uninstallEnabledCLIs(clis, defaults);
    // OpenCode has no row of its own; it is pending the same way as the agents.
    std::vector<std::string> pending = pendingSources(defaults);
    const bool opencodePending = std::ranges::find(pending, "opencode") != pending.end();
    if (isEnabled("opencode", defaults) || opencodePending) {
        if (auto failure = uninstallOpencodePlugin()) {
            failures.push_back(std::move(*failure));
            if (!opencodePending)
                pending.emplace_back("opencode");
        } else {
            std::erase(pending, "opencode");
        }
        storePendingSources(defaults, pending);
    }
    (void)revertCodexHooksFeature(defaults);

    // An agent's entry left behind still runs the wrapper or the bridge, and so does a status line.
    const bool agentEntriesStay = !failures.empty();
    bool bridgeStillNeeded = agentEntriesStay;
    for (const StatusLineInstallFailure& failure : uninstallStatusLineBridge(statusLineDirs, homeDir)) {
        if (failure.kind == StatusLineInstallFailure::Kind::addedEmptyStatusLine)
            continue;
        failures.push_back({"Claude Code", statusLineFailureReason(failure)});
        bridgeStillNeeded = true;
    }
    defaults.setValue("usageBridgeEnabled", false);

    std::error_code error;
    if (!agentEntriesStay)
        fs::remove(fs::path(stateDirectory) / "vidav-hook.sh", error);
    if (!bridgeStillNeeded)
        fs::remove(fs::path(stateDirectory) / "vidav-bridge", error);

    for (const CLIConfig& cli : allCLIs(defaults))
        defaults.setValue(enabledKey(cli.source), false);
    defaults.setValue(enabledKey("opencode"), false);
    defaults.setValue(enabledKey("claudechat"), false);
    defaults.setValue("cli_hooks_enabled_claude", false);

    std::ranges::stable_sort(failures, [](const UninstallFailure& a, const UninstallFailure& b) {
        return std::tie(a.cliName, a.reason) < std::tie(b.cliName, b.reason);
    });
    return failures;
}

} // namespace vidav::ConfigInstaller
