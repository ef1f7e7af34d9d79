#include "Vidav/Installer/HermesHooks.h"

#include "Vidav/Installer/AgentFileRemoval.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "Vidav/Installer/YAMLNode.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace vidav::ConfigInstaller {

namespace {

const std::string kSource = "hermes";

bool isBlankText(std::string_view text) {
    return std::ranges::all_of(text, [](unsigned char c) { return std::isspace(c) != 0; });
}

bool isOurEntry(const YAML::Node& entry) {
    if (!entry.isMapping())
        return false;
    const YAML::Node* command = entry.find("command");
    return command != nullptr && command->isString() && isOurHermesInjectedCommand(command->text);
}

const std::vector<HookEvent>& hermesRowEvents() {
    static const std::vector<HookEvent> none;
    for (const CLIConfig& row : builtInCLIs())
        if (row.source == kSource)
            return row.events;
    return none;
}

// The document's top-level mapping; absent when the tree could not write it back as it was.
std::optional<YAML::Node> loadMapping(const std::string& text) {
    const auto loaded = YAML::load(text);
    if (!loaded || !loaded->root || loaded->hasAnchorsOrComplexKeys || !loaded->root->isMapping())
        return std::nullopt;
    return *loaded->root;
}

std::optional<std::string> emitted(const YAML::Node& root) {
    auto text = YAML::emit(root);
    if (!text)
        return std::nullopt;
    if (!text->ends_with('\n'))
        *text += '\n';
    return *text;
}

} // namespace

std::string hermesInjectedCommand() {
    return bridgeHookCommand(kSource, bridgeCommand());
}

bool isOurHermesInjectedCommand(std::string_view command) {
    return isOurTraecliInjectedCommand(command, kSource);
}

std::optional<std::string> mergeHermesHooks(std::string_view text) {
    const std::string plain = YAML::withLineFeeds(text);
    YAML::Node root = YAML::mapping();
    if (!isBlankText(plain)) {
        auto loaded = loadMapping(plain);
        if (!loaded)
            return std::nullopt;
        root = std::move(*loaded);
    }
    YAML::Node hooks = YAML::mapping();
    if (const YAML::Node* existing = root.find("hooks")) {
        if (existing->isMapping())
            hooks = *existing;
        else if (!existing->isNull())
            return std::nullopt;
    }
    const std::string command = hermesInjectedCommand();
    for (const auto& [event, timeout] : hermesRowEvents()) {
        YAML::Node list = YAML::sequence();
        if (const YAML::Node* existing = hooks.find(event)) {
            if (existing->isSequence())
                list = *existing;
            else if (!existing->isNull())
                return std::nullopt;
        }
        std::erase_if(list.items, isOurEntry);
        YAML::Node entry = YAML::mapping();
        entry.set("command", YAML::string(command));
        entry.set("timeout", YAML::integer(timeout));
        list.items.insert(list.items.begin(), std::move(entry));
        hooks.set(event, std::move(list));
    }
    root.set("hooks", std::move(hooks));
    return emitted(root);
}

std::string removeManagedHermesHooks(std::string_view text) {
    const std::string given(text);
    const std::string plain = YAML::withLineFeeds(text);
    if (isBlankText(plain))
        return given;
    auto root = loadMapping(plain);
    if (!root)
        return given;
    YAML::Node* hooks = root->find("hooks");
    if (hooks == nullptr || !hooks->isMapping())
        return given;
    bool removedAny = false;
    for (auto& [event, value] : hooks->entries) {
        if (!value.isSequence())
            continue;
        if (std::erase_if(value.items, isOurEntry) > 0)
            removedAny = true;
    }
    if (!removedAny)
        return given;
    std::erase_if(hooks->entries,
                  [&](const auto& entry) { return entry.second.isSequence() && entry.second.items.empty(); });
    if (hooks->entries.empty())
        root->erase("hooks");
    return emitted(*root).value_or(given);
}

bool installHermesHooks() {
    const std::string path = hermesConfigPath();
    if (!std::filesystem::is_directory(std::filesystem::path(path).parent_path()))
        return true;
    return editYAMLFile(path, [](const std::string& text) { return mergeHermesHooks(text); });
}

std::optional<UninstallFailure> uninstallHermesHooks() {
    return removeFromAgentFile(agentDisplayName(kSource), hermesConfigPath(), removeManagedHermesHooks,
                               [](std::string_view text) { return mentionsOurBridge(text, kSource); });
}

} // namespace vidav::ConfigInstaller
