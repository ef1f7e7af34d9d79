#include "Vidav/Installer/HookRepair.h"

#include "ZovirOrez/AgentFiles/TOMLLines.h"

#include "Vidav/Installer/AgentExtensions.h"
#include "Vidav/Installer/ClaudeHooks.h"
#include "Vidav/Installer/ClineHookScripts.h"
#include "Vidav/Installer/CodexHooksFeature.h"
#include "Vidav/Installer/CodexMCPApprovalDocument.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/ExternalHooks.h"
#include "Vidav/Installer/HermesHooks.h"
#include "Vidav/Installer/InstallDispatcher.h"
#include "Vidav/Installer/KimiHooks.h"
#include "Vidav/Installer/OpencodePlugin.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "Vidav/Installer/ZCodeHooks.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/AgentFiles/TOMLLines.h"
#include "ZovirOrez/Host/SettingsStore.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace vidav::ConfigInstaller {

namespace fs = std::filesystem;

namespace {

bool pathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

/// The agent's hook object: the object under its configuration key in a non-empty JSON object file.
std::optional<JSONValue> hookObject(const CLIConfig& cli) {
    auto root = parseJSONFile(cli.fullPath());
    if (!root || root->empty())
        return std::nullopt;
    const JSONValue* hooks = jsonMember(*root, cli.configKey);
    if (!hooks || !hooks->is_object())
        return std::nullopt;
    return *hooks;
}

bool holdsOurGroup(const JSONValue& groups) {
    return isArrayOfObjects(groups) &&
           std::ranges::any_of(groups, [](const JSONValue& element) { return containsOurHook(element); });
}

/// The UTF-8 text of a file with CRLF turned into LF; absent when it is missing, unreadable or not UTF-8.
std::optional<std::string> utf8Text(const std::string& path, bool normalizeLineEnds) {
    auto contents = AgentFile::read(path);
    if (!contents || !*contents || !isValidUTF8(**contents))
        return std::nullopt;
    if (!normalizeLineEnds)
        return std::move(**contents);
    std::string text;
    text.reserve((*contents)->size());
    const std::string& raw = **contents;
    for (std::size_t index = 0; index < raw.size(); ++index)
        if (!(raw[index] == '\r' && index + 1 < raw.size() && raw[index + 1] == '\n'))
            text += raw[index];
    return text;
}

bool traecliInstalled() {
    const auto text = utf8Text(traecliConfigPath(), true);
    return text && removeManagedTraecliHooks(*text, "traecli") != *text;
}

bool hermesInstalled() {
    const auto text = utf8Text(hermesConfigPath(), true);
    return text && removeManagedHermesHooks(*text) != *text;
}

bool zcodeHeld() {
    const auto text = utf8Text(zcodeConfigPath(), false);
    return text && removeManagedZcodeHooks(*text) != *text;
}

/// Whether the agent's home is on this machine; an agent without one is not repaired.
bool homePresent(const CLIConfig& cli) {
    if (cli.format == HookFormat::copilot)
        return pathExists(homeDir() + "/.copilot");
    if (cli.source == "pi")
        return pathExists(piAgentDir());
    if (cli.source == "omp")
        return pathExists(ompAgentDir());
    if (cli.format == HookFormat::zcode)
        return pathExists(homeDir() + "/.zcode");
    // The plugin folder is the program's own and comes with the install; OpenClaw's home is the folder above.
    if (cli.source == "openclaw")
        return pathExists(openclawDir());
    return pathExists(fs::path(cli.fullPath()).parent_path().string());
}

/// Repairs one present agent; whether it counts as repaired.
bool repairAgent(const CLIConfig& cli, SettingsBackend& defaults) {
    if (cli.source == "codex") {
        const bool heldBefore = codexConnectionInstalled(cli, codexConfigPath());
        if (!isHooksInstalled(cli) && !shouldPreservePartialHooks(cli))
            (void)installExternalHooks(cli);
        const bool featureWritten = enableCodexHooksConfig(defaults, codexConfigPath());
        return !heldBefore && featureWritten && codexConnectionInstalled(cli, codexConfigPath());
    }
    if (cli.source == "traecli")
        return !traecliInstalled() && installTraecliHooks();
    if (cli.format == HookFormat::zcode)
        return !zcodeHeld() && installZcodeHooks();
    if (cli.format == HookFormat::hermes)
        return !hermesInstalled() && installHermesHooks();
    if (cli.source == "pi" || cli.source == "omp") {
        const PiExtensionTarget target = cli.source == "pi" ? piExtensionTarget() : ompExtensionTarget();
        return !isPiExtensionInstalled(target.extensionPath) && installPiExtension(target);
    }
    // Cline's hooks are a folder of scripts and OpenClaw's a plugin folder: the JSON check never sees them
    // as complete, so they are judged by their own probes and put back by their own writers.
    if (cli.format == HookFormat::cline)
        return !isClineHooksInstalled(cli) && installClineHooks(cli);
    if (cli.source == "openclaw")
        return !isOpenclawPluginInstalled() && installOpenclawPlugin();
    if (isHooksInstalled(cli) || shouldPreservePartialHooks(cli))
        return false;
    if (cli.source == "claude")
        return installClaudeHooks(cli);
    (void)installExternalHooks(cli);
    return isHooksInstalled(cli);
}

} // namespace

