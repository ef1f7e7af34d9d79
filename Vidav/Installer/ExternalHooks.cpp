#include "Vidav/Installer/ExternalHooks.h"

#include "Vidav/Installer/AgentFileRemoval.h"
#include "Vidav/Installer/ClaudeHooks.h"
#include "Vidav/Installer/ClineHookScripts.h"
#include "Vidav/Installer/ConfigInstallerJSON.h"
#include "Vidav/Installer/JSONMinimalEditor.h"
#include "Vidav/Installer/KimiHooks.h"
#include "ZovirOrez/AgentFiles/AgentFile.h"
#include "ZovirOrez/Support/Text.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace vidav::ConfigInstaller {
namespace {

namespace fs = std::filesystem;

bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

JSONValue commandGroup(const std::string& command, long long timeout, bool anyMatcher) {
    JSONValue entry = JSONValue::object();
    entry["type"] = "command";
    entry["command"] = command;
    entry["timeout"] = timeout;
    JSONValue group = JSONValue::object();
    if (anyMatcher)
        group["matcher"] = "*";
    group["hooks"] = JSONValue::array({entry});
    return group;
}

/// Whether the agent is on this machine, creating the folder its file goes into where the agent keeps it
/// elsewhere.
bool presentPreparingFolder(const CLIConfig& cli) {
    const fs::path folder = fs::path(cli.fullPath()).parent_path();
    const fs::path home = homeDir();
    bool present = false;
    bool createFolder = false;
    switch (cli.format) {
    case HookFormat::kiroAgent:
        present = isDirectory(home / ".kiro");
        createFolder = true;
        break;
    case HookFormat::copilot:
        present = isDirectory(home / ".copilot");
        createFolder = true;
        break;
    case HookFormat::antigravityNamed:
        present = isDirectory(folder) || isDirectory(home / ".gemini" / "antigravity-cli");
        createFolder = true;
        break;
    default:
        present = isDirectory(folder);
        // Codex on PATH that has never run has no home yet; it reads the hooks from there once it does.
        if (!present && cli.source == "codex" && codexOnPath()) {
            present = true;
            createFolder = true;
        }
        break;
    }
    if (present && createFolder) {
        std::error_code ignored;
        fs::create_directories(folder, ignored);
    }
    return present;
}

std::string notValidJSON(const std::string& path) {
    return path + " is not valid JSON, so Quillmere left it alone \u2014 its hook entries are still there "
                  "and now point "
                  "at a file that has been removed. Fix the syntax and uninstall again.";
}
std::string notValidTOML(const std::string& path) {
    return path + " would not stay valid TOML without Quillmere's hook entries, so Quillmere left it alone "
                  "\u2014 its hook entries are still there. Fix the syntax and uninstall again.";
}
std::string couldNotWrite(const std::string& path) {
    return removalWriteFailure(path);
}

std::optional<UninstallFailure> uninstallKimiHooks(const CLIConfig& cli) {
    std::vector<std::string> candidates = {homeDir() + "/.kimi-code/config.toml",
                                           homeDir() + "/.kimi/config.toml"};
    const std::string configured = cli.fullPath();
    if (std::ranges::find(candidates, configured) == candidates.end())
        candidates.push_back(configured);
    std::optional<UninstallFailure> failure;
    for (const std::string& path : candidates) {
        auto result = removeFromAgentFile(
            cli.name, path,
            TextRemover([&path](std::string_view text) -> std::expected<std::string, std::string> {
                if (auto cleaned = kimiHooksRemovedDocument(text))
                    return std::move(*cleaned);
                return std::unexpected(notValidTOML(path));
            }),
            [](std::string_view) { return false; });
        if (!failure)
            failure = std::move(result);
    }
    return failure;
}

/// Copilot refuses, at every run, a hooks file without "hooks": a file left holding nothing but the version
/// the installer gave it goes with our hooks. A link, a comment or any other member keeps the file.
std::optional<UninstallFailure> removeBareVersionFile(const std::string& cliName, const std::string& path) {
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(path, error)))
        return std::nullopt;
    const auto contents = AgentFile::read(path);
    if (!contents || !*contents || stripJSONComments(**contents) != **contents)
        return std::nullopt;
    const auto root = parseJSONText(**contents);
    if (!root || !jsonDeepEqual(*root, JSONValue{{"version", 1}}))
        return std::nullopt;
    return removeOurPath(cliName, path);
}

} // namespace

std::optional<JSONValue> externalHookElement(const CLIConfig& cli, const AgentHookEvent& event) {
    const auto& [name, timeout] = event;
    const std::string command = bridgeHookCommand(cli.bridgeSource(), bridgeCommand());
    const std::string withEvent = command + " --event " + name;
    switch (cli.format) {
    case HookFormat::claude:
        return commandGroup(command, timeout, true);
    case HookFormat::nested:
        return commandGroup(cli.source == "gemini" || cli.source == "traecli-next" ? withEvent : command,
                            timeout, false);
    case HookFormat::flat:
    case HookFormat::traecli: {
        JSONValue entry = JSONValue::object();
        entry["command"] = withEvent;
        return entry;
    }
    case HookFormat::traeIDE: {
        JSONValue group = commandGroup(withEvent, timeout, true);
        JSONValue shaped = JSONValue::object();
        shaped["matcher"] = "*";
        shaped["loop_limit"] = 5;
        shaped["hooks"] = group["hooks"];
        return shaped;
    }
    case HookFormat::copilot: {
        JSONValue entry = JSONValue::object();
        entry["type"] = "command";
        entry["bash"] = withEvent;
        entry["timeoutSec"] = timeout;
        return entry;
    }
    case HookFormat::kiroAgent: {
        JSONValue entry = JSONValue::object();
        entry["command"] = command;
        entry["matcher"] = "*";
        entry["timeout_ms"] = timeout * 1000;
        return entry;
    }
    case HookFormat::antigravityNamed:
        return commandGroup(withEvent, timeout, name == "PreToolUse" || name == "PostToolUse");
    case HookFormat::kimi:
    case HookFormat::cline:
    case HookFormat::hermes:
    case HookFormat::zcode:
    case HookFormat::none:
        return std::nullopt;
    }
    return std::nullopt;
}

