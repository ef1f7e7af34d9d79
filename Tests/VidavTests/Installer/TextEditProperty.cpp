#include "TextEditProperty.h"

#include "Vidav/Installer/CodexHooksFeature.h"
#include "Vidav/Installer/ConfigInstaller.h"
#include "Vidav/Installer/HermesHooks.h"
#include "Vidav/Installer/KimiHooks.h"
#include "Vidav/Installer/TOMLDocument.h"
#include "Vidav/Installer/TraeCLIHooks.h"
#include "Vidav/Installer/YAMLNode.h"

#include <algorithm>

namespace vidav::TextEditProperty {

namespace {

using ConfigInstaller::isOurTraecliInjectedCommand;

bool isHermesItem(const YAML::Node& item) {
    const YAML::Node* command = item.isMapping() ? item.find("command") : nullptr;
    return command != nullptr && command->isString() && isOurTraecliInjectedCommand(command->text, "hermes");
}

bool isTraecliItem(const YAML::Node& item) {
    const YAML::Node* command = item.isMapping() ? item.find("command") : nullptr;
    return command != nullptr && command->isString() && isOurTraecliInjectedCommand(command->text, "traecli");
}

bool isEmptyHooksValue(const YAML::Node& node) {
    return node.isNull() ||
           ((node.isMapping() || node.isSequence()) && node.entries.empty() && node.items.empty());
}

// The document as the user wrote it: our items taken out of every list that can hold them, then the lists and
// the "hooks" they leave empty.
YAML::Node withoutOurs(std::optional<YAML::Node> loaded, bool hermes) {
    YAML::Node root = loaded.value_or(YAML::mapping());
    YAML::Node* hooks = root.isMapping() ? root.find("hooks") : nullptr;
    if (hooks == nullptr)
        return root;
    if (hermes && hooks->isMapping()) {
        for (auto& [event, value] : hooks->entries)
            if (value.isSequence())
                std::erase_if(value.items, isHermesItem);
        std::erase_if(hooks->entries, [](const auto& entry) { return isEmptyHooksValue(entry.second); });
    } else if (!hermes && hooks->isSequence()) {
        std::erase_if(hooks->items, isTraecliItem);
    }
    if (isEmptyHooksValue(*hooks))
        root.erase("hooks");
    return root;
}

// The same tree whatever the order of a mapping's keys: PyYAML and the agents read a mapping, not a list of
// pairs.
bool sameValues(const YAML::Node& a, const YAML::Node& b) {
    if (a.kind != b.kind || a.tag != b.tag)
        return false;
    switch (a.kind) {
    case YAML::Node::Kind::scalar:
    case YAML::Node::Kind::alias:
        return a.text == b.text && a.style == b.style;
    case YAML::Node::Kind::sequence:
        return std::ranges::equal(a.items, b.items, sameValues);
    case YAML::Node::Kind::mapping:
        return a.entries.size() == b.entries.size() && std::ranges::all_of(a.entries, [&](const auto& entry) {
                   return std::ranges::any_of(b.entries, [&](const auto& other) {
                       return sameValues(entry.first, other.first) && sameValues(entry.second, other.second);
                   });
               });
    }
    return false;
}

std::optional<std::string> yamlEditViolation(std::string_view name, std::string_view before,
                                             const std::string& after, bool hermes, bool install) {
    const std::string label(name);
    if (after == before)
        return std::nullopt;
    const auto old = YAML::load(YAML::withLineFeeds(before));
    const auto now = YAML::load(YAML::withLineFeeds(after));
    if (!now)
        return label + ": the result does not load: " + now.error();
    if (!old)
        return label + ": text that does not load was rewritten";
    if (!sameValues(withoutOurs(old->root, hermes), withoutOurs(now->root, hermes)))
        return label + ": a value that is not ours changed, to:\n" + after;
    if (install) {
        const YAML::Node* hooks = now->root && now->root->isMapping() ? now->root->find("hooks") : nullptr;
        const bool placed =
            hooks != nullptr &&
            (hermes ? hooks->isMapping() && std::ranges::any_of(hooks->entries,
                                                                [](const auto& entry) {
                                                                    return std::ranges::any_of(
                                                                        entry.second.items, isHermesItem);
                                                                })
                    : std::ranges::count_if(hooks->items, isTraecliItem) == 1);
        if (!placed)
            return label + ": the install holds no entry of ours";
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> yamlViolation(std::string_view text) {
    if (const auto installed = ConfigInstaller::mergeHermesHooks(text)) {
        if (auto broken = yamlEditViolation("Hermes install", text, *installed, true, true))
            return broken;
        if (ConfigInstaller::mergeHermesHooks(*installed) != installed)
            return std::string("Hermes install: a second install changed the text");
        const std::string removed = ConfigInstaller::removeManagedHermesHooks(*installed);
        if (auto broken = yamlEditViolation("Hermes removal", *installed, removed, true, false))
            return broken;
    }
    if (auto broken = yamlEditViolation("Hermes removal", text,
                                        ConfigInstaller::removeManagedHermesHooks(text), true, false))
        return broken;

    if (const auto installed = ConfigInstaller::mergeTraecliHooks(text, "traecli")) {
        if (auto broken = yamlEditViolation("Trae CLI install", text, *installed, false, true))
            return broken;
        if (ConfigInstaller::mergeTraecliHooks(*installed, "traecli") != installed)
            return std::string("Trae CLI install: a second install changed the text");
        const std::string removed = ConfigInstaller::removeManagedTraecliHooks(*installed, "traecli");
        if (auto broken = yamlEditViolation("Trae CLI removal", *installed, removed, false, false))
            return broken;
    }
    return yamlEditViolation("Trae CLI removal", text,
                             ConfigInstaller::removeManagedTraecliHooks(text, "traecli"), false, false);
}

std::optional<std::string> tomlViolation(std::string_view text) {
    using TOMLDocument::Ours;
    if (const auto edit = ConfigInstaller::codexHooksEnabledDocument(text)) {
        if (edit->text != text && !TOMLDocument::keepsOtherValues(text, edit->text, Ours::codexHooksSwitch))
            return std::string("Codex switch: a value that is not ours changed, or the result does not read");
        const auto again = ConfigInstaller::codexHooksEnabledDocument(edit->text);
        if (!again || again->text != edit->text)
            return std::string("Codex switch: a second install changed the text");
    }
    const auto kimi = ConfigInstaller::builtInCLI("kimi");
    if (!kimi)
        return std::string("no Kimi row");
    if (const auto installed = ConfigInstaller::kimiHooksInstalledDocument(*kimi, text)) {
        if (!TOMLDocument::keepsOtherValues(text, *installed, Ours::kimiHookTables))
            return std::string("Kimi install: a value that is not ours changed, or the result does not read");
        if (ConfigInstaller::kimiHooksInstalledDocument(*kimi, *installed) != installed)
            return std::string("Kimi install: a second install changed the text");
        if (ConfigInstaller::kimiHooksRemovedDocument(*installed) != text)
            return std::string("Kimi removal: the text after an install and a removal is not the user's");
    }
    if (const auto removed = ConfigInstaller::kimiHooksRemovedDocument(text))
        if (*removed != text && !TOMLDocument::keepsOtherValues(text, *removed, Ours::kimiHookTables))
            return std::string("Kimi removal: a value that is not ours changed, or the result does not read");
    return std::nullopt;
}

} // namespace vidav::TextEditProperty