bool isHooksInstalled(const CLIConfig& cli) {
    if (cli.format == HookFormat::kimi)
        return isKimiHooksInstalled(cli);
    const auto hooks = hookObject(cli);
    if (!hooks)
        return false;
    // Complete is what an install writes: a Claude Code too old (or not found) for a gated event never has
    // it, and an install that left it out correctly is no missing hook.
    for (const auto& [event, timeout] : eventsToInstall(cli)) {
        const JSONValue* groups = jsonMember(*hooks, event);
        if (!groups || !isArrayOfObjects(*groups) || groups->empty() ||
            std::ranges::none_of(*groups, [](const JSONValue& element) { return containsOurHook(element); }))
            return false;
    }
    if (dropsEntriesOfUnlistedEvents(cli) &&
        !jsonDeepEqual(removeOurEntriesOfUnlistedEvents(*hooks, cli.events), *hooks))
        return false;
    return !hasStaleAsyncKey(*hooks);
}

bool codexConnectionInstalled(const CLIConfig& cli, const std::string& configPath) {
    if (!isHooksInstalled(cli))
        return false;
    if (!pathExists(configPath))
        return true;
    const auto text = utf8Text(configPath, false);
    if (!text)
        return false;
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text->substr(start, end - start));
    lines.push_back(text->substr(start));
    const CodexFeaturesTable table = codexFeaturesTable(lines);
    return std::ranges::none_of(table.body, [&](std::size_t index) {
        const auto line = TOMLLines::keyValueLine(lines[index]);
        return line && line->keyText == "hooks" && line->value == "false";
    });
}

bool shouldPreservePartialHooks(const JSONValue& hooks, const std::vector<AgentHookEvent>& events) {
    if (hasStaleAsyncKey(hooks) || events.empty())
        return false;
    return std::ranges::any_of(events, [&](const AgentHookEvent& event) {
        const JSONValue* groups = jsonMember(hooks, event.first);
        return groups && holdsOurGroup(*groups);
    });
}

bool shouldPreservePartialHooks(const CLIConfig& cli) {
    if (cli.format == HookFormat::kimi)
        return false;
    const auto hooks = hookObject(cli);
    // A complete object is not partial: the second form alone would say it is.
    return hooks && shouldPreservePartialHooks(*hooks, cli.events) && !isHooksInstalled(cli);
}

bool claudeHooksRemovable(const CLIConfig* cli) {
    std::optional<CLIConfig> row;
    if (cli)
        row = *cli;
    else
        for (const CLIConfig& builtIn : builtInCLIs())
            if (builtIn.source == "claude")
                row = builtIn;
    if (!row)
        return false;
    const auto hooks = hookObject(*row);
    return hooks && std::ranges::any_of(*hooks, holdsOurGroup);
}

std::optional<std::string> installProblem(std::string_view source) {
    if (source == "openclaw" && pathExists(openclawDir()))
        return openclawRegistrationProblem();
    return std::nullopt;
}

bool isInstalled(std::string_view source, const SettingsBackend* defaults) {
    if (source == "opencode")
        return isOpencodePluginInstalled();
    if (source == "pi")
        return isPiExtensionInstalled(piExtensionPath());
    if (source == "omp")
        return isPiExtensionInstalled(ompExtensionPath());
    if (source == "openclaw")
        return isOpenclawPluginInstalled();
    if (source == "traecli")
        return traecliInstalled();
    if (source == "hermes")
        return hermesInstalled();
    if (source == "zcode")
        return isZcodeHooksInstalled();
    const auto config = cli(source, defaults);
    if (!config)
        return false;
    if (source == "cline")
        return isClineHooksInstalled(*config);
    if (source == "codex")
        return codexConnectionInstalled(*config, codexConfigPath());
    return isHooksInstalled(*config);
}

std::vector<std::string> verifyAndRepair(SettingsBackend& defaults) {
    std::vector<std::string> repaired;
    const std::vector<CLIConfig> clis = allCLIs(defaults);
    const bool anyEnabled = std::ranges::any_of(
        clis, [&](const CLIConfig& cli) { return cli.source != "virare" && dispatchEnabled(cli, defaults); });
    if (!anyEnabled && !isEnabled("opencode", defaults))
        return repaired;

    // Entries naming a bridge that is not there would be repaired into hooks that fail in the agent.
    if (installBridgeBinary() == BridgeInstall::notFound)
        return repaired;
    installHookScript();

    for (const CLIConfig& cli : clis) {
        if (cli.source == "virare" || !dispatchEnabled(cli, defaults) || !homePresent(cli))
            continue;
        if (repairAgent(cli, defaults))
            repaired.push_back(cli.name);
    }

    if (isEnabled("codex", defaults) && pathExists(codexHome()))
        (void)CodexPermissionRules::repairOwnedOrphanMCPRules(codexHome());
    if (isEnabled("opencode", defaults) && pathExists(opencodeDir()) && !isOpencodePluginInstalled() &&
        installOpencodePlugin())
        repaired.emplace_back("OpenCode");
    // Pi and Oh My Pi are rows of the table: these act only when the loop's attempt failed.
    const auto retryExtension = [&](std::string_view source, const PiExtensionTarget& target,
                                    std::string_view name) {
        if (isEnabled(source, defaults) && pathExists(target.agentDir) &&
            !isPiExtensionInstalled(target.extensionPath) && installPiExtension(target))
            repaired.emplace_back(name);
    };
    retryExtension("pi", piExtensionTarget(), "Pi");
    retryExtension("omp", ompExtensionTarget(), "Oh My Pi");
    return repaired;
}

} // namespace vidav::ConfigInstaller