bool installExternalHooks(const CLIConfig& cli) {
    if (cli.format == HookFormat::cline)
        return installClineHooks(cli);
    if (cli.format == HookFormat::kimi) {
        if (!kimiPresenceDetected())
            return true;
        std::error_code ignored;
        fs::create_directories(kimiHome(), ignored);
        return installKimiHooks(cli);
    }
    if (!presentPreparingFolder(cli))
        return true;
    // Without a key the member would be written under "", into whatever file the row names.
    if (cli.configKey.empty())
        return false;
    if ((cli.format == HookFormat::hermes || cli.format == HookFormat::zcode) && !cli.events.empty())
        return false;

    enum class Outcome { refused, current, rewritten } outcome = Outcome::refused;
    const auto result = AgentFile::update(
        cli.fullPath(),
        [&](const std::optional<std::string>& current) -> std::optional<std::string> {
            outcome = Outcome::refused;
            if (current && !isValidUTF8(*current))
                return std::nullopt;
            const std::string oldText = current.value_or("");
            JSONValue root = JSONValue::object();
            if (!oldText.empty()) {
                auto parsed = parseJSONText(oldText);
                if (!parsed)
                    return std::nullopt;
                root = std::move(*parsed);
            }
            // A value of another shape is the user's; replacing it would lose it.
            if (hookShapeRefusal(root, {cli.configKey}, cli.events))
                return std::nullopt;
            const JSONValue* member = jsonMember(root, cli.configKey);
            const bool hadHooks = member != nullptr;
            JSONValue hooks = hadHooks ? *member : JSONValue::object();
            if (cli.source == "traecli-next")
                hooks = removeManagedHookEntries(hooks);
            else if (dropsEntriesOfUnlistedEvents(cli))
                hooks = removeOurEntriesOfUnlistedEvents(hooks, cli.events);

            for (const AgentHookEvent& event : cli.events) {
                const auto element = externalHookElement(cli, event);
                if (!element)
                    return std::nullopt;
                JSONValue list = JSONValue::array();
                if (const JSONValue* existing = jsonMember(hooks, event.first))
                    list = *existing;
                std::vector<std::size_t> ours;
                for (std::size_t k = 0; k < list.size(); ++k)
                    if (containsOurHook(list[k]))
                        ours.push_back(k);
                if (ours.empty()) {
                    list.push_back(*element);
                } else {
                    for (auto k = ours.rbegin(); k + 1 != ours.rend(); ++k)
                        list.erase(*k);
                    if (!jsonDeepEqual(list[ours.front()], *element))
                        list[ours.front()] = *element;
                }
                hooks[event.first] = std::move(list);
            }

            std::string base = oldText;
            if (cli.format == HookFormat::traeIDE || cli.format == HookFormat::copilot) {
                if (oldText.empty())
                    base = versionStarterText;
                else if (!root.contains("version"))
                    base = JSONMinimalEditor::setTopLevelValue(oldText, "version", 1).value_or(oldText);
            } else if (cli.format == HookFormat::kiroAgent && oldText.empty()) {
                base = kiroStarterText;
            }
            if (hadHooks && base == oldText && jsonDeepEqual(hooks, *member)) {
                outcome = Outcome::current;
                return std::nullopt;
            }
            auto edited =
                JSONMinimalEditor::setTopLevelValue(base.empty() ? "{}\n" : base, cli.configKey, hooks);
            if (edited)
                outcome = Outcome::rewritten;
            return edited;
        },
        0644);
    return result.has_value() && outcome != Outcome::refused;
}

std::optional<UninstallFailure> uninstallHooks(const CLIConfig& cli) {
    if (cli.format == HookFormat::cline) {
        if (auto reason = uninstallClineHooks(cli))
            return UninstallFailure{cli.name, std::move(*reason)};
        return std::nullopt;
    }
    if (cli.format == HookFormat::kimi)
        return uninstallKimiHooks(cli);
    if (cli.configKey.empty())
        return std::nullopt;

    const std::string path = cli.fullPath();
    auto failure = removeFromAgentFile(
        cli.name, path, TextRemover([&](std::string_view text) -> std::expected<std::string, std::string> {
            if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
                return std::string(text);
            const auto root = parseJSONText(text);
            if (!root)
                return std::unexpected(notValidJSON(path));
            const JSONValue* hooks = jsonMember(*root, cli.configKey);
            if (!hooks || !hooks->is_object())
                return std::string(text);
            const JSONValue kept = removeManagedHookEntries(*hooks);
            if (jsonDeepEqual(kept, *hooks))
                return std::string(text);
            auto edited = kept.empty() ? JSONMinimalEditor::deleteTopLevelKey(text, cli.configKey)
                                       : JSONMinimalEditor::setTopLevelValue(text, cli.configKey, kept);
            if (!edited)
                return std::unexpected(couldNotWrite(path));
            return std::move(*edited);
        }),
        [](std::string_view) { return false; });
    if (!failure && cli.format == HookFormat::copilot)
        return removeBareVersionFile(cli.name, path);
    return failure;
}

} // namespace vidav::ConfigInstaller
